/*
 * Checks GetSequence and SetSequence over a link to the simulated board. A fetch sends a five-byte
 * request and may change the slot only when an acceptable dump comes back; a send passes the
 * slot's bytes on unchanged and judges the acknowledgement. The cases set the board's sequence and
 * faults first, then compare the result code, the messages the board received and the slots.
 */
#include "sequences/SequenceTransfer.h"

#include "BoardLink.h"
#include "CaseNames.h"
#include "SequenceBytes.h"

#include <optional>

namespace quorvane {
namespace {

using test::Bytes;
using test::Concat;
using test::Dump;
using test::SlotHolding;

// What a slot held before a request: something a failed request must leave alone.
SequenceSlot Previous() {
    // 4 + 12 + 1 bytes make the length 17. The command 0x24 differs from the 0x23 and 0x25 of the
    // board's dumps, so old and fetched content cannot be confused.
    return SlotHolding(Dump(0x24, 12), 17);
}

Bytes Request(SlotNumber slot) {
    return {0xF0, 0x7D, 0x23, DumpCommand(slot), 0xF7};
}

struct GetCase {
    const char* name;
    friend void PrintTo(const GetCase& c, std::ostream* out) { *out << c.name; }
    SlotNumber slot;
    Bytes boardDump;
    sim::Faults faults;
    int result;
    std::optional<SequenceSlot> filled; // none: the slot keeps what it held
};

class GetSequenceTest : public test::BoardLinkTest,
                        public ::testing::WithParamInterface<GetCase> {};

TEST_P(GetSequenceTest, FillsSlotOnlyFromItsOwnDump) {
    const GetCase& c = GetParam();
    // The enum's value doubles as the board's sequence number, the same 2 that the test further
    // down passes for slot 2.
    board.setSequence(static_cast<int>(c.slot), c.boardDump);
    board.setFaults(c.faults);
    SequenceSlots slots;
    slots[SlotNumber::One] = Previous();
    slots[SlotNumber::Two] = Previous();

    EXPECT_EQ(GetSequence(slots, c.slot, link), c.result);
    EXPECT_EQ(board.received(), std::vector<Bytes>{Request(c.slot)});
    // A failed fetch keeps the old sequence, where a failed file read clears it.
    EXPECT_EQ(slots[c.slot], c.filled.value_or(Previous()));
    const SlotNumber other = c.slot == SlotNumber::One ? SlotNumber::Two : SlotNumber::One;
    EXPECT_EQ(slots[other], Previous());
}

// The first F7 is byte 15 of 17. A fetch that stopped there would give the length 15 and lose the
// last two bytes.
const Bytes kLastF7Decides = Concat(Dump(0x23, 10), {0x01, 0xF7});

// Result 2 stands for a reply that is missing or cut short, 3 for one that arrives but is not
// accepted: another slot's dump, or a message of 605 bytes whose F7 lies beyond the first 517.
INSTANTIATE_TEST_SUITE_P(
    Board, GetSequenceTest,
    ::testing::Values(
        GetCase{"Slot1", SlotNumber::One, Dump(0x23, 30), {}, 0, SlotHolding(Dump(0x23, 30), 35)},
        GetCase{"Full517ByteDumpAtDinSpeed",
                SlotNumber::Two,
                Dump(0x25, 512),
                {},
                0,
                SlotHolding(Dump(0x25, 512), 517)},
        GetCase{"LastF7Decides",
                SlotNumber::One,
                kLastF7Decides,
                {},
                0,
                SlotHolding(kLastF7Decides, 17)},
        GetCase{"NoF7Within517Bytes", SlotNumber::One, Dump(0x23, 600), {}, 3, std::nullopt},
        GetCase{"OtherSlotsDump",
                SlotNumber::Two,
                Dump(0x25, 30),
                {.wrongReply = true},
                3,
                std::nullopt},
        GetCase{"SilentBoard", SlotNumber::One, Dump(0x23, 30), {.silent = true}, 2, std::nullopt},
        GetCase{"ReplyCutShort",
                SlotNumber::Two,
                Dump(0x25, 30),
                {.truncatedReply = true},
                2,
                std::nullopt}),
    testing::CaseName{});

class SequenceTransferTest : public test::BoardLinkTest {};

TEST_F(SequenceTransferTest, ClosedLinkSendsNothing) {
    link.CloseMidi();
    SequenceSlots slots;
    EXPECT_EQ(GetSequence(slots, SlotNumber::One, link), 1);
    EXPECT_TRUE(board.received().empty());
    EXPECT_EQ(slots[SlotNumber::One], SequenceSlot{});
}

TEST_F(SequenceTransferTest, FetchedSlotGoesBackWithDumpCommand) {
    const Bytes dump = Dump(0x25, 200);
    board.setSequence(2, dump);
    SequenceSlots slots;
    ASSERT_EQ(GetSequence(slots, SlotNumber::Two, link), 0);
    // Overwrites the board's copy, so that the last check can pass only if the send really brought
    // the sequence back. Clearing the log drops the request made by the fetch.
    board.setSequence(2, Dump(0x25, 1));
    board.clearReceived();

    EXPECT_EQ(SetSequence(slots, SlotNumber::Two, link), 0);
    EXPECT_EQ(board.received(), std::vector<Bytes>{dump});
    EXPECT_EQ(board.sequence(2), dump);
}

struct SetCase {
    const char* name;
    friend void PrintTo(const SetCase& c, std::ostream* out) { *out << c.name; }
    SlotNumber slot;
    SequenceSlot source;
    sim::Faults faults;
    int result;
    bool sent;
};

class SetSequenceTest : public test::BoardLinkTest,
                        public ::testing::WithParamInterface<SetCase> {};

TEST_P(SetSequenceTest, SendsSlotAsItIsAndJudgesAcknowledgement) {
    const SetCase& c = GetParam();
    board.setFaults(c.faults);
    SequenceSlots slots;
    slots[c.slot] = c.source;

    EXPECT_EQ(SetSequence(slots, c.slot, link), c.result);
    const auto length = static_cast<std::size_t>(c.source.length);
    // The length comes from the slot, so the command byte is expected as it stands: a sequence
    // loaded from a file goes out with its 0x24 or 0x26, a fetched one with its 0x23 or 0x25.
    const Bytes expected(c.source.data.begin(), c.source.data.begin() + length);
    EXPECT_EQ(board.received(), c.sent ? std::vector<Bytes>{expected} : std::vector<Bytes>{});
    EXPECT_EQ(slots[c.slot], c.source) << "sending changes the slot";
}

// Two slots of length 0 give different results: 1 when the data is all zeros, 2 when the header is
// there. Neither sends anything. Result 2 also covers a silent board, so the code alone does not
// tell whether a message went out; 3 means that a reply came but was not the acknowledgement
// expected.
INSTANTIATE_TEST_SUITE_P(
    Board, SetSequenceTest,
    ::testing::Values(
        SetCase{"LoadedFromFile", SlotNumber::One, SlotHolding(Dump(0x24, 40), 45), {}, 0, true},
        SetCase{"Full517Bytes", SlotNumber::Two, SlotHolding(Dump(0x26, 512), 517), {}, 0, true},
        SetCase{"EmptySlot", SlotNumber::One, SequenceSlot{}, {}, 1, false},
        SetCase{
            "HeaderOnlySlot", SlotNumber::Two, SlotHolding(Dump(0x26, 0, false), 0), {}, 2, false},
        SetCase{"NoAcknowledgement",
                SlotNumber::One,
                SlotHolding(Dump(0x24, 8), 13),
                {.noAcknowledgement = true},
                3,
                true},
        SetCase{"AcknowledgementOnePlaceEarly",
                SlotNumber::One,
                SlotHolding(Dump(0x24, 8), 13),
                {.wrongReply = true},
                3,
                true},
        SetCase{"SilentBoard",
                SlotNumber::Two,
                SlotHolding(Dump(0x26, 8), 13),
                {.silent = true},
                2,
                true}),
    testing::CaseName{});

} // namespace
} // namespace quorvane
