/*
 * Simulates the ALSA sequencer in memory: clients, ports and subscriptions sit in vectors that the
 * model shares with the input, output and watcher objects it makes, so the model must outlive
 * those objects. Opening picks an entry of the sorted port list, creates the object's own port
 * once and records a subscription. A sent message goes through the output's buffer to `deliver`,
 * which `emit` calls directly; from there it reaches an input's callback or is recorded as a
 * delivery. Ports are linked by address rather than by pointer, because the vectors move their
 * elements as they change.
 */
#include "AlsaSequencerModel.h"

#include <algorithm>
#include <deque>
#include <sstream>

namespace quorvane::testing {

namespace {

// `newClient` counts up from here, so the numbers it gives out cannot meet those of devices, such
// as 20.
constexpr int kFirstProgramClient = 128;

} // namespace

// What MidiInAlsa and MidiOutAlsa have in common: a client of their own, the port that the
// first `openPort` creates, one subscription while connected, and the error callback.
class AlsaSequencerModel::Object {
public:
    // The client is registered on construction, before any port exists, and marked as this
    // thread's, which is how `programPort` and the watcher recognise it.
    Object(AlsaSequencerModel& model, const std::string& clientName, const char* className)
        : model_(model), client_(model.newClient(clientName, true)), className_(className) {}
    // By now the derived destructor has closed the connection. Removing the port also drops the
    // subscriptions that others made to or from it; the client goes last, as its port belongs to
    // it.
    virtual ~Object() {
        if (port_ >= 0) {
            model_.removePort({client_, port_});
        }
        std::erase_if(model_.clients_,
                      [&](const Client& client) { return client.number == client_; });
    }

protected:
    // RtMidi's MidiApi::error: to the callback when one is set; otherwise a warning is printed
    // and an error thrown.
    void report(RtMidiError::Type type, const std::string& text) {
        // A callback may return normally, so callers must leave by themselves after an error
        // instead of counting on the exception. Without a callback, a warning passes without trace
        // here, while NO_DEVICES_FOUND, INVALID_PARAMETER and DRIVER_ERROR are thrown.
        if (callback_ != nullptr) {
            callback_(type, text, userData_);
        } else if (type != RtMidiError::WARNING && type != RtMidiError::DEBUG_WARNING) {
            throw RtMidiError(text, type);
        }
    }

    std::vector<const Port*> listed(bool sources) const { return model_.listed(sources); }

    std::string portName(unsigned int number, bool sources) {
        const auto ports = listed(sources);
        // The number indexes the list as it stands at this call, so it may mean another port once
        // ports come or go. With two ports listed, 0 and 1 give names, and 2 gives the warning and
        // then an empty string.
        if (number < ports.size()) {
            return model_.nameOf(*ports[number]);
        }
        report(RtMidiError::WARNING,
               std::string(className_) + "::getPortName: error looking for port name!");
        return {};
    }

    // The checks at the start of RtMidi's `openPort`; the chosen port, or null after an error.
    const Port* chosenPort(unsigned int number, bool sources, const char* noneFound) {
        if (connected_) {
            report(RtMidiError::WARNING,
                   std::string(className_) + "::openPort: a valid connection already exists!");
            return nullptr;
        }
        const auto ports = listed(sources);
        // An empty list is told apart from a bad number: with no ports, number 0 gives
        // NO_DEVICES_FOUND; with one port, number 1 gives INVALID_PARAMETER.
        if (ports.empty()) {
            report(RtMidiError::NO_DEVICES_FOUND, std::string(className_) + noneFound);
            return nullptr;
        }
        if (number >= ports.size()) {
            report(RtMidiError::INVALID_PARAMETER, std::string(className_) +
                                                       "::openPort: the 'portNumber' argument (" +
                                                       std::to_string(number) + ") is invalid.");
            return nullptr;
        }
        return ports[number];
    }

    // Once the port exists this does nothing, so a later opening under another name keeps the
    // first name and number. The flags are seen from the other clients' side: an output's port is
    // readable, an input's writable.
    void createPort(const std::string& name, bool readable, bool writable, Input* receiver) {
        if (port_ >= 0) {
            return;
        }
        port_ = model_.addPort(client_, name, readable, writable).port;
        // The port was added just above, so `find` cannot return null. A receiver makes `deliver`
        // call the input object instead of recording a delivery; outputs pass null.
        model_.find({client_, port_})->receiver = receiver;
    }

    // RtMidi's subscription of its open port; false after reporting the error.
    bool subscribe(Address sender, Address destination) {
        if (!model_.subscribe(sender, destination)) {
            report(RtMidiError::DRIVER_ERROR,
                   std::string(className_) + "::openPort: ALSA error making port connection.");
            return false;
        }
        // Remembered so that `unsubscribe` can cancel exactly this pair. After a failure it is
        // left alone, and the caller leaves `connected_` false, so the pair is not used.
        subscription_ = {sender, destination};
        return true;
    }

    // Cancels only the object's own connection; those that a patchbay made to the same port stay.
    // If the pair has gone already, through `disconnectAll` or `removeClient`, nothing matches and
    // nothing is reported.
    void unsubscribe() {
        std::erase_if(model_.subscriptions_, [&](const Subscription& subscription) {
            return subscription.sender == subscription_.sender &&
                   subscription.destination == subscription_.destination;
        });
    }

    // Before the first opening the port number is -1, which no port has, since `addPort` counts
    // from 0.
    Address own() const { return {client_, port_}; }

    AlsaSequencerModel& model_;
    const int client_;
    const char* const className_;
    int port_ = -1;
    // Set by a successful `openPort` and cleared only by `closePort`. It does not follow the
    // subscription: when the device at the other end is removed it stays true, and another
    // `openPort` gets the "already exists" warning until the object is closed.
    bool connected_ = false;
    Subscription subscription_;
    RtMidiErrorCallback callback_ = nullptr;
    void* userData_ = nullptr;
};

// `deliver` finds this object through the receiver pointer of its port. What lets events in is
// `receiving_`, not `connected_`, so a virtual port receives although `isPortOpen` says false.
class AlsaSequencerModel::Input final : public Object, public rtmidi::MidiInObject {
public:
    Input(AlsaSequencerModel& model, const std::string& clientName)
        : Object(model, clientName, "MidiInAlsa") {}
    // Stops reception while the input part of the object still exists; the base destructor then
    // removes the port, and with it the receiver pointer to this object.
    ~Input() override { closePort(); }

    RtMidi::Api getCurrentApi() override { return RtMidi::LINUX_ALSA; }
    unsigned int getPortCount() override { return static_cast<unsigned int>(listed(true).size()); }
    std::string getPortName(unsigned int portNumber) override { return portName(portNumber, true); }
    void openPort(unsigned int portNumber, const std::string& portName) override {
        const Port* source =
            chosenPort(portNumber, true, "::openPort: no MIDI input sources found!");
        if (source == nullptr) {
            return;
        }
        // Copied before `createPort`, which may add to the model's port vector and so leave
        // `source` dangling.
        const Address sender = source->address;
        createPort(portName, false, true, this);
        // RtMidi starts its input thread only once the subscription is made.
        if (!subscribe(sender, own())) {
            return;
        }
        receiving_ = true;
        connected_ = true;
    }
    void openVirtualPort(const std::string& portName) override {
        createPort(portName, false, true, this);
        receiving_ = true;
    }
    // The port and other clients' connections to it remain, but `receiving_` is cleared for a
    // virtual port too, so events that still arrive are dropped in `receive`.
    void closePort() override {
        if (connected_) {
            unsubscribe();
            connected_ = false;
        }
        receiving_ = false;
    }
    bool isPortOpen() const override { return connected_; }
    void setErrorCallback(RtMidiErrorCallback callback, void* userData) override {
        callback_ = callback;
        userData_ = userData;
    }
    void setCallback(RtMidiIn::RtMidiCallback callback, void* userData) override {
        inputCallback_ = callback;
        inputUserData_ = userData;
    }
    void cancelCallback() override {
        inputCallback_ = nullptr;
        inputUserData_ = nullptr;
    }
    void ignoreTypes(bool sysEx, bool time, bool sense) override {
        ignoreSysEx_ = sysEx;
        ignoreTime_ = time;
        ignoreSense_ = sense;
    }

    // Called from `deliver` on the sender's thread. Events that arrive while the input is closed
    // or has no callback are lost, not queued for later.
    void receive(const Bytes& message) {
        if (!receiving_ || message.empty() || inputCallback_ == nullptr) {
            return;
        }
        const std::uint8_t status = message.front();
        // Only the first byte decides. With the defaults, a note-on (0x90) passes, while SysEx
        // (0xF0), time code (0xF1), clock (0xF8) and active sensing (0xFE) are dropped;
        // `ignoreTypes(false, true, true)` lets SysEx through.
        if ((status == 0xF0 && ignoreSysEx_) ||
            ((status == 0xF1 || status == 0xF8) && ignoreTime_) ||
            (status == 0xFE && ignoreSense_)) {
            return;
        }
        // The callback takes a pointer to a mutable vector, so it gets a copy of its own and
        // cannot change what other subscribers receive. The time stamp is 0.0 for every message.
        std::vector<unsigned char> bytes(message.begin(), message.end());
        inputCallback_(0.0, &bytes, inputUserData_);
    }

private:
    bool receiving_ = false;
    RtMidiIn::RtMidiCallback inputCallback_ = nullptr;
    void* inputUserData_ = nullptr;
    // RtMidi ignores all three until told otherwise.
    bool ignoreSysEx_ = true;
    bool ignoreTime_ = true;
    bool ignoreSense_ = true;
};

// Sending depends on the port's subscriptions alone, so a virtual port needs no `connected_` flag
// to reach those who subscribed to it.
class AlsaSequencerModel::Output final : public Object, public rtmidi::MidiOutObject {
public:
    Output(AlsaSequencerModel& model, const std::string& clientName)
        : Object(model, clientName, "MidiOutAlsa") {}
    ~Output() override { closePort(); }

    RtMidi::Api getCurrentApi() override { return RtMidi::LINUX_ALSA; }
    unsigned int getPortCount() override { return static_cast<unsigned int>(listed(false).size()); }
    std::string getPortName(unsigned int portNumber) override {
        return portName(portNumber, false);
    }
    void openPort(unsigned int portNumber, const std::string& portName) override {
        const Port* destination =
            chosenPort(portNumber, false, "::openPort: no MIDI output sources found!");
        if (destination == nullptr) {
            return;
        }
        // Copied for the same reason as in the input's `openPort`: creating the port may move the
        // vector's elements.
        const Address receiver = destination->address;
        createPort(portName, true, false, nullptr);
        if (!subscribe(own(), receiver)) {
            return;
        }
        connected_ = true;
    }
    void openVirtualPort(const std::string& portName) override {
        createPort(portName, true, false, nullptr);
    }
    void closePort() override {
        if (connected_) {
            unsubscribe();
            connected_ = false;
        }
    }
    bool isPortOpen() const override { return connected_; }
    void setErrorCallback(RtMidiErrorCallback callback, void* userData) override {
        callback_ = callback;
        userData_ = userData;
    }
    // The event goes to the subscribers of the object's port, whatever `isPortOpen` says: with
    // none left (the device has gone), nowhere, and without a word. It passes through alsa-lib's
    // output buffer, which RtMidi drains after each message without looking at the result: an
    // event that a subscriber refuses stays in the buffer, ahead of later ones, and a message
    // fails only when its event does not fit beside them.
    void sendMessage(const unsigned char* message, std::size_t size) override {
        if (size == 0) {
            return;
        }
        // A message must start with a status byte, and a SysEx must end with 0xF7: {0x40} and
        // {0xF0, 0x01} are incomplete, {0xF0, 0x01, 0xF7} is not.
        const bool incomplete =
            message[0] < 0x80 || (message[0] == 0xF0 && message[size - 1] != 0xF7);
        if (incomplete) {
            report(RtMidiError::WARNING, "MidiOutAlsa::sendMessage: incomplete message!");
            return;
        }
        const std::size_t length = EventLength(message[0], size);
        // The buffer is drained early only when the event does not fit. With 28 bytes for each
        // note, 585 refused notes take 16380 of 16384 bytes; the next would make 16408, so the
        // drain is tried and the warning follows if it fails. An empty buffer drains at once, so a
        // SysEx larger than the whole buffer is still accepted.
        if (model_.refusingEvents_ || (buffered_ + length > kOutputBufferSize && !drain())) {
            report(RtMidiError::WARNING,
                   "MidiOutAlsa::sendMessage: error sending MIDI message to port.");
            return;
        }
        buffer_.emplace_back(message, message + size);
        buffered_ += length;
        // The new event is last in line, so it goes out only after the older ones. A refusal here
        // gives no warning; the event waits for the next call.
        drain();
    }

private:
    // alsa-lib's default output buffer, and the bytes an event takes in it: the event record,
    // followed by a SysEx message's bytes.
    static constexpr std::size_t kOutputBufferSize = 16 * 1024;
    static constexpr std::size_t kEventRecordSize = 28;
    // A three-byte note counts as 28 bytes, a SysEx of 100 bytes as 128. Adding and removing an
    // event must both use this sum, or `buffered_` would drift from the contents.
    static std::size_t EventLength(std::uint8_t status, std::size_t size) {
        return kEventRecordSize + (status == 0xF0 ? size : 0);
    }

    // snd_seq_drain_output: the kernel takes the events in order up to the first one that a
    // subscriber refuses, which stays; false then.
    bool drain() {
        while (!buffer_.empty()) {
            // A refused event is delivered afresh at the next drain, to all its subscribers, so
            // one that took it the first time gets it again.
            if (!model_.deliver(own(), buffer_.front())) {
                return false;
            }
            buffered_ -= EventLength(buffer_.front().front(), buffer_.front().size());
            buffer_.pop_front();
        }
        return true;
    }

    std::deque<Bytes> buffer_;
    // The sum of `EventLength` over `buffer_`, and 0 when that is empty.
    std::size_t buffered_ = 0;
};

// The watcher's own client, with the kernel's answers about the others.
class AlsaSequencerModel::Watcher final : public rtmidi::AlsaWatcher {
public:
    // The watcher takes a client number too, but creates no port.
    Watcher(AlsaSequencerModel& model, const std::string& clientName)
        : model_(model), client_(model.newClient(clientName, true)) {}
    ~Watcher() override {
        std::erase_if(model_.clients_,
                      [&](const Client& client) { return client.number == client_; });
    }

    std::vector<int> clientsOfThisThread() override {
        std::vector<int> clients;
        for (const Client& client : model_.clients_) {
            // Its own client also belongs to this thread and has to be left out, so that only the
            // RtMidi objects' clients remain.
            if (client.ofThisThread && client.number != client_) {
                clients.push_back(client.number);
            }
        }
        return clients;
    }
    // The sender is matched by client alone, whichever of its ports is used, but the destination
    // by its full address. `receivesFrom` does the reverse.
    bool sendsTo(int client, Address destination) override {
        return std::any_of(model_.subscriptions_.begin(), model_.subscriptions_.end(),
                           [&](const Subscription& subscription) {
                               return subscription.sender.client == client &&
                                      subscription.destination == destination;
                           });
    }
    bool receivesFrom(int client, Address source) override {
        return std::any_of(model_.subscriptions_.begin(), model_.subscriptions_.end(),
                           [&](const Subscription& subscription) {
                               return subscription.sender == source &&
                                      subscription.destination.client == client;
                           });
    }

private:
    AlsaSequencerModel& model_;
    const int client_;
};

AlsaSequencerModel::AlsaSequencerModel() = default;
AlsaSequencerModel::~AlsaSequencerModel() = default;

int AlsaSequencerModel::addClient(const std::string& name, int number) {
    // Any number from 0 up is taken as given; a negative one, the default, asks for the next free
    // one.
    if (number < 0) {
        return newClient(name, false);
    }
    clients_.push_back({number, name});
    return number;
}

// Gives the lowest free number: with 128 and 130 taken, the result is 129. A number is free again
// once its client has been removed.
int AlsaSequencerModel::newClient(const std::string& name, bool ofThisThread) {
    int number = kFirstProgramClient;
    while (std::any_of(clients_.begin(), clients_.end(),
                       [&](const Client& client) { return client.number == number; })) {
        ++number;
    }
    clients_.push_back({number, name, ofThisThread});
    return number;
}

bool AlsaSequencerModel::ofThisThread(int client) const {
    return std::any_of(clients_.begin(), clients_.end(), [&](const Client& entry) {
        return entry.number == client && entry.ofThisThread;
    });
}

// The pair is directed, so A to B and B to A are two subscriptions. A duplicate is refused and the
// list left as it was, which keeps `deliver` from sending an event twice to one port.
bool AlsaSequencerModel::subscribe(Address sender, Address destination) {
    const bool exists = std::any_of(
        subscriptions_.begin(), subscriptions_.end(), [&](const Subscription& subscription) {
            return subscription.sender == sender && subscription.destination == destination;
        });
    if (exists) {
        return false;
    }
    subscriptions_.push_back({sender, destination});
    return true;
}

void AlsaSequencerModel::connect(Address sender, Address destination) {
    // The result is dropped: connecting two ports that are connected already changes nothing.
    subscribe(sender, destination);
}

void AlsaSequencerModel::disconnectAll(Address port) {
    std::erase_if(subscriptions_, [&](const Subscription& subscription) {
        return subscription.sender == port || subscription.destination == port;
    });
}

AlsaSequencerModel::Address AlsaSequencerModel::addPort(int client, const std::string& name,
                                                        bool readable, bool writable) {
    int number = 0;
    // Numbers count from 0 within each client, and gaps are filled: with ports 0 and 2 present,
    // the new one is 1.
    while (find({client, number}) != nullptr) {
        ++number;
    }
    ports_.push_back({{client, number}, name, readable, writable});
    // Only the program's own ports are recorded, and the names stay after the ports are removed.
    if (ofThisThread(client)) {
        programPortNames_.push_back(name);
    }
    return {client, number};
}

void AlsaSequencerModel::removePort(Address address) {
    std::erase_if(subscriptions_, [&](const Subscription& subscription) {
        return subscription.sender == address || subscription.destination == address;
    });
    std::erase_if(ports_, [&](const Port& port) { return port.address == address; });
}

void AlsaSequencerModel::removeClient(int client) {
    // The addresses are gathered first because `removePort` erases from `ports_`, which would
    // invalidate a loop running over it.
    std::vector<Address> gone;
    for (const Port& port : ports_) {
        if (port.address.client == client) {
            gone.push_back(port.address);
        }
    }
    for (const Address& address : gone) {
        removePort(address);
    }
    std::erase_if(clients_, [&](const Client& entry) { return entry.number == client; });
}

// The pointer holds only until `ports_` next gains or loses an element, so it should be used at
// once and not kept.
AlsaSequencerModel::Port* AlsaSequencerModel::find(Address address) {
    const auto found = std::find_if(ports_.begin(), ports_.end(),
                                    [&](const Port& port) { return port.address == address; });
    return found == ports_.end() ? nullptr : &*found;
}

// RtMidi's portInfo: clients in the order of their numbers (client 0, the system, left out),
// each one's ports in the order of theirs, those with the capabilities asked for.
std::vector<const AlsaSequencerModel::Port*> AlsaSequencerModel::listed(bool sources) const {
    std::vector<const Port*> ports;
    for (const Port& port : ports_) {
        if (port.address.client != 0 && (sources ? port.readable : port.writable)) {
            ports.push_back(&port);
        }
    }
    // `ports_` is in order of creation, so the list needs sorting: 20:1 comes before 128:0 even if
    // it was added later. The indexes that `openPort` and `getPortName` take rest on this order.
    std::sort(ports.begin(), ports.end(), [](const Port* a, const Port* b) {
        return std::pair(a->address.client, a->address.port) <
               std::pair(b->address.client, b->address.port);
    });
    return ports;
}

std::string AlsaSequencerModel::nameOf(const Port& port) const {
    const auto client = std::find_if(clients_.begin(), clients_.end(), [&](const Client& entry) {
        return entry.number == port.address.client;
    });
    std::ostringstream name;
    // Client "Synth" with number 20 and its port "Keys" with number 0 give "Synth:Keys 20:0".
    name << (client == clients_.end() ? std::string{} : client->name) << ':' << port.name << ' '
         << port.address.client << ':' << port.address.port;
    return name.str();
}

std::vector<std::string> AlsaSequencerModel::listedNames(bool sources) const {
    std::vector<std::string> names;
    for (const Port* port : listed(sources)) {
        names.push_back(nameOf(*port));
    }
    return names;
}

std::optional<AlsaSequencerModel::Address> AlsaSequencerModel::programPort(bool output) const {
    for (const Port& port : ports_) {
        // The program's output sends from a port that others read, hence `readable` for an output.
        // With several matching ports, the one created first is returned.
        if (ofThisThread(port.address.client) && (output ? port.readable : port.writable)) {
            return port.address;
        }
    }
    return std::nullopt;
}

void AlsaSequencerModel::emit(Address from, const Bytes& message) {
    deliver(from, message);
}

bool AlsaSequencerModel::deliver(Address from, const Bytes& message) {
    // The destinations are copied out because `receive` runs the program's callback, which may
    // open or close ports and so change `subscriptions_` during the loop.
    std::vector<Address> destinations;
    for (const Subscription& subscription : subscriptions_) {
        if (subscription.sender == from) {
            destinations.push_back(subscription.destination);
        }
    }
    // As the kernel does: every subscriber that takes the event gets it, and a refusal is
    // reported once all have been tried. No subscriber at all is no error.
    bool taken = true;
    for (const Address& destination : destinations) {
        // Looked up anew for each destination, since an earlier callback may have removed the port
        // or moved the vector. A port that is not there is passed over and does not count as a
        // refusal.
        Port* port = find(destination);
        if (port == nullptr) {
            continue;
        }
        // The queue is checked before the receiver, so a full port neither calls its input object
        // nor records a delivery.
        if (port->queueFull) {
            taken = false;
        } else if (port->receiver != nullptr) {
            port->receiver->receive(message);
        } else {
            deliveries_.push_back({destination, message});
        }
    }
    return taken;
}

std::unique_ptr<rtmidi::MidiInObject> AlsaSequencerModel::makeInput(const std::string& clientName) {
    return std::make_unique<Input>(*this, clientName);
}

std::unique_ptr<rtmidi::MidiOutObject>
AlsaSequencerModel::makeOutput(const std::string& clientName) {
    return std::make_unique<Output>(*this, clientName);
}

std::unique_ptr<rtmidi::AlsaWatcher>
AlsaSequencerModel::makeWatcher(const std::string& clientName) {
    return std::make_unique<Watcher>(*this, clientName);
}

} // namespace quorvane::testing
