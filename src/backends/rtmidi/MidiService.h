#pragma once

#include "AlsaWatcher.h"
#include "JackWatcher.h"
#include "MidiApiChoice.h"
#include "MidiObjects.h"
#include "link/MidiBackend.h"

#include <RtMidi.h>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorvane::rtmidi {

// Names under which the service shows the clients of one program.
struct ClientNames {
    std::string input;   // the RtMidiIn object's client
    std::string output;  // the RtMidiOut object's client
    std::string watcher; // the JACK or ALSA watcher (no ports)
    std::string cycles;  // on PipeWire, the client that asks for short cycles; empty: none
};

// What a service keeps up while the program exchanges messages (on PipeWire, short cycles: see
// ShortCycleRequest.h); renewed at every message sent.
class CycleRequest {
public:
    virtual ~CycleRequest() = default;
    virtual void renew() = 0;
};

// Errors that RtMidi reports through its error callback instead of throwing or printing.
struct RtMidiErrors {
    std::atomic<unsigned> failures{0}; // errors proper
    std::atomic<unsigned> warnings{0};
};

// One RtMidi input and one output object on the host's MIDI service, with the JACK watcher when
// the service is JACK and the ALSA watcher when it is the ALSA sequencer. Both objects report
// errors to `errors`. What a service needs beyond RtMidi's objects comes from its own file
// (AlsaMidiService, JackMidiService, WinMmMidiService), which only builds that have the service
// compile.
struct MidiService {
    RtMidi::Api api = RtMidi::UNSPECIFIED;
    std::unique_ptr<RtMidiErrors> errors;
    std::unique_ptr<MidiInObject> input;
    std::unique_ptr<MidiOutObject> output;
    std::unique_ptr<JackWatcher> watcher;
    // On the ALSA sequencer: the watcher, and the clients of the input and the output object.
    std::unique_ptr<AlsaWatcher> alsaWatcher;
    int alsaInputClient = -1;
    int alsaOutputClient = -1;
    // On PipeWire's JACK service, its request for short cycles.
    std::unique_ptr<CycleRequest> cycleRequest;
    // Why opening port `port` (RtMidi's number, shown to the user as `shownName`) of the input
    // (`input`) or the output object failed, in words for the user, where the service can tell
    // more than RtMidi does. Unset: it cannot.
    std::function<std::string(bool input, unsigned port, const std::string& shownName)>
        explainOpenFailure;
    // Whether the output object still sends to the port listed as `target` (RtMidi's full name),
    // where the service can tell; unset: it does as long as the port is open.
    std::function<bool(MidiService& service, const std::string& target)> outputReaches;
    // Called after RtMidi failed to connect the object of direction `input` to `target`: true
    // when the connection exists already and the object is ready to use it. Unset: never.
    std::function<bool(MidiService& service, bool input, const std::string& target)>
        usesExistingConnection;

    bool onJack() const { return api == RtMidi::UNIX_JACK; }
    // False once the JACK server has gone away; RtMidi's objects then describe a dead graph.
    bool alive() const { return watcher == nullptr || watcher->alive(); }
};

// Opens the platform's MIDI service: CoreMIDI on macOS, WinMM on Windows; on Linux the ALSA
// sequencer, or a running JACK server when the sequencer cannot be opened (RtMidi's own choice
// throws instead of falling back, and its JACK objects complain on stderr when no server runs,
// so the watcher is opened first). With `choice` naming a service, that service alone. Empty
// when no service is available. `onJackShutdown` is handed to the watcher.
std::optional<MidiService> OpenMidiService(const ClientNames& names, MidiApiChoice choice,
                                           std::function<void()> onJackShutdown = {});

// RtMidi's two objects on `api`, as clients named `names.input` and `names.output`; empty when
// RtMidi cannot create them on that API.
std::optional<MidiService> OpenRtMidiService(RtMidi::Api api, const ClientNames& names);

// The two objects as a service on `api`, both reporting to its record of errors.
MidiService MakeMidiService(RtMidi::Api api, std::unique_ptr<MidiInObject> input,
                            std::unique_ptr<MidiOutObject> output);

// Closes the port of `object`, an object on `api`; an error goes to the error callback.
void ClosePort(MidiObject& object, RtMidi::Api api);

// Closes both objects' ports, waits for RtMidi's JACK threads to let go of them (destroying the
// objects right after closing crashes now and then), and destroys everything.
void CloseMidiService(MidiService& service);

// The short lower-case name of the API, e.g. "jack".
std::string ApiName(RtMidi::Api api);

// The ports that `object` can connect to, in RtMidi's numbering: the count that RtMidi reports
// and the names, which stop at a port that cannot be named (it vanished meanwhile).
PortListing ListPorts(MidiObject& object);

// The ports in `object`'s listing that `before` lacks, as soon as there are any; empty when none
// shows within `limit`. A port registered by another client is listed at once by a JACK server,
// while PipeWire's libjack shows it to each client only once that client's copy of the graph has
// caught up, a few milliseconds later.
std::vector<std::string> WaitForNewPorts(MidiObject& object, const std::vector<std::string>& before,
                                         std::chrono::milliseconds limit);

// Hands one message to RtMidi's output. Use this rather than `sendMessage` directly: on JACK the
// message goes to the process thread through libjack's lock-free ring buffer, whose
// synchronisation ThreadSanitizer cannot see in the uninstrumented library; it would report the
// buffer's copies as races, and symbolising those reports stalls JACK's process thread long
// enough to break the graph. The sending thread's accesses are therefore hidden from it for the
// duration of the call. False when RtMidi reports an error or a warning: its ALSA output reports
// an event that the sequencer refused as a warning only.
bool SendMessage(MidiOutObject& output, const RtMidiErrors& errors, const unsigned char* bytes,
                 std::size_t size);

// Hands one message to the service's output through `SendMessage`, on JACK only within `budget`:
// a message that RtMidi's ring could not take within `stallLimit` is refused instead of blocking.
// False when refused or when RtMidi reports an error or a warning.
bool SendWithinBudget(MidiService& service, JackSendBudget& budget,
                      std::span<const std::uint8_t> message, std::chrono::milliseconds stallLimit);

} // namespace quorvane::rtmidi
