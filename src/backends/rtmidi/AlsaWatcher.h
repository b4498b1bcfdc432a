#pragma once

#include "PortNames.h"

#include <memory>
#include <string>
#include <vector>

namespace quorvane::rtmidi {

// What the backend learns of the ALSA sequencer through a client of its own, since RtMidi's ALSA
// objects keep their sequencer handles to themselves: which clients are the program's objects,
// and which subscriptions exist right now. Every answer is the kernel's state at the call: a
// device that went and came back at the same address, or a patchbay that removed a connection,
// shows as a subscription that is no longer there. Tests put a model of the sequencer in its
// place.
class AlsaWatcher {
public:
    // A client of its own on the sequencer, named `clientName` (it has no ports). Null when the
    // sequencer cannot be opened.
    static std::unique_ptr<AlsaWatcher> Open(const std::string& clientName);

    virtual ~AlsaWatcher() = default;

    // The clients, other than the watcher's, that the thread which opened the watcher has opened
    // and not yet closed. The kernel records for each client the thread that opened it, so
    // clients of other programs and of the program's other threads are never among them.
    virtual std::vector<int> clientsOfThisThread() = 0;
    // Whether a port of client `client` is subscribed to send to `destination`.
    virtual bool sendsTo(int client, AlsaAddress destination) = 0;
    // Whether a port of client `client` is subscribed to receive from `source`.
    virtual bool receivesFrom(int client, AlsaAddress source) = 0;
};

} // namespace quorvane::rtmidi
