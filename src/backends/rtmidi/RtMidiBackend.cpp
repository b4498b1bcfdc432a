#include "RtMidiBackend.h"

#include "PortNames.h"
#include "link/MidiLink.h"
#include "link/SysEx.h"

#include <algorithm>
#include <thread>

namespace quorvane {

namespace {

using Clock = std::chrono::steady_clock;

// Names of the backend's own ports within its clients.
constexpr const char* kOutputPortName = "out";
constexpr const char* kInputPortName = "in";

// How long closing the input waits for a callback in progress before asking to be retried.
constexpr std::chrono::milliseconds kCallbackDrainWait{50};

// How long a new connection may take to carry messages once it shows, whatever the cycles. On
// PipeWire it did in 2 to 4 ms from its creation on an idle machine; the wait leaves a wide
// margin for a busy one.
constexpr std::chrono::milliseconds kConnectionSetUp{30};

// PipeWire's libjack keeps the objects of removed clients, ports and connections, of the whole
// graph, in each client, and once a client holds more than 128 it clears the oldest, which a
// listing in progress in that client may still be reading: the program crashed in
// `jack_get_ports` after about a hundred opens and closes, and a busy desktop (a browser's
// streams coming and going) gets there by itself. The watcher counts the removals it is told
// of, and the clients are replaced well before 128: the server does not report every removal
// (a client's node whose name another node still has, a connection that was never complete),
// and a client may count its own ports' twice.
constexpr std::uint64_t kJackRemovalsPerService = 64;

// Waits until no input callback is running; false when one is still running after `limit`.
bool WaitForCallbacks(const std::atomic<int>& running, std::chrono::milliseconds limit) {
    const auto giveUpAt = Clock::now() + limit;
    while (running.load() != 0) {
        if (Clock::now() >= giveUpAt) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

} // namespace

// The service is connected at the first listing, not here: on JACK every client maps the
// server's shared memory, which a program that never talks MIDI should not carry.
RtMidiBackend::RtMidiBackend(std::string clientName, rtmidi::MidiApiChoice api)
    : RtMidiBackend(std::move(clientName), [api](const rtmidi::ClientNames& names) {
          return rtmidi::OpenMidiService(names, api);
      }) {}

RtMidiBackend::RtMidiBackend(std::string clientName, ServiceOpener open)
    : clientName_(std::move(clientName)), open_(std::move(open)) {
    assembler_.reserve();
}

RtMidiBackend::~RtMidiBackend() {
    accepting_.store(false);
    closePort(Input);
    closePort(Output);
    // The service's input thread ends with the objects; a callback still running finishes
    // first because it never waits for anything.
    WaitForCallbacks(callbacksRunning_, std::chrono::milliseconds{1000});
    if (serverStalled()) {
        abandonService();
    }
    if (service_) {
        rtmidi::CloseMidiService(*service_);
    }
}

void RtMidiBackend::connectService() {
    service_ = open_({requestedClient(Input), requestedClient(Output), clientName_ + " Watch",
                      clientName_ + " Cycles"});
    // New objects are new clients: on JACK they are learnt afresh, the ALSA service knows them.
    for (Side& side : sides_) {
        side.client.clear();
    }
    if (!service_) {
        return;
    }
    if (service_->alsaWatcher) {
        sides_[Input].client = std::to_string(service_->alsaInputClient);
        sides_[Output].client = std::to_string(service_->alsaOutputClient);
    }
    // Set before any port opens, so that nothing arrives unseen: SysEx is wanted, clock and
    // active sensing are not.
    service_->input->ignoreTypes(false, true, true);
    service_->input->setCallback(&RtMidiBackend::OnInput, this);
}

void RtMidiBackend::reconnectIfNeeded() {
    const bool worn = service_ && service_->alive() && service_->onJack() &&
                      service_->watcher->removals() >= kJackRemovalsPerService;
    if ((service_ && service_->alive() && !worn) || closingElsewhere_->load() != 0) {
        // A frozen server answers no connection either, until it runs again.
        return;
    }
    if (sides_[Output].open || sides_[Input].open) {
        // RtMidi's objects of a dead JACK server are replaced only once none of their ports is
        // held; until then the link gets failures and an empty listing. Worn clients are
        // replaced at once, and the ports opened again to where they were.
        if (worn) {
            reopenOnFreshClients();
        }
        return;
    }
    replaceService();
}

void RtMidiBackend::replaceService() {
    if (service_) {
        rtmidi::CloseMidiService(*service_);
        service_.reset();
    }
    connectService();
}

void RtMidiBackend::reopenOnFreshClients() {
    const std::string output = sides_[Output].open ? sides_[Output].target : std::string{};
    const std::string input = sides_[Input].open ? sides_[Input].target : std::string{};
    closePort(Output);
    accepting_.store(false);
    closePort(Input);
    if (!WaitForCallbacks(callbacksRunning_, kCallbackDrainWait)) {
        return;
    }
    replaceService();
    if (!output.empty()) {
        openTarget(Output, output);
    }
    if (!input.empty()) {
        assembler_.reset();
        accepting_.store(true);
        if (!openTarget(Input, input)) {
            accepting_.store(false);
        }
    }
}

bool RtMidiBackend::serviceUsable() const {
    return service_ && service_->alive();
}

bool RtMidiBackend::serverStalled() const {
    return service_ && service_->watcher && service_->watcher->stalled(stallLimit());
}

void RtMidiBackend::abandonService() {
    // Every request to a frozen server waits until it runs again, the disconnections and the
    // closing of ports and clients included. The service is closed on a thread of its own,
    // whenever the server lets it, and the backend goes on without it: the ports count as
    // closed, and nothing connects afresh until that thread is done. The input callback goes
    // first; no process cycle runs that could be calling it.
    accepting_.store(false);
    try {
        service_->input->cancelCallback();
    } catch (const RtMidiError&) {
        // Reported through the error callback; there was no callback to cancel.
    }
    WaitForCallbacks(callbacksRunning_, kCallbackDrainWait);
    for (Side& side : sides_) {
        side = Side{};
    }
    closingElsewhere_->fetch_add(1);
    std::thread([service = std::move(*service_), pending = closingElsewhere_]() mutable {
        service.cycleRequest.reset();
        // The objects close their ports and clients as they go; not through ClosePort, whose
        // silencing of stderr would swallow the program's own messages meanwhile.
        service.output.reset();
        service.input.reset();
        service.watcher.reset();
        pending->fetch_sub(1);
    }).detach();
    service_.reset();
}

std::string RtMidiBackend::requestedClient(Direction direction) const {
    return clientName_ + (direction == Output ? " Out" : " In");
}

rtmidi::MidiObject& RtMidiBackend::object(Direction direction) {
    if (direction == Output) {
        return *service_->output;
    }
    return *service_->input;
}

std::string RtMidiBackend::apiName() const {
    return service_ ? rtmidi::ApiName(service_->api) : std::string{};
}

std::chrono::milliseconds RtMidiBackend::stallLimit() const {
    // Generous against a busy server, short enough that a frozen one is noticed quickly.
    const auto periods = std::chrono::duration_cast<std::chrono::milliseconds>(
        20 * (service_ && service_->watcher ? service_->watcher->period()
                                            : std::chrono::microseconds{0}));
    return std::max(std::chrono::milliseconds{500}, periods);
}

PortListing RtMidiBackend::listOutputPorts() {
    return list(Output);
}

PortListing RtMidiBackend::listInputPorts() {
    return list(Input);
}

PortListing RtMidiBackend::list(Direction direction) {
    reconnectIfNeeded();
    Side& side = sides_[direction];
    side.visible.clear();
    if (!serviceUsable()) {
        return {};
    }
    // The output object lists where messages can go, which includes our own input port, and
    // the input object lists sources, which include our own output port.
    const PortListing all = rtmidi::ListPorts(object(direction));
    std::size_t ownSeen = 0;
    for (const std::string& name : all.names) {
        if (isOwn(name)) {
            ++ownSeen;
        } else {
            side.visible.push_back(name);
        }
    }
    PortListing visible;
    visible.count = all.count - ownSeen;
    std::vector<std::string> shown;
    for (const std::string& name : side.visible) {
        shown.push_back(rtmidi::ShownPortName(service_->api, name));
    }
    visible.names = rtmidi::ShortPortNames(shown, kPortNameMaxLength);
    return visible;
}

bool RtMidiBackend::isOwn(const std::string& listedName) const {
    const std::string client = rtmidi::ClientOfPort(service_->api, listedName);
    return !client.empty() && std::any_of(sides_.begin(), sides_.end(),
                                          [&](const Side& side) { return side.client == client; });
}

bool RtMidiBackend::openOutput(std::size_t port) {
    openProblem_.clear();
    closePort(Output);
    return open(Output, port);
}

bool RtMidiBackend::openInput(std::size_t port, InputHandler handler) {
    openProblem_.clear();
    if (!handler) {
        return false;
    }
    accepting_.store(false);
    closePort(Input);
    if (!WaitForCallbacks(callbacksRunning_, kCallbackDrainWait)) {
        return false;
    }
    // Ready before the port opens: the first message may come at once.
    handler_ = std::move(handler);
    assembler_.reset();
    accepting_.store(true);
    if (open(Input, port)) {
        return true;
    }
    accepting_.store(false);
    WaitForCallbacks(callbacksRunning_, kCallbackDrainWait);
    return false;
}

bool RtMidiBackend::open(Direction direction, std::size_t port) {
    if (!serviceUsable()) {
        return false;
    }
    Side& side = sides_[direction];
    if (port >= side.visible.size()) {
        list(direction);
        if (port >= side.visible.size() || !serviceUsable()) {
            return false;
        }
    }
    return openTarget(direction, side.visible[port]);
}

bool RtMidiBackend::openTarget(Direction direction, const std::string& target) {
    Side& side = sides_[direction];
    rtmidi::MidiObject& self = object(direction);
    renewCycleRequest();
    const std::string portName = direction == Output ? kOutputPortName : kInputPortName;

    // RtMidi numbers the ports afresh at every call: find the listed port by its name.
    const PortListing current = rtmidi::ListPorts(self);
    const auto found = std::find(current.names.begin(), current.names.end(), target);
    if (found == current.names.end()) {
        openProblem_ = "The MIDI port \"" + rtmidi::ShownPortName(service_->api, target) +
                       "\" is no longer there: choose the ports again.";
        return false;
    }
    const auto number = static_cast<unsigned>(found - current.names.begin());

    // On JACK the object's client shows with the port that the opening registers: in the other
    // direction's listing, as a new port of that name.
    rtmidi::MidiObject& other = object(direction == Output ? Input : Output);
    const bool learnsJackClient = service_->onJack() && side.client.empty();
    const PortListing before = learnsJackClient ? rtmidi::ListPorts(other) : PortListing{};
    const unsigned failuresBefore = service_->errors->failures.load();
    try {
        self.openPort(number, portName);
    } catch (const RtMidiError&) {
        // Reported through the error callback as well.
    }
    side.open = true;
    const bool opened = service_->errors->failures.load() == failuresBefore && self.isPortOpen();
    if (!opened && !(service_->usesExistingConnection &&
                     service_->usesExistingConnection(*service_, direction == Input, target))) {
        closePort(direction);
        if (service_->explainOpenFailure) {
            openProblem_ = service_->explainOpenFailure(
                direction == Input, number, rtmidi::ShownPortName(service_->api, target));
        }
        return false;
    }
    side.target = target;
    if (learnsJackClient) {
        const std::string own = rtmidi::OwnNewPort(
            service_->api, rtmidi::WaitForNewPorts(other, before.names, stallLimit()),
            requestedClient(direction), portName);
        side.client = rtmidi::ClientOfPort(service_->api, own);
    }
    if (service_->onJack()) {
        // The port's name is needed to see its connection.
        side.ownPorts = {side.client + ":" + portName};
    }
    if ((service_->onJack() && side.client.empty()) || !carriesMessages(side)) {
        closePort(direction);
        return false;
    }
    if (direction == Output) {
        budget_.reset();
    }
    return true;
}

bool RtMidiBackend::carriesMessages(const Side& side) const {
    if (!service_->onJack()) {
        // ALSA, CoreMIDI and WinMM carry messages as soon as the port is open.
        return true;
    }
    // The connection that RtMidi requested shows up a little later, and the server puts it to
    // use later still: a message sent before that is lost. jackd does so at a cycle boundary,
    // so once it shows and a few cycles have completed after that, it is in use. PipeWire sets
    // it up through messages between the server and both clients, whatever the cycles do, which
    // takes some milliseconds more.
    const rtmidi::JackWatcher& watcher = *service_->watcher;
    const auto isConnected = [&] {
        return std::any_of(side.ownPorts.begin(), side.ownPorts.end(), [&](const std::string& own) {
            return watcher.connected(own, side.target);
        });
    };
    const auto giveUpAt = Clock::now() + stallLimit();
    while (!isConnected()) {
        if (!watcher.alive() || Clock::now() >= giveUpAt) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds{1});
    }
    const auto setUp = Clock::now() + kConnectionSetUp;
    const bool cycled =
        watcher.waitForCycle(watcher.cycles() + rtmidi::JackSendBudget::kDrainCycles, stallLimit());
    std::this_thread::sleep_until(setUp);
    return cycled && isConnected();
}

void RtMidiBackend::closePort(Direction direction) {
    Side& side = sides_[direction];
    if (!side.open) {
        return;
    }
    if (serverStalled()) {
        abandonService();
        return;
    }
    if (service_->onJack() && serviceUsable()) {
        disconnectBeforeClosing(side);
    }
    // On a dead JACK server RtMidi's output waits one second here for its process callback.
    rtmidi::ClosePort(object(direction), service_->api);
    side.open = false;
    side.target.clear();
    side.ownPorts.clear();
}

void RtMidiBackend::disconnectBeforeClosing(const Side& side) {
    // jackd frees a closed port's slot at once, while the graph of the cycle in progress may
    // still connect it, and a port that another client registers meanwhile can take the slot. A
    // client reading its input through that connection then follows it round in a circle until
    // its stack overflows: the program and the board simulator crashed together about once in a
    // few hundred closes. A port without connections is read by nobody when it goes.
    rtmidi::JackWatcher& watcher = *service_->watcher;
    for (const std::string& own : side.ownPorts) {
        watcher.disconnectAll(own);
    }
    const auto connected = [&] {
        return std::any_of(side.ownPorts.begin(), side.ownPorts.end(),
                           [&](const std::string& own) { return watcher.hasConnections(own); });
    };
    const auto giveUpAt = Clock::now() + stallLimit();
    while (connected() && watcher.alive() && Clock::now() < giveUpAt) {
        std::this_thread::sleep_for(std::chrono::milliseconds{1});
    }
    watcher.waitForCycle(watcher.cycles() + rtmidi::JackSendBudget::kDrainCycles, stallLimit());
}

void RtMidiBackend::closeOutput() {
    closePort(Output);
}

bool RtMidiBackend::closeInput() {
    accepting_.store(false);
    closePort(Input);
    if (callbacksRunning_.load() != 0) {
        return false;
    }
    handler_ = nullptr;
    return true;
}

bool RtMidiBackend::sendSysEx(std::span<const std::uint8_t> message) {
    if (!IsCompleteSysEx(message)) {
        return false;
    }
    return send(message);
}

bool RtMidiBackend::sendShortMessage(std::span<const std::uint8_t> message) {
    if (message.empty() || message.size() > 3 || message.front() < 0x80 ||
        message.front() == kSysExStart || message.front() == kSysExEnd) {
        return false;
    }
    return send(message);
}

bool RtMidiBackend::isOutputQueued() {
    return sides_[Output].open && serviceUsable() && service_->onJack() &&
           budget_.pending(*service_->watcher);
}

std::size_t RtMidiBackend::longestWholeMessage() {
    if (!sides_[Output].open || !serviceUsable() || !service_->onJack()) {
        return kAnyLength;
    }
    // The port that RtMidi connected the output to, named in full.
    return service_->watcher->longestWholeMessageTo(sides_[Output].target);
}

bool RtMidiBackend::outputReachesTarget() {
    if (service_->onJack()) {
        const rtmidi::JackWatcher& watcher = *service_->watcher;
        const auto& own = sides_[Output].ownPorts;
        return std::any_of(own.begin(), own.end(),
                           [&](const std::string& port) { return watcher.hasConnections(port); });
    }
    if (service_->outputReaches) {
        return service_->outputReaches(*service_, sides_[Output].target);
    }
    return true;
}

bool RtMidiBackend::send(std::span<const std::uint8_t> message) {
    // A device that went away takes its connection along: nothing would arrive.
    if (!sides_[Output].open || !serviceUsable() || serverStalled() || !outputReachesTarget()) {
        return false;
    }
    renewCycleRequest();
    return rtmidi::SendWithinBudget(*service_, budget_, message, stallLimit());
}

void RtMidiBackend::renewCycleRequest() {
    if (service_ && service_->cycleRequest) {
        service_->cycleRequest->renew();
    }
}

void RtMidiBackend::OnInput(double, std::vector<unsigned char>* message, void* self) {
    auto& backend = *static_cast<RtMidiBackend*>(self);
    // Counted before `accepting_` is read, so that closing the input, which clears the flag and
    // then reads the count, either sees this callback or is seen by it.
    backend.callbacksRunning_.fetch_add(1);
    if (message != nullptr && backend.accepting_.load()) {
        backend.assembler_.feed(
            std::span<const std::uint8_t>(message->data(), message->size()),
            [&](std::span<const std::uint8_t> whole) { backend.handler_(whole); });
    }
    backend.callbacksRunning_.fetch_sub(1);
}

} // namespace quorvane
