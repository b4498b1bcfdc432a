#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quorvane::rtmidi {

// PipeWire's bridge to the ALSA sequencer (the ports of MIDI interfaces that PipeWire offers to
// JACK programs) encodes each message through a buffer of 1024 bytes before PipeWire 1.1.81 and
// passes on only its first event: a longer SysEx message arrives cut off, without a word.
inline constexpr std::size_t kOldAlsaBridgeLongestMessage = 1024;

// Whether the JACK port with these aliases is one of the bridge's: PipeWire's libjack shows the
// port's object path as its first alias, "alsa:seq:<device>:client_<n>:<playback|capture>_<m>".
bool IsAlsaBridgePort(const std::vector<std::string>& aliases);

// The longest message that the bridge passes whole, for the PipeWire whose libjack reports
// `libjackVersion` ("3.0.0.0 (using PipeWire 0.3.65)"); a version it cannot read counts as old.
std::size_t LongestWholeMessageThroughAlsaBridge(const std::string& libjackVersion);

} // namespace quorvane::rtmidi
