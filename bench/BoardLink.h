#pragma once

#include "RtMidiBackend.h"
#include "Scene.h"
#include "link/MidiLink.h"
#include "settings/DeviceSettings.h"

#include <optional>
#include <string>
#include <vector>

namespace quorvane::bench {

// Opens `link` with its output on the port listed as `outputName` and its input on the one
// listed as `inputName`, and asks for the board's identity as the editor does after opening.
// False with the reason in `failure`.
bool OpenPorts(MidiLink& link, const std::string& outputName, const std::string& inputName,
               std::string& failure);

// Opens `link` on the simulator program's ports: its output to the port the simulator receives
// on, its input from the one it sends on.
bool OpenOnSimulator(MidiLink& link, const e2e::SimulatorProgram& simulator, std::string& failure);

// The simulator program on a private JACK server (a jackd with `periodFrames` per period, or a
// PipeWire, see e2e::PrivateJackServer), and a link to it through the RtMidi backend, as the
// editor has it. Members go in reverse order: the link, the backend, then the programs.
class JackBoardSession {
public:
    JackBoardSession(std::vector<std::string> simulatorOptions, std::optional<int> periodFrames);

    // Starts the server and the simulator and opens the link; false with the reason in
    // `failure`.
    bool start(std::string& failure);
    // The two halves of `start`, for what is to happen between them.
    bool startPrograms(std::string& failure);
    bool openLink(std::string& failure);

    e2e::Scene& scene() { return scene_; }
    MidiLink& link() { return *link_; }

private:
    e2e::Scene scene_;
    std::optional<RtMidiBackend> backend_;
    DeviceSettings settings_;
    std::optional<MidiLink> link_;
};

} // namespace quorvane::bench
