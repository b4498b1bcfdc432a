#pragma once

#include "ScriptedBackend.h"
#include "link/MidiLink.h"

#include <gtest/gtest.h>

namespace quorvane::testing {

// A link opened on a scripted service, with the board's own timing.
class ScriptedLinkTest : public ::testing::Test {
protected:
    using Bytes = ScriptedBackend::Bytes;
    using Clock = std::chrono::steady_clock;

    void SetUp() override {
        link.EnumerateMidiPorts();
        link.SelectedInputPort = 0;
        link.SelectedOutputPort = 0;
        ASSERT_EQ(link.OpenMidi(), 0);
    }

    Bytes replyBytes(std::size_t count) const {
        const auto buffer = link.ReplyBuffer();
        return Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(count));
    }

    ScriptedBackend backend;
    DeviceSettings settings;
    MidiLink link{backend, settings};
};

} // namespace quorvane::testing
