/*
 * Checks ReadSequenceFile and WriteSequenceFile against real files in a temporary folder. A read
 * case starts with an old sequence in both slots, so the comparison afterwards shows what was
 * cleared, what was filled and that the other slot stayed as it was. A write case saves one slot
 * over a small existing file, then compares the result code, the file and the slot. The remaining
 * tests cover files that cannot be opened or written, and the whole trip from file to slot and
 * back. Expected bytes come from Dump, where n data bytes make a closed message of n + 5 bytes.
 */
#include "sequences/SequenceFile.h"

#include "CaseNames.h"
#include "FileSizeLimit.h"
#include "MessagePrinter.h"
#include "RecordingSink.h"
#include "SequenceBytes.h"

#include <gtest/gtest.h>
#include <optional>

namespace quorvane {
namespace {

using test::Bytes;
using test::Concat;
using test::Dump;
using test::ReadBytes;
using test::RecordingSink;
using test::SlotHolding;
using test::TempFolder;
using test::WriteBytes;

// What a slot held before a read: something the read must clear.
SequenceSlot Previous() {
    // 4 header bytes, 40 data bytes and the F7 give the length 45. That is longer than the
    // messages of the short cases, so old bytes that a read left behind would show up after the
    // new ones.
    return SlotHolding(Dump(0x25, 40), 45);
}

Message OpenError(const char* text) {
    return {text, "File Open Error!", MessageIcon::None};
}
Message ReadError(const char* text) {
    return {text, "File Read Error!", MessageIcon::None};
}

struct ReadCase {
    const char* name;
    // GoogleTest finds this by argument-dependent lookup and prints a failing case by its name
    // instead of by the bytes of the struct.
    friend void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }
    SlotNumber slot;
    Bytes file;
    std::optional<Message> message; // none: the read succeeds
    // After a failure these are the bytes taken in before the check that failed, with a length of
    // 0. A file that opens but is refused therefore does not leave the old sequence in the slot.
    Bytes slotData;                 // the slot's bytes afterwards; zeros behind them
    std::int32_t slotLength;
};

class SequenceReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(SequenceReadTest, FillsSlotAndReportsFailures) {
    const ReadCase& c = GetParam();
    TempFolder folder;
    const std::string file = folder.Path("MySequence.syx");
    WriteBytes(file, c.file);
    SequenceSlots slots;
    slots[SlotNumber::One] = Previous();
    slots[SlotNumber::Two] = Previous();
    RecordingSink sink;

    const int result = ReadSequenceFile(slots, c.slot, file, sink);

    EXPECT_EQ(result, c.message ? 1 : 0);
    EXPECT_EQ(sink.messages, c.message ? std::vector{*c.message} : std::vector<Message>{});
    // SlotHolding fills the rest with zeros, so this compares the whole data array and not just
    // the message.
    EXPECT_EQ(slots[c.slot], SlotHolding(c.slotData, c.slotLength));
    const SlotNumber other = c.slot == SlotNumber::One ? SlotNumber::Two : SlotNumber::One;
    EXPECT_EQ(slots[other], Previous());
}

// 4 + 600 bytes with no F7 at all, so the read has to stop at the slot's limit of 517 and not at
// the end of the file.
const Bytes kTooLong = Dump(0x24, 600, false);

// The command byte in the slot follows the slot, not the file: a 0x26 file read into slot 1 is
// held as 0x24. The failing headers show the order of the checks. With 0x7E in byte 1 just F0 is
// kept, with a wrong byte 2 F0 7D is kept, and with a wrong command the first three bytes are
// kept.
INSTANTIATE_TEST_SUITE_P(
    Files, SequenceReadTest,
    ::testing::Values(
        ReadCase{"Shortest", SlotNumber::One, Dump(0x24, 0), std::nullopt, Dump(0x24, 0), 5},
        ReadCase{"Largest", SlotNumber::One, Dump(0x24, 512), std::nullopt, Dump(0x24, 512), 517},
        ReadCase{"BytesAfterTheF7AreIgnored", SlotNumber::Two, Concat(Dump(0x26, 10), {1, 2, 0xF7}),
                 std::nullopt, Dump(0x26, 10), 15},
        ReadCase{"Slot2FileIntoSlot1", SlotNumber::One, Dump(0x26, 3), std::nullopt, Dump(0x24, 3),
                 8},
        ReadCase{"Slot1FileIntoSlot2", SlotNumber::Two, Dump(0x24, 3), std::nullopt, Dump(0x26, 3),
                 8},
        ReadCase{
            "EmptyFile", SlotNumber::One, {}, OpenError("File does not start with 0xF0."), {}, 0},
        ReadCase{"WrongStart",
                 SlotNumber::One,
                 {0xF1, 0x7D, 0x23, 0x24, 0xF7},
                 OpenError("File does not start with 0xF0."),
                 {},
                 0},
        ReadCase{"WrongManufacturer",
                 SlotNumber::One,
                 {0xF0, 0x7E, 0x23, 0x24, 0xF7},
                 OpenError("Manufacturer ID not 0x7D."),
                 {0xF0},
                 0},
        ReadCase{"EndsAfterFirstByte",
                 SlotNumber::One,
                 {0xF0},
                 OpenError("Manufacturer ID not 0x7D."),
                 {0xF0},
                 0},
        ReadCase{"WrongDevice",
                 SlotNumber::One,
                 {0xF0, 0x7D, 0x24, 0x24, 0xF7},
                 OpenError("Device ID not 0x23."),
                 {0xF0, 0x7D},
                 0},
        ReadCase{"DumpCommandIsNoFileCommand",
                 SlotNumber::Two,
                 Dump(0x25, 3),
                 OpenError("Not command 0x24 or 0x26."),
                 {0xF0, 0x7D, 0x23},
                 0},
        ReadCase{"EndsAfterHeader", SlotNumber::One, Dump(0x24, 0, false),
                 ReadError("Unexpected end of file."), Dump(0x24, 0, false), 0},
        ReadCase{"EndsInsideData", SlotNumber::Two, Dump(0x24, 7, false),
                 ReadError("Unexpected end of file."), Dump(0x26, 7, false), 0},
        ReadCase{"NoF7Within517Bytes", SlotNumber::One, kTooLong, ReadError("Sequence too long."),
                 Bytes(kTooLong.begin(), kTooLong.begin() + 517), 0}),
    testing::CaseName{});

// Unlike a file with bad content, a file that cannot be opened gives result 1 without a message
// and leaves the slot as it was.
TEST(SequenceRead, FileThatCannotBeOpenedChangesNothing) {
    TempFolder folder;
    SequenceSlots slots;
    slots[SlotNumber::One] = Previous();
    RecordingSink sink;
    EXPECT_EQ(ReadSequenceFile(slots, SlotNumber::One, folder.Path("absent.syx"), sink), 1);
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_EQ(slots[SlotNumber::One], Previous());
}

struct WriteCase {
    const char* name;
    friend void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }
    SlotNumber slot;
    SequenceSlot source;
    int result;
    std::optional<Bytes> file; // none: nothing is written
};

class SequenceWriteTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(SequenceWriteTest, WritesSlotWithItsWriteCommand) {
    const WriteCase& c = GetParam();
    TempFolder folder;
    const std::string file = folder.Path("out.syx");
    const Bytes old{1, 2, 3};
    WriteBytes(file, old);
    SequenceSlots slots;
    slots[c.slot] = c.source;

    EXPECT_EQ(WriteSequenceFile(slots, c.slot, file), c.result);
    // The three old bytes tell a refused save, which leaves them in place, from one that wrote
    // something.
    EXPECT_EQ(ReadBytes(file), c.file.value_or(old));
    EXPECT_EQ(slots[c.slot], c.source) << "saving changes the slot";
}

// The state a read leaves when the file ends right after its header: four header bytes are there,
// but the length is 0.
SequenceSlot HeaderOnly() {
    return SlotHolding(Dump(0x24, 0, false), 0);
}

// The file gets the slot's write command whatever the slot holds: a board dump with 0x23 is saved
// as 0x24, one with 0x25 as 0x26. Result 2 covers two outcomes. With length 0 nothing is written,
// while a slot whose last counted byte is not F7 is written all the same: length 10 gives the 4
// header bytes and 6 data bytes.
INSTANTIATE_TEST_SUITE_P(
    Slots, SequenceWriteTest,
    ::testing::Values(
        WriteCase{"FromFile", SlotNumber::One, SlotHolding(Dump(0x24, 100), 105), 0,
                  Dump(0x24, 100)},
        WriteCase{"Largest", SlotNumber::Two, SlotHolding(Dump(0x26, 512), 517), 0,
                  Dump(0x26, 512)},
        WriteCase{"FromBoardSlot1", SlotNumber::One, SlotHolding(Dump(0x23, 20), 25), 0,
                  Dump(0x24, 20)},
        WriteCase{"FromBoardSlot2", SlotNumber::Two, SlotHolding(Dump(0x25, 20), 25), 0,
                  Dump(0x26, 20)},
        WriteCase{"HeaderBytesAreAlwaysWritten", SlotNumber::One,
                  SlotHolding(Concat({0, 0, 0, 0}, {9, 0xF7}), 6), 0,
                  Concat(Dump(0x24, 0, false), {9, 0xF7})},
        WriteCase{"LastByteNotF7", SlotNumber::One, SlotHolding(Dump(0x24, 20), 10), 2,
                  Dump(0x24, 6, false)},
        WriteCase{"HeaderOnlyIsNotWritten", SlotNumber::One, HeaderOnly(), 2, std::nullopt},
        WriteCase{"EmptyIsNotWritten", SlotNumber::Two, SequenceSlot{}, 2, std::nullopt}),
    testing::CaseName{});

TEST(SequenceWrite, FileThatCannotBeWrittenIsReportedAndKept) {
    TempFolder folder;
    SequenceSlots slots;
    slots[SlotNumber::One] = SlotHolding(Dump(0x24, 300), 305);
    const std::string missingFolder = folder.Path("absent/out.syx");
    EXPECT_EQ(WriteSequenceFile(slots, SlotNumber::One, missingFolder), 1);

#ifdef _WIN32
    GTEST_SKIP() << "Windows has no file size limit per process to make a write fail part-way";
#else
    const std::string target = folder.Path("out.syx");
    const Bytes old = Dump(0x24, 50);
    WriteBytes(target, old);
    {
        // The new message has 305 bytes, so the write fails after it has begun. The old file has
        // 55, and the comparison below would show if it had been emptied or partly overwritten.
        const test::FileSizeLimit limit(100); // the new file is longer
        EXPECT_EQ(WriteSequenceFile(slots, SlotNumber::One, target), 1);
    }
    EXPECT_EQ(ReadBytes(target), old);
#endif
}

// The command byte changes on the way and comes back: 0x26 in the first file, 0x24 in slot 1 and
// the second file, 0x26 again in slot 2 and the final file. The sizes include both ends of the
// range, 0 and 512 data bytes.
TEST(SequenceFile, RoundTripThroughEitherSlot) {
    TempFolder folder;
    for (const std::size_t dataBytes : {0, 1, 255, 512}) {
        const std::string first = folder.Path("first.syx");
        const std::string second = folder.Path("second.syx");
        WriteBytes(first, Dump(0x26, dataBytes));
        SequenceSlots slots;
        RecordingSink sink;
        ASSERT_EQ(ReadSequenceFile(slots, SlotNumber::One, first, sink), 0);
        ASSERT_EQ(WriteSequenceFile(slots, SlotNumber::One, second), 0);
        ASSERT_EQ(ReadSequenceFile(slots, SlotNumber::Two, second, sink), 0);
        ASSERT_EQ(WriteSequenceFile(slots, SlotNumber::Two, second), 0);
        EXPECT_EQ(ReadBytes(second), Dump(0x26, dataBytes));
        EXPECT_EQ(slots[SlotNumber::One].length, static_cast<std::int32_t>(dataBytes + 5));
        EXPECT_TRUE(sink.messages.empty());
    }
}

} // namespace
} // namespace quorvane
