/*
 * Checks what a simulated board answers, byte for byte, and what it keeps. Messages go through
 * exchange, which clears the collector, waits until the board is idle and returns the replies; an
 * empty list means silence. State is read both by message and directly through sim.board, so a
 * value that is stored but wrongly reported, or the reverse, fails. Each test builds its own
 * board, so no change carries over to another.
 */
#include "CaseNames.h"
#include "SimulatedBoard.h"

#include <array>
#include <gtest/gtest.h>

namespace quorvane::sim::test {
namespace {

// Indexed by parameter number: entry 8 is 10 and entry 15 is 3, the values that ReadMidiDelay and
// ReadManual1Dac expect in the catalogue below.
constexpr std::array<std::uint8_t, kParameterCount> kFactoryParameters{0, 0, 0, 0, 1, 1, 0, 0, 10,
                                                                       0, 0, 2, 1, 2, 0, 3, 0, 0};

// One row of the catalogue. An empty replies list states that the board must stay silent, and name
// must be a valid test name because CaseName builds the test's name from it.
struct ReplyCase {
    const char* name;
    Bytes request;
    std::vector<Bytes> replies;

    // GoogleTest finds this overload by argument-dependent lookup and prints the name instead of
    // the raw bytes of the struct.
    friend void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }
};

class BoardReplies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(BoardReplies, AnswersEachRequestAsTheCatalogueSays) {
    SimulatedBoard sim;
    EXPECT_EQ(sim.exchange(GetParam().request), GetParam().replies);
}

INSTANTIATE_TEST_SUITE_P(
    Catalogue, BoardReplies,
    ::testing::Values(
        ReplyCase{"IdentityRequest", identityRequest(), {identityReply("QUORVANE FW 1.41")}},
        ReplyCase{"IdentityRequestToOneDevice",
                  {0xF0, 0x7E, 0x10, 0x06, 0x01, 0xF7},
                  {identityReply("QUORVANE FW 1.41")}},
        ReplyCase{"ReadMidiDelay", readRequest(8), {{0xF0, 0x7D, 0x23, 0x21, 8, 0x00, 0x0A, 0xF7}}},
        ReplyCase{"ReadParameterZero", readRequest(0), {{0xF0, 0x7D, 0x23, 0x21, 0, 0, 0, 0xF7}}},
        ReplyCase{"ReadManual1Dac", readRequest(15), {{0xF0, 0x7D, 0x23, 0x21, 15, 0, 3, 0xF7}}},
        ReplyCase{"ReadParameterAboveRange", readRequest(18), {}},
        ReplyCase{"WriteParameter", writeRequest(8, 0xA5), {acknowledgement(0x22, 8)}},
        ReplyCase{"WriteParameterAboveRange", writeRequest(18, 1), {}},
        ReplyCase{"ResetCommand", command(4), {acknowledgement(4, 0)}},
        ReplyCase{"BootloaderCommand", command(8), {acknowledgement(8, 0)}},
        ReplyCase{"DefaultsCommand", command(9), {acknowledgement(9, 0)}},
        ReplyCase{"UnknownCommand", command(5), {}},
        ReplyCase{"FirmwareDataOutsideBootloader", firmwareData(1), {}},
        ReplyCase{"SysExWithoutEnd", {0xF0, 0x7D, 0x23, 0x21, 8}, {}},
        ReplyCase{"OtherManufacturer", {0xF0, 0x41, 0x23, 0x21, 8, 0xF7}, {}},
        ReplyCase{"NoteOn", {0x90, 0x3C, 0x64}, {}},
        ReplyCase{"ControlChange", {0xB0, 0x4A, 0x20}, {}},
        ReplyCase{"PitchBend", {0xE0, 0x00, 0x40}, {}}, ReplyCase{"TimingClock", {0xF8}, {}}),
    testing::CaseName{});

TEST(BoardParameters, FactoryValuesAreReadBack) {
    SimulatedBoard sim;
    for (std::uint8_t number = 0; number < kParameterCount; ++number) {
        const auto replies = sim.exchange(readRequest(number));
        ASSERT_EQ(replies.size(), 1u) << "parameter " << int(number);
        // Bytes 5 and 6 carry the high and the low four bits: 0x00 and 0x0A for parameter 8 give 0
        // * 16 + 10 = 10.
        EXPECT_EQ(replies[0][5] * 16 + replies[0][6], kFactoryParameters[number])
            << "parameter " << int(number);
        EXPECT_EQ(sim.board.parameter(number), kFactoryParameters[number]);
    }
}

TEST(BoardParameters, WrittenValueIsStoredAndReadBack) {
    // Covers the first and last numbers, 0 and 17, the largest byte, 0xFF, and a zero that
    // replaces the factory value 2 of parameter 11.
    const std::array<std::pair<std::uint8_t, std::uint8_t>, 5> writes{
        {{6, 15}, {8, 0xA5}, {17, 3}, {0, 0xFF}, {11, 0}}};
    SimulatedBoard sim;
    for (const auto& [number, value] : writes) {
        ASSERT_EQ(sim.exchange(writeRequest(number, value)), only(acknowledgement(0x22, number)));
        EXPECT_EQ(sim.board.parameter(number), value);
        const auto replies = sim.exchange(readRequest(number));
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0][4], number);
        EXPECT_EQ(replies[0][5] * 16 + replies[0][6], value) << "parameter " << int(number);
    }
}

TEST(BoardParameters, DefaultsCommandRestoresFactoryValues) {
    SimulatedBoard sim;
    sim.exchange(writeRequest(8, 100));
    sim.exchange(writeRequest(17, 2));
    // Changed without a message, so the command must also undo values set directly; the factory
    // value is 1.
    sim.board.setParameter(12, 4);

    ASSERT_EQ(sim.exchange(command(9)), only(acknowledgement(9, 0)));

    for (std::size_t number = 0; number < kParameterCount; ++number) {
        EXPECT_EQ(sim.board.parameter(number), kFactoryParameters[number])
            << "parameter " << number;
    }
}

// kParameterCount is the first number out of range. Direct calls throw, whereas a read or write
// message with such a number gets no reply.
TEST(BoardParameters, NumbersAboveRangeAreRefusedBySetUp) {
    BoardSimulator board(instantConfig());
    EXPECT_THROW(board.parameter(kParameterCount), std::out_of_range);
    EXPECT_THROW(board.setParameter(kParameterCount, 0), std::out_of_range);
}

TEST(BoardSequences, FactoryDumpsAreWellFormedAndAnswerTheirRequests) {
    SimulatedBoard sim;
    for (const auto& [number, dumpCommand] : {std::pair{1, 0x23}, std::pair{2, 0x25}}) {
        const Bytes stored = sim.board.sequence(number);
        // Four header bytes and the closing F7 need this length, and the iterator range and back()
        // below rely on it.
        ASSERT_GE(stored.size(), 5u);
        EXPECT_LE(stored.size(), kSequenceDumpMaxLength);
        EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 4),
                  (Bytes{0xF0, 0x7D, 0x23, Bytes::value_type(dumpCommand)}));
        EXPECT_EQ(stored.back(), 0xF7);
        // Skips the F0 and F7 at the ends. Between them a byte of 0x80 or more would be a MIDI
        // status byte and break the message.
        for (std::size_t i = 1; i + 1 < stored.size(); ++i) {
            EXPECT_LT(stored[i], 0x80) << "byte " << i << " of sequence " << number;
        }
        EXPECT_EQ(sim.exchange(command(static_cast<std::uint8_t>(dumpCommand))), only(stored));
    }
    EXPECT_NE(sim.board.sequence(1), sim.board.sequence(2));
}

struct SequenceCase {
    std::uint8_t sentCommand;
    int number;
    std::uint8_t dumpCommand;

    friend void PrintTo(const SequenceCase& c, std::ostream* os) {
        *os << "command " << int(c.sentCommand) << " to sequence " << c.number;
    }
};

class SequenceData : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(SequenceData, IsStoredAsADumpOfItsSequence) {
    const auto [sentCommand, number, dumpCommand] = GetParam();
    SimulatedBoard sim;
    // 3 - number is the other sequence: 1 gives 2 and 2 gives 1.
    const Bytes other = sim.board.sequence(3 - number);
    const Bytes data = sequenceData(sentCommand, 40, sentCommand);

    ASSERT_EQ(sim.exchange(data), only(acknowledgement(sentCommand, 0)));

    Bytes expected = data;
    // The board keeps the data under the dump command: for 0x24 byte 3 becomes 0x23, while data
    // sent as 0x23 stays as it was.
    expected[3] = dumpCommand;
    EXPECT_EQ(sim.board.sequence(number), expected);
    EXPECT_EQ(sim.exchange(command(dumpCommand)), only(expected));
    EXPECT_EQ(sim.board.sequence(3 - number), other);
}

INSTANTIATE_TEST_SUITE_P(AsFileOrAsDump, SequenceData,
                         ::testing::Values(SequenceCase{0x24, 1, 0x23}, SequenceCase{0x26, 2, 0x25},
                                           SequenceCase{0x23, 1, 0x23},
                                           SequenceCase{0x25, 2, 0x25}));

TEST(BoardSequences, LargestSequenceIsStoredAndALargerOneDropped) {
    SimulatedBoard sim;
    // sequenceData adds five bytes, four of header and F7, so subtracting 5 lands exactly on the
    // limit and subtracting 4 goes one byte over.
    const Bytes largest = sequenceData(0x24, kSequenceDumpMaxLength - 5, 1);
    ASSERT_EQ(largest.size(), kSequenceDumpMaxLength);
    EXPECT_EQ(sim.exchange(largest), only(acknowledgement(0x24, 0)));
    EXPECT_EQ(sim.board.sequence(1).size(), kSequenceDumpMaxLength);

    EXPECT_TRUE(sim.exchange(sequenceData(0x24, kSequenceDumpMaxLength - 4, 2)).empty());
    EXPECT_EQ(sim.board.sequence(1).size(), kSequenceDumpMaxLength);
}

TEST(BoardSequences, SetUpDumpIsSentUnchecked) {
    SimulatedBoard sim;
    const Bytes withoutEnd{0xF0, 0x7D, 0x23, 0x25, 0x01, 0x02};
    sim.board.setSequence(2, withoutEnd);
    EXPECT_EQ(sim.exchange(command(0x25)), only(withoutEnd));
    EXPECT_THROW(sim.board.setSequence(3, withoutEnd), std::out_of_range);
}

// The name fills characters 0 to 11, as "QUORVANE FW " does with its twelve. A version of three
// characters, such as "1.4", is refused.
TEST(BoardIdentity, CarriesTheConfiguredVersionInCharacters12To15) {
    SimulatedBoard sim;
    sim.board.setFirmwareVersionText("1.39");
    EXPECT_EQ(sim.exchange(identityRequest()), only(identityReply("QUORVANE FW 1.39")));
    EXPECT_THROW(sim.board.setFirmwareVersionText("1.4"), std::invalid_argument);

    BoardConfig shortName = instantConfig();
    // Five characters, so seven spaces must follow before the version starts at character 12.
    shortName.identity = "BOARD";
    SimulatedBoard padded(shortName);
    padded.board.setFirmwareVersionText("2.05");
    EXPECT_EQ(padded.exchange(identityRequest()), only(identityReply("BOARD       2.05")));
}

TEST(BoardReception, RecordsEveryMessageExactlyAndInOrder) {
    SimulatedBoard sim;
    // Includes an unfinished SysEx and an empty message, which must be recorded like the complete
    // ones.
    const std::vector<Bytes> sent{
        readRequest(3),           {0x90, 0x3C, 0x64}, {0xFE}, {0xF0, 0x7D, 0x23}, {},
        sequenceData(0x26, 12, 9)};
    for (const auto& message : sent) {
        sim.board.receive(message);
    }
    sim.board.waitIdle();
    EXPECT_EQ(sim.board.received(), sent);

    sim.board.clearReceived();
    EXPECT_TRUE(sim.board.received().empty());
}

} // namespace
} // namespace quorvane::sim::test
