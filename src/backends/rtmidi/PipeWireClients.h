#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvane::rtmidi {

// The node latency that the program asks PipeWire for while it exchanges messages with the board.
// PipeWire scales a latency to the graph's rate and rounds it down to a power of two:
// 300/48000 gives cycles of 256 frames at 48 kHz and at 44.1 kHz (5.3 and 5.8 ms), where
// 256/48000 would give 128 frames at 44.1 kHz, which lost exchanges on a busy machine.
inline constexpr const char* kShortCycleLatency = "300/48000";

// What PipeWire's libjack reads when it opens a client and that decides the client's cycle: the
// environment (PIPEWIRE_LATENCY, PIPEWIRE_QUANTUM, which `pw-jack -p` sets, PIPEWIRE_PROPS) and
// the text of the jack.conf files it may load. jackd's libjack reads none of it.
struct PipeWireClientSettings {
    std::optional<std::string> latency;
    std::optional<std::string> quantum;
    std::optional<std::string> props;
    std::vector<std::string> configTexts;
};

// The settings of this process: its environment, and jack.conf with its jack.conf.d/*.conf
// files in every folder that PipeWire's libjack looks in (PIPEWIRE_CONFIG_DIR alone when set;
// else the user's, /etc/pipewire and /usr/share/pipewire), as well as the configuration that
// PIPEWIRE_CONFIG_NAME names. Reading more files than libjack would load only makes the program
// keep out of the user's way more often.
PipeWireClientSettings ReadPipeWireClientSettings();

// The folders named above, for the environment of this process.
std::vector<std::filesystem::path> JackConfigFolders();

// Whether the user has chosen the cycle of their JACK clients anywhere: then the program asks for
// nothing, as its request would override that choice (libjack applies PIPEWIRE_LATENCY last).
bool UserChoosesCycle(const PipeWireClientSettings& settings);

// Whether the user has chosen if JACK clients lock the graph's cycle.
bool UserChoosesQuantumLock(const PipeWireClientSettings& settings);

// PIPEWIRE_PROPS with the program's property added in front: the user's own properties follow
// and win. `props` is the value the user set, if any.
std::string PropsWith(const std::string& property, const std::optional<std::string>& props);

// For as long as it lives, the environment under which PipeWire's libjack opens the program's
// clients (it reads the environment only then); afterwards the environment is as it was, so that
// no process the program starts inherits any of it.
//
// Every client is opened without locking the graph's cycle (PipeWire's libjack locks it by
// default), so that the program's long-lived clients never hold the desktop's graph at the cycle
// of the moment. With `requestShortCycles`, the client also asks for kShortCycleLatency. Neither
// is set where the user has made the choice.
class PipeWireClientEnvironment {
public:
    PipeWireClientEnvironment(const PipeWireClientSettings& settings, bool requestShortCycles);
    ~PipeWireClientEnvironment();
    PipeWireClientEnvironment(const PipeWireClientEnvironment&) = delete;
    PipeWireClientEnvironment& operator=(const PipeWireClientEnvironment&) = delete;

private:
    void set(const char* name, const std::string& value);

    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

} // namespace quorvane::rtmidi
