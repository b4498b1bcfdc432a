#pragma once

#include "BoardSimulator.h"
#include "LoopbackBackend.h"
#include "link/MidiLink.h"

#include <gtest/gtest.h>

namespace quorvane::test {

// A link opened with the board's own timing on the simulated board, reached through the
// in-process loopback service.
class BoardLinkTest : public testing::Test {
protected:
    void SetUp() override {
        link.EnumerateMidiPorts();
        link.SelectedInputPort = 0;
        link.SelectedOutputPort = 0;
        ASSERT_EQ(link.OpenMidi(), 0);
        board.clearReceived();
    }

    sim::BoardSimulator board;
    LoopbackBackend backend{board};
    DeviceSettings settings;
    MidiLink link{backend, settings};
};

} // namespace quorvane::test
