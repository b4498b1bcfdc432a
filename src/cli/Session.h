#pragma once

#include "Console.h"
#include "MidiApiChoice.h"
#include "MonitoredBackend.h"
#include "PortChoice.h"
#include "link/MidiLink.h"
#include "settings/DeviceSettings.h"

#include <functional>
#include <memory>
#include <ostream>

namespace quorvane::cli {

// Opens the host's MIDI service that the user chose.
using BackendFactory = std::function<std::unique_ptr<MidiBackend>(rtmidi::MidiApiChoice)>;

struct SessionOptions {
    PortRequest ports;
    rtmidi::MidiApiChoice api = rtmidi::MidiApiChoice::Automatic;
    bool verbose = false; // log every message in hex on the error stream
    // How many more times an exchange that may be repeated (the identity, reads, writes of
    // stored values) is made when its window passes without a reply.
    int retries = 2;
};

// One run's link to the board: the host's MIDI service, watched by the monitor, and the link
// over it with the settings record whose channel the channel messages use.
class BoardSession {
public:
    BoardSession(const BackendFactory& makeBackend, const SessionOptions& options,
                 Console& console);

    // Lists the ports into the link's port table.
    void ListPorts();
    // Lists the ports, opens the chosen pair and, with `identify`, asks the board for its
    // identity as the editor's connection does. ExitOk, or the failure's exit status once its
    // message has been printed. The identity and the link's repeatable exchanges get the
    // retries of the options; firmware data and the board's commands are never repeated.
    int Open(bool identify);

    MidiLink& link() { return link_; }
    DeviceSettings& settings() { return settings_; }
    const MonitoredBackend& monitor() const { return monitor_; }

private:
    bool RequestIdentityWithRetries();
    void SayRepeat(int attempt);

    Console& console_;
    const SessionOptions& options_;
    std::unique_ptr<MidiBackend> backend_;
    MonitoredBackend monitor_;
    DeviceSettings settings_;
    MidiLink link_; // last: closes the ports before the backends go
};

// Whether the host has MIDI ports in both directions.
bool HasPorts(const PortTable& table);

// The port table as numbered lists, inputs first; kNoPortsFound when either direction has
// none.
void PrintPorts(std::ostream& stream, const PortTable& table);

} // namespace quorvane::cli
