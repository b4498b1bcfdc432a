// The DAC assignments' conflict check and their exchange with the board, on a scripted service.
#include "settings/DacAssignments.h"

#include "BoardMessages.h"
#include "LinkFixture.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using testing::ScriptedBackend;
using Bytes = ScriptedBackend::Bytes;
using testing::acknowledgement;
using testing::parameterReply;
using testing::writeRequest;

// An empty `text` means that no conflict is expected. The caption is also what a failing check
// prints to tell the cases apart.
struct ConflictCase {
    DacAssignments assignments;
    std::optional<std::string> text;
    std::string caption;
};

TEST(DacConflict, ReportsOnlyTheFirstDacDrivenTwice) {
    // The first five values are assignments and the sixth is the range, which never counts as a
    // DAC: DacOff may stand in every field at once. In the fourth case DAC4 and DAC2 are both
    // driven twice, and although DAC4 stands in the first field, DAC2 is reported: the lowest
    // number wins, not the earliest field.
    const ConflictCase cases[] = {
        {{}, std::nullopt, ""},
        {{DacOff, DacOff, DacOff, DacOff, DacOff, 2}, std::nullopt, ""},
        {{Dac1, Dac2, DacOff, Dac1, DacOff, 2},
         "Aborted. Only assign one source to DAC1.",
         "DAC1 Conflict"},
        {{Dac4, Dac2, Dac2, Dac4, DacOff, 2},
         "Aborted. Only assign one source to DAC2.",
         "DAC2 Conflict"},
        {{DacOff, Dac3, DacOff, Dac4, Dac3, 2},
         "Aborted. Only assign one source to DAC3.",
         "DAC3 Conflict"},
        {{Dac4, Dac4, Dac4, Dac4, Dac4, 2},
         "Aborted. Only assign one source to DAC4.",
         "DAC4 Conflict"},
    };
    for (const ConflictCase& c : cases) {
        const auto conflict = FindDacConflict(c.assignments);
        // An assertion, because the comparison below reads `c.text`, which is empty when no
        // conflict was expected.
        ASSERT_EQ(conflict.has_value(), c.text.has_value()) << c.caption;
        if (conflict) {
            EXPECT_EQ(*conflict, (Message{*c.text, c.caption, MessageIcon::Warning}));
        }
    }
}

using DacTransferTest = testing::ScriptedLinkTest;

TEST_F(DacTransferTest, WriteSetsEveryFieldAndSendsTheRangeSecond) {
    // The answers are used up in the order of the requests, so they are scripted in the sending
    // order, 12 before 11, and before the call.
    for (const std::uint8_t number : {12, 11, 13, 14, 15, 16}) {
        backend.scriptAnswer({{acknowledgement(0x22, number)}});
    }
    const DacAssignments wanted{Dac3, DacOff, Dac1, Dac2, Dac4, 5};

    EXPECT_EQ(WriteDacAssignments(link, settings, wanted), 0);

    // The range is the last member of `wanted` but goes out second, as parameter 11 with value 5.
    // The assignments keep their order around it: 12 gets 3, then 13 to 16 get 0, 1, 2 and 4.
    EXPECT_EQ(backend.sentSysEx(),
              (std::vector<Bytes>{writeRequest(12, 3), writeRequest(11, 5), writeRequest(13, 0),
                                  writeRequest(14, 1), writeRequest(15, 2), writeRequest(16, 4)}));
    EXPECT_EQ((std::array{settings.PitchbendDac, settings.ModWheelDac, settings.VelocityDac,
                          settings.Manual1Dac, settings.Manual2Dac}),
              (std::array<std::uint8_t, 5>{3, 0, 1, 2, 4}));
}

// The second of six requests gets no answer. All six must still go out, and the last assignment,
// sent after the failure, must still reach the settings, while the result is not 0.
TEST_F(DacTransferTest, WriteGoesOnAfterAFailureAndReportsIt) {
    backend.scriptAnswer({{acknowledgement(0x22, 12)}});
    backend.scriptAnswer({}); // the range is not answered
    for (const std::uint8_t number : {13, 14, 15, 16}) {
        backend.scriptAnswer({{acknowledgement(0x22, number)}});
    }
    const DacAssignments wanted{DacOff, DacOff, DacOff, DacOff, Dac2, 1};

    EXPECT_NE(WriteDacAssignments(link, settings, wanted), 0);

    EXPECT_EQ(backend.sentSysEx().size(), 6U);
    EXPECT_EQ(settings.Manual2Dac, Dac2);
}

TEST_F(DacTransferTest, ReadKeepsTheBoardsValuesAndBringsTheRangeIntoRange) {
    // Parameter 11 carries the range: 9 is too high and comes back as 5. Parameter 14 is the
    // velocity assignment, and its 7 is stored as it came, although the highest DAC used in these
    // tests is 4.
    const std::pair<std::uint8_t, std::uint8_t> replies[] = {{12, 4}, {11, 9}, {13, 0},
                                                             {14, 7}, {15, 1}, {16, 2}};
    for (const auto& [number, value] : replies) {
        backend.scriptAnswer({{parameterReply(number, value)}});
    }
    std::uint8_t range = 2;

    EXPECT_EQ(ReadDacAssignments(link, settings, range), 0);

    EXPECT_EQ(range, 5);
    EXPECT_EQ((std::array{settings.PitchbendDac, settings.ModWheelDac, settings.VelocityDac,
                          settings.Manual1Dac, settings.Manual2Dac}),
              (std::array<std::uint8_t, 5>{4, 0, 7, 1, 2}));
}

// Parameters 12 and 11 are answered before 13 fails, so the pitch bend assignment becomes 4 and
// the range goes from 2 to 3. The answers to 14, 15 and 16 are still asked for, which makes six
// requests, but their values are dropped and those fields keep their defaults.
TEST_F(DacTransferTest, ReadAppliesNothingFromTheFirstFailureOn) {
    backend.scriptAnswer({{parameterReply(12, 4)}});
    backend.scriptAnswer({{parameterReply(11, 3)}});
    backend.scriptAnswer({}); // parameter 13 goes unanswered
    for (const std::uint8_t number : {14, 15, 16}) {
        backend.scriptAnswer({{parameterReply(number, 4)}});
    }
    std::uint8_t range = 2;

    EXPECT_NE(ReadDacAssignments(link, settings, range), 0);

    EXPECT_EQ(backend.sentSysEx().size(), 6U);
    EXPECT_EQ(settings.PitchbendDac, 4);
    EXPECT_EQ(range, 3);
    const DeviceSettings defaults;
    EXPECT_EQ((std::array{settings.ModWheelDac, settings.VelocityDac, settings.Manual1Dac,
                          settings.Manual2Dac}),
              (std::array{defaults.ModWheelDac, defaults.VelocityDac, defaults.Manual1Dac,
                          defaults.Manual2Dac}));
}

} // namespace
} // namespace quorvane
