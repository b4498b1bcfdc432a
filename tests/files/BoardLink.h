#pragma once

#include "BoardSimulator.h"
#include "FirstPorts.h"
#include "LoopbackBackend.h"
#include "link/MidiLink.h"
#include "settings/DeviceSettings.h"

#include <gtest/gtest.h>

namespace quorvane::test {

// A link opened with the board's own timing on the simulated board, reached through the
// in-process loopback service.
class BoardLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testing::OpenFirstPorts(link));
        board.clearReceived();
    }

    sim::BoardSimulator board;
    LoopbackBackend backend{board};
    DeviceSettings settings;
    MidiLink link{backend, settings.MidiChannel};
};

} // namespace quorvane::test
