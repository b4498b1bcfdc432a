#pragma once

#include "FirstPorts.h"
#include "ScriptedBackend.h"
#include "link/MidiLink.h"
#include "settings/DeviceSettings.h"

#include <gtest/gtest.h>
#include <string>

namespace quorvane::testing {

// An identity reply as the board frames it: seven header bytes, sixteen characters and the F7
// at index 23.
inline ScriptedBackend::Bytes IdentityReply(const std::string& sixteenCharacters,
                                            std::uint8_t command = 0x06) {
    ScriptedBackend::Bytes reply{0xF0, 0x7E, 0x7F, command, 0x02, 0x7D, 0x23};
    for (const char character : sixteenCharacters) {
        reply.push_back(static_cast<std::uint8_t>(character));
    }
    reply.push_back(0xF7);
    return reply;
}

// A link opened on a scripted service, with the board's own timing.
class ScriptedLinkTest : public ::testing::Test {
protected:
    using Bytes = ScriptedBackend::Bytes;
    using Clock = std::chrono::steady_clock;

    void SetUp() override { ASSERT_TRUE(OpenFirstPorts(link)); }

    Bytes replyBytes(std::size_t count) const {
        const auto buffer = link.ReplyBuffer();
        return Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(count));
    }

    ScriptedBackend backend;
    DeviceSettings settings;
    MidiLink link{backend, settings.MidiChannel};
};

} // namespace quorvane::testing
