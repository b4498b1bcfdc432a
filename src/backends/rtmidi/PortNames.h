#pragma once

#include <RtMidi.h>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::rtmidi {

// RtMidi's port names as the services make them: "client:port client#:port#" on the ALSA
// sequencer, "client:port" on JACK.

// The client that owns a listed port: its number on ALSA, its name on JACK. Empty on other
// services, whose listings never hold the program's own ports, and for a name that does not tell.
std::string ClientOfPort(RtMidi::Api api, const std::string& listedName);

// A port's address on the ALSA sequencer.
struct AlsaAddress {
    int client = -1;
    int port = -1;
    bool operator==(const AlsaAddress&) const = default;
};

// The address that a listed ALSA port's name ends with; empty when it ends with none.
std::optional<AlsaAddress> AlsaAddressOfPort(const std::string& listedName);

// Whether a listed port is named `portName` within its client.
bool PortIsNamed(RtMidi::Api api, const std::string& listedName, const std::string& portName);

// Of the ports that appeared in a listing when the program opened a port, the one it opened: named
// `portName` within a client whose name begins with `clientName`, the name the program asked for
// (a JACK server adds to it to keep the names of several clients apart). Ports of other programs
// that appeared meanwhile are passed over. Empty when none of the ports is the program's.
std::string OwnNewPort(RtMidi::Api api, const std::vector<std::string>& added,
                       const std::string& clientName, const std::string& portName);

// The name that a listing shows for a port that RtMidi lists as `listedName`: on WinMM the
// device's own name (at most 31 characters), without the number that RtMidi appends to keep
// equal names apart (the listing keeps them apart itself, see ShortPortNames); elsewhere
// RtMidi's name.
std::string ShownPortName(RtMidi::Api api, const std::string& listedName);

// A port name for a list that shows at most `limit` bytes of each. A longer name loses a
// repetition of the client's name at the start of the port's ("Desk:Desk MIDI 2" becomes
// "Desk:MIDI 2"), then the middle of its text ("..." in its place), but never ALSA's numbers at
// its end, and never a part of a UTF-8 character.
std::string ShortPortName(const std::string& name, std::size_t limit);

// The names of one listing shortened so, and kept distinct: a short name that an earlier one has
// already taken is told apart by a count ("~2", "~3", ...) at its end.
std::vector<std::string> ShortPortNames(const std::vector<std::string>& names, std::size_t limit);

} // namespace quorvane::rtmidi
