#pragma once

#include "BoardSimulator.h"
#include "LoopbackBackend.h"
#include "TempFolder.h"
#include "Tool.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace quorvane::cli {

// What one run of the tool printed and returned.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// The tool run in-process on the simulated board through the loopback service.
class ToolTest : public ::testing::Test {
protected:
    ToolRun Run(std::vector<std::string> args) {
        std::ostringstream out;
        std::ostringstream err;
        std::istringstream in(terminalInput.value_or(""));
        Console console{out, err};
        if (terminalInput) {
            console.in = &in;
            console.inIsTerminal = true;
        }
        args.insert(args.begin(), "quorvane-cli");
        const BackendFactory makeBackend = [this](rtmidi::MidiApiChoice api) {
            requestedApi = api;
            auto backend = std::make_unique<LoopbackBackend>(board, ports);
            backend->setRefusals(refusals);
            return backend;
        };
        const int status = RunTool(args, makeBackend, console);
        return {status, out.str(), err.str()};
    }

    // The messages the board received, channel messages included.
    std::vector<std::vector<std::uint8_t>> Received() {
        board.waitIdle();
        return board.received();
    }

    sim::BoardSimulator board;
    LoopbackPorts ports;
    LoopbackRefusals refusals;
    std::optional<rtmidi::MidiApiChoice> requestedApi; // what the last service was opened for
    std::optional<std::string> terminalInput; // what a person types at a terminal; unset: no one
    test::TempFolder folder;
};

} // namespace quorvane::cli
