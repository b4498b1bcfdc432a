#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvane::rtmidi {

// Which MIDI service the programs use on Linux. Automatic takes the ALSA sequencer when the
// machine has one, else a running JACK server; a named service is used alone, so that a user
// who runs both gets the one asked for. Other platforms have one service of their own, and a
// named one finds no service there.
enum class MidiApiChoice { Automatic, Alsa, Jack };

// The command-line option (without its dashes) and the environment variable that name the
// service; the option wins over the variable.
inline constexpr const char* kMidiApiOption = "api";
inline constexpr const char* kMidiApiVariable = "QUORVANE_MIDI_API";

// The names that the option takes, as usage lines show them, and its help text: the same in
// every program.
inline constexpr const char* kMidiApiNames = "alsa|jack";
inline constexpr const char* kMidiApiHelp =
    "MIDI service: alsa (the ALSA sequencer) or jack (a running JACK server, PipeWire's "
    "included). Overrides the environment variable QUORVANE_MIDI_API; without either, the ALSA "
    "sequencer when the machine has one, else JACK";

// The service named `name`: "alsa" or "jack"; empty for any other name.
std::optional<MidiApiChoice> ParseMidiApiChoice(std::string_view name);

// What the command line and the environment ask for.
struct MidiApiRequest {
    MidiApiChoice choice = MidiApiChoice::Automatic;
    std::string error; // for an unknown name, the message for the user; empty otherwise
};

// The service named by the option's value `option` when it was given, else by the environment
// variable when it is set and not empty, else Automatic.
MidiApiRequest RequestedMidiApi(const std::optional<std::string>& option);

} // namespace quorvane::rtmidi
