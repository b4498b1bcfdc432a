#include "JackMidiService.h"

#include "PipeWireClients.h"
#include "ShortCycleRequest.h"

#include <chrono>

namespace quorvane::rtmidi {

namespace {

// How long the request for short cycles on PipeWire stands after the last message sent: longer
// than any exchange waits for its reply.
constexpr std::chrono::seconds kShortCyclesHeldFor{3};

} // namespace

std::optional<MidiService> OpenJackMidiService(const ClientNames& names,
                                               std::function<void()> onShutdown) {
    // On PipeWire the clients open without locking the graph's cycle; the environment that says
    // so is the clients' alone, not the program's.
    std::unique_ptr<JackWatcher> watcher;
    std::optional<MidiService> service;
    {
        const PipeWireClientEnvironment environment(ReadPipeWireClientSettings(), false);
        watcher = JackWatcher::Open(names.watcher, std::move(onShutdown));
        if (!watcher) {
            return std::nullopt;
        }
        service = OpenRtMidiService(RtMidi::UNIX_JACK, names);
    }
    if (!service) {
        return std::nullopt;
    }
    service->watcher = std::move(watcher);
    if (!names.cycles.empty() && JackWatcher::LibraryIsPipeWires()) {
        service->cycleRequest =
            std::make_unique<ShortCycleRequest>(names.cycles, kShortCyclesHeldFor);
    }
    return service;
}

} // namespace quorvane::rtmidi
