/*
 * Turns the user's choice of MIDI service into an enum value, or into Automatic with an error text
 * that names where the unknown name came from.
 */
#include "MidiApiChoice.h"

#include <cstdlib>

namespace quorvane::rtmidi {

std::optional<MidiApiChoice> ParseMidiApiChoice(std::string_view name) {
    if (name == "alsa") {
        return MidiApiChoice::Alsa;
    }
    if (name == "jack") {
        return MidiApiChoice::Jack;
    }
    return std::nullopt;
}

MidiApiRequest RequestedMidiApi(const std::optional<std::string>& option) {
    std::string source;
    std::string name;
    // An option given with an empty value still wins and ends in the error below, while an empty
    // variable counts as unset.
    if (option) {
        source = std::string("--") + kMidiApiOption;
        name = *option;
    } else if (const char* variable = std::getenv(kMidiApiVariable);
               variable != nullptr && *variable != '\0') {
        source = kMidiApiVariable;
        name = variable;
    } else {
        return {};
    }
    if (const auto choice = ParseMidiApiChoice(name)) {
        return {*choice, {}};
    }
    return {MidiApiChoice::Automatic,
            source + ": unknown MIDI API \"" + name + "\": choose alsa or jack"};
}

} // namespace quorvane::rtmidi
