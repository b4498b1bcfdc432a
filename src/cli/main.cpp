// quorvane-cli: the board's settings, DAC assignments, sequences and firmware from a shell,
// over the host's MIDI service.
#include "RtMidiBackend.h"
#include "Tool.h"

#include <iostream>
#include <memory>
#include <unistd.h>

int main(int argc, char** argv) {
    quorvane::cli::Console console{.out = std::cout,
                                   .err = std::cerr,
                                   .errIsTerminal = isatty(STDERR_FILENO) == 1,
                                   .in = &std::cin,
                                   .inIsTerminal = isatty(STDIN_FILENO) == 1};
    const quorvane::cli::BackendFactory makeBackend = [](quorvane::rtmidi::MidiApiChoice api) {
        return std::make_unique<quorvane::RtMidiBackend>("Quorvane CLI", api);
    };
    return quorvane::cli::RunTool(std::vector<std::string>(argv, argv + argc), makeBackend,
                                  console);
}
