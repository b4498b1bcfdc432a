#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::cli {

// What the tool says when the host has no MIDI port in one direction or both.
inline constexpr const char* kNoPortsFound = "No MIDI interfaces found";

// The user's choice of ports: each by number or by a fragment of its name; `both` is a
// fragment that names the input and the output port alike. `input` and `output` win over it.
struct PortRequest {
    std::optional<std::string> input;
    std::optional<std::string> output;
    std::optional<std::string> both;
};

struct ChosenPorts {
    std::size_t input = 0;
    std::size_t output = 0;
};

// The ports chosen, or why none could be: `problem` then says what is wrong.
struct PortChoice {
    std::optional<ChosenPorts> ports;
    std::string problem;
};

// Chooses an input and an output port from the listed names (index = port number). A number
// names that port; a fragment (matched without regard to letter case) names the one port whose
// name equals it or, failing that, the one port whose name contains it. Without any choice the
// tool takes the one input/output pair whose names are the same apart from direction words
// ("in", "out", "input", "output", "capture", "playback"); none or several such pairs is a
// problem.
PortChoice ChoosePorts(const std::vector<std::string>& inputs,
                       const std::vector<std::string>& outputs, const PortRequest& request);

// Whether two port names are the same apart from their direction words.
bool NamesPairUp(const std::string& inputName, const std::string& outputName);

} // namespace quorvane::cli
