// quorvane-cli: the board's settings, DAC assignments, sequences and firmware from a shell,
// over the host's MIDI service.
#include "RtMidiBackend.h"
#include "Terminal.h"
#include "Tool.h"
#include "platform/ConsoleIo.h"

#include <iostream>
#include <memory>
#include <optional>

int main(int argc, char** argv) {
    namespace platform = quorvane::platform;
    std::vector<std::string> arguments = platform::CommandLineArguments(argc, argv);
    platform::PrepareStandardStreams();
    // Questions are asked only when stdin is a terminal, and then on the terminal itself.
    const bool inIsTerminal = platform::IsTerminal(platform::StandardStream::Input);
    std::optional<quorvane::cli::ControllingTerminal> terminal;
    if (inIsTerminal) {
        terminal.emplace();
    }
    const bool onTerminal = terminal && terminal->IsOpen();
    quorvane::cli::Console console{.out = std::cout,
                                   .err = std::cerr,
                                   .errIsTerminal =
                                       platform::IsTerminal(platform::StandardStream::Error),
                                   .in = onTerminal ? &terminal->in() : &std::cin,
                                   .inIsTerminal = inIsTerminal,
                                   .questions = onTerminal ? &terminal->out() : nullptr};
    const quorvane::cli::BackendFactory makeBackend = [](quorvane::rtmidi::MidiApiChoice api) {
        return std::make_unique<quorvane::RtMidiBackend>("Quorvane CLI", api);
    };
    return quorvane::cli::RunTool(std::move(arguments), makeBackend, console);
}
