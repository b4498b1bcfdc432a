/*
 * Recognises the bridge's ports by how their aliases begin, and reads from libjack's version text
 * how long a message the bridge passes whole.
 */
#include "PipeWireAlsaBridge.h"

#include "link/MidiBackend.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace quorvane::rtmidi {

namespace {

constexpr const char* kBridgePathPrefix = "alsa:seq:";
// The first release whose bridge encodes a message in as many events as it takes.
constexpr std::array<int, 3> kWholeMessagesSince = {1, 1, 81};

} // namespace

bool IsAlsaBridgePort(const std::vector<std::string>& aliases) {
    return std::any_of(aliases.begin(), aliases.end(), [](const std::string& alias) {
        return alias.rfind(kBridgePathPrefix, 0) == 0;
    });
}

std::size_t LongestWholeMessageThroughAlsaBridge(const std::string& libjackVersion) {
    const std::size_t at = libjackVersion.find("PipeWire ");
    std::array<int, 3> version{};
    // All three numbers must be read: "PipeWire 1.2" yields two and counts as old.
    if (at == std::string::npos || std::sscanf(libjackVersion.c_str() + at, "PipeWire %d.%d.%d",
                                               &version[0], &version[1], &version[2]) != 3) {
        return kOldAlsaBridgeLongestMessage;
    }
    // Arrays compare number by number from the left: 1.2.0 is new because 2 exceeds 1, while
    // 0.3.65 is old.
    return version >= kWholeMessagesSince ? MidiBackend::kAnyLength : kOldAlsaBridgeLongestMessage;
}

} // namespace quorvane::rtmidi
