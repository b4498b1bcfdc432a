#pragma once

#include "AlsaWatcher.h"
#include "MidiObjects.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::testing {

// The ALSA sequencer as a program sees it through RtMidi 5.0's ALSA objects, in memory: clients
// with numbered ports, subscriptions that carry events from one port to others, and the
// program's RtMidi objects, each a client of its own. The objects follow RtMidi's MidiInAlsa and
// MidiOutAlsa: a port is created at the first `openPort` and lives as long as its object, so
// `closePort` only cancels the subscription; a subscription that exists already cannot be made
// again (the kernel's EBUSY), which RtMidi reports as an error; names read
// "client:port client#:port#"; events wait in alsa-lib's output buffer while the kernel refuses
// them, since RtMidi does not check its drain; every failure of `sendMessage` is reported as a
// warning. The program's ALSA watcher answers from the same state. Everything runs on the caller's
// thread: an event reaches an input object's callback within the call that sent it, and the clients
// that the program's objects and watcher open are those of this thread.
class AlsaSequencerModel {
public:
    using Address = rtmidi::AlsaAddress;
    using Bytes = std::vector<std::uint8_t>;
    struct Delivery {
        Address to;
        Bytes message;
        bool operator==(const Delivery&) const = default;
    };

    AlsaSequencerModel();
    ~AlsaSequencerModel();
    AlsaSequencerModel(const AlsaSequencerModel&) = delete;
    AlsaSequencerModel& operator=(const AlsaSequencerModel&) = delete;

    // A client such as a device's driver or another program, numbered `number` (devices have
    // numbers below 128) or, when none is given, by the next free number from 128 on.
    int addClient(const std::string& name, int number = -1);
    // A port that others can read from (a source) and/or write to (a destination).
    Address addPort(int client, const std::string& name, bool readable, bool writable);
    // The client goes away with its ports and every subscription to or from them, as when a
    // device is unplugged.
    void removeClient(int client);
    // From now on alsa-lib refuses to take the program's events into its output buffer.
    void refuseEvents() { refusingEvents_ = true; }
    // The port's client, a program, reads no more (`full`) or again: the kernel refuses every
    // event for the port while its queue is full.
    void setQueueFull(Address port, bool full) { find(port)->queueFull = full; }
    // A patchbay connects two ports, or removes every connection to and from a port.
    void connect(Address sender, Address destination);
    void disconnectAll(Address port);

    // A source port sends a message to its subscribers.
    void emit(Address from, const Bytes& message);
    // What reached ports that are not the RtMidi objects' own, in order.
    const std::vector<Delivery>& deliveries() const { return deliveries_; }
    // The names that RtMidi lists for sources or for destinations, own ports included.
    std::vector<std::string> listedNames(bool sources) const;
    // The port of the program's output object (`output`) or input object; none before the
    // object's first opening.
    std::optional<Address> programPort(bool output) const;
    // The names under which the program's ports were made, in order: what the other programs on
    // the sequencer may have seen.
    const std::vector<std::string>& programPortNames() const { return programPortNames_; }

    // The RtMidi objects of a program, clients named `clientName`.
    std::unique_ptr<rtmidi::MidiInObject> makeInput(const std::string& clientName);
    std::unique_ptr<rtmidi::MidiOutObject> makeOutput(const std::string& clientName);
    // The program's ALSA watcher, a client named `clientName`.
    std::unique_ptr<rtmidi::AlsaWatcher> makeWatcher(const std::string& clientName);

private:
    class Object;
    class Input;
    class Output;
    class Watcher;
    struct Client {
        int number;
        std::string name;
        bool ofThisThread = false; // opened by the program's objects or its watcher
    };
    struct Port {
        Address address;
        std::string name;
        bool readable;
        bool writable;
        Input* receiver = nullptr; // the input object whose port this is
        bool queueFull = false;
    };
    struct Subscription {
        Address sender;
        Address destination;
    };

    int newClient(const std::string& name, bool ofThisThread);
    bool ofThisThread(int client) const;
    // Subscribes `sender` to `destination`; false when that subscription exists already.
    bool subscribe(Address sender, Address destination);
    void removePort(Address address);
    std::vector<const Port*> listed(bool sources) const;
    std::string nameOf(const Port& port) const;
    Port* find(Address address);
    // False when a subscriber refused the event.
    bool deliver(Address from, const Bytes& message);

    std::vector<Client> clients_;
    std::vector<Port> ports_;
    std::vector<Subscription> subscriptions_;
    std::vector<Delivery> deliveries_;
    std::vector<std::string> programPortNames_;
    bool refusingEvents_ = false;
};

} // namespace quorvane::testing
