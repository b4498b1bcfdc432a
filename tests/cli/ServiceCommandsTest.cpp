// The bootloader and factory-reset sequences: a command, then the reset, stopping at the first
// one the board does not acknowledge.
#include "firmware/ServiceCommands.h"

#include "LinkFixture.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using testing::ScriptedBackend;
using Bytes = ScriptedBackend::Bytes;

// Scripts the board's answers in the order the commands will go out, runs a sequence on the link,
// then checks its result and, in the first two tests, the exact messages sent. Command builds a
// request, and Answer the reply to the same command number, differing in one byte between
// acknowledged and refused.
Bytes Command(std::uint8_t number) {
    return {0xF0, 0x7D, 0x23, number, 0xF7};
}

Bytes Answer(std::uint8_t number, bool acknowledged) {
    return {0xF0, 0x7D, 0x23, number, 0x00, static_cast<std::uint8_t>(acknowledged ? 0x41 : 0x4E),
            0xF7};
}

using ServiceCommandsTest = testing::ScriptedLinkTest;

TEST_F(ServiceCommandsTest, BootloaderSendsCommand8ThenTheReset) {
    backend.scriptAnswer({{Answer(8, true)}});
    backend.scriptAnswer({{Answer(4, true)}});

    // An empty result means that both commands were acknowledged.
    EXPECT_EQ(LaunchBootloader(link), std::nullopt);
    EXPECT_EQ(backend.sentSysEx(), (std::vector<Bytes>{Command(8), Command(4)}));
}

TEST_F(ServiceCommandsTest, FactoryResetStopsWhenCommand9IsNotAcknowledged) {
    backend.scriptAnswer({{Answer(9, false)}});

    EXPECT_EQ(FactoryReset(link),
              (Message{"Quorvane did not acknowledge command .", "Error!", MessageIcon::None}));
    // Command 4, the reset, must not follow a refused command 9.
    EXPECT_EQ(backend.sentSysEx(), (std::vector<Bytes>{Command(9)}));
}

TEST_F(ServiceCommandsTest, AResetThatIsNotAcknowledgedIsReported) {
    backend.scriptAnswer({{Answer(9, true)}});
    backend.scriptAnswer({{Answer(4, false)}});

    // The refusal of the second command has its own message, which tells it apart from a refused
    // command 9.
    EXPECT_EQ(FactoryReset(link),
              (Message{"Quorvane did not reset.", "Error!", MessageIcon::None}));
}

} // namespace
} // namespace quorvane
