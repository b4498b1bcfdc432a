#include "link/MidiLink.h"

#include "link/SysEx.h"

#include <algorithm>
#include <thread>

namespace quorvane {

namespace {

using Clock = std::chrono::steady_clock;

void FillEntries(const PortListing& listing, std::uint32_t& count,
                 std::array<MidiPortEntry, kPortTableEntries>& entries) {
    entries.fill({});
    count = static_cast<std::uint32_t>(listing.count);
    const std::size_t filled = std::min({listing.count, listing.names.size(), kPortTableEntries});
    for (std::size_t i = 0; i < filled; ++i) {
        entries[i].Name = listing.names[i].substr(0, kPortNameMaxLength);
    }
}

// The direction's part of the enumeration result: -1 without ports, else the entries filled.
int DirectionResult(const PortListing& listing) {
    if (listing.count == 0) {
        return -1;
    }
    return static_cast<int>(std::min({listing.count, listing.names.size(), kPortTableEntries}));
}

} // namespace

MidiLink::MidiLink(MidiBackend& backend, const std::uint8_t& midiChannel, Timing timing)
    : backend_(backend), midiChannel_(midiChannel), timing_(timing) {}

MidiLink::~MidiLink() {
    CloseMidi();
}

int MidiLink::EnumerateMidiPorts() {
    if (open_) {
        return 0;
    }
    const PortListing outputs = backend_.listOutputPorts();
    const PortListing inputs = backend_.listInputPorts();
    FillEntries(outputs, MidiPortTable.OutputCount, MidiPortTable.Outputs);
    FillEntries(inputs, MidiPortTable.InputCount, MidiPortTable.Inputs);
    SelectedInputPort = -1;
    SelectedOutputPort = -1;

    const int outputResult = DirectionResult(outputs);
    const int inputResult = DirectionResult(inputs);
    if (outputResult == -1 || inputResult == -1) {
        return 0;
    }
    return outputResult | inputResult;
}

int MidiLink::OpenMidi() {
    openProblem_.clear();
    if (SelectedOutputPort < 0 || SelectedInputPort < 0) {
        return -1;
    }
    if (!backend_.openOutput(static_cast<std::size_t>(SelectedOutputPort))) {
        openProblem_ = backend_.openProblem();
        return -1;
    }
    // The buffer is armed before input flows so that nothing arriving at once is missed; new
    // ports have echoed nothing yet.
    DisarmReplyBuffer();
    portsEcho_ = false;
    ArmReplyBuffer();
    const bool inputOpened = backend_.openInput(
        static_cast<std::size_t>(SelectedInputPort),
        [this](std::span<const std::uint8_t> message) { MidiInCallback(message); });
    if (!inputOpened) {
        openProblem_ = backend_.openProblem();
        DisarmReplyBuffer();
        backend_.closeOutput();
        return -1;
    }
    open_ = true;
    return 0;
}

void MidiLink::CloseMidi() {
    // Both ports are open exactly while the link is: the output is closed first, once what was
    // sent on it has left.
    if (open_) {
        WaitForOutputToLeave();
        backend_.closeOutput();
        // A port that keeps refusing is given up after the limit rather than hanging the caller.
        const auto giveUpAt = Clock::now() + timing_.closeLimit;
        while (!backend_.closeInput() && Clock::now() < giveUpAt) {
            std::this_thread::sleep_for(timing_.poll);
        }
    }
    DisarmReplyBuffer();
    open_ = false;
}

void MidiLink::WaitForOutputToLeave() {
    // A service may still hold the last message when the port closes, and lose it then; the
    // cable takes the message's wire time besides. Bounded, so that a stalled service cannot
    // keep the port open.
    const auto giveUpAt = Clock::now() + timing_.closeLimit;
    while ((Clock::now() < wireFreeAt_ || backend_.isOutputQueued()) && Clock::now() < giveUpAt) {
        std::this_thread::sleep_for(timing_.poll);
    }
}

void MidiLink::NoteSent(Clock::time_point start, std::size_t bytes) {
    // A message follows the one before it on the wire.
    wireFreeAt_ = std::max(start, wireFreeAt_) + WireTime(bytes);
}

int MidiLink::SysExTransaction(std::span<const std::uint8_t> message, std::size_t longestReply,
                               RequestEcho echo) {
    if (message.empty()) {
        return 1;
    }
    ArmReplyBuffer();
    if (!SendSysExAndWait(message, timing_.afterSend, echo)) {
        return 1;
    }
    if (ReplyReturned()) {
        return 0;
    }
    const auto grace = std::chrono::duration_cast<std::chrono::microseconds>(timing_.replyGrace) +
                       WireTime(longestReply);
    // A copy of the request that no other message followed is the board's reply after all.
    return WaitForReply(grace) || TakeHeldCopy() ? 0 : 1;
}

int MidiLink::RepeatableTransaction(std::span<const std::uint8_t> message, std::size_t longestReply,
                                    RequestEcho echo) {
    for (int attempt = 1;; ++attempt) {
        requestLeft_ = false;
        if (SysExTransaction(message, longestReply, echo) == 0) {
            if (attempt > 1) {
                DropStrayReply(
                    std::chrono::duration_cast<std::chrono::microseconds>(timing_.replyGrace) +
                    WireTime(longestReply));
            }
            return 0;
        }
        // A request that was refused or never left would fare no better a second time.
        if (!requestLeft_ || attempt > repeats_.times) {
            return 1;
        }
        if (repeats_.onRepeat) {
            repeats_.onRepeat(attempt + 1);
        }
    }
}

void MidiLink::DropStrayReply(std::chrono::microseconds window) {
    // Only this thread changes the state away from Armed, so the buffer is the caller's again
    // once disarmed; the kept reply is put back as returned.
    const std::array<std::uint8_t, kReplyBufferSize> kept = buffer_;
    ArmReplyBuffer();
    WaitForReply(window);
    DisarmReplyBuffer();
    buffer_ = kept;
    state_.store(BufferState::Returned, std::memory_order_release);
}

bool MidiLink::SendSysExAndWait(std::span<const std::uint8_t> message,
                                std::chrono::milliseconds settle, RequestEcho echo) {
    requestLeft_ = false;
    RememberRequest(message, echo);
    const auto sendStart = Clock::now();
    if (!backend_.sendSysEx(message)) {
        std::this_thread::sleep_for(timing_.poll);
        return false;
    }
    NoteSent(sendStart, message.size());
    std::this_thread::sleep_for(settle);
    // A message cannot leave a DIN port faster than its wire time, whatever the service says.
    const auto leftNoEarlierThan = sendStart + WireTime(message.size());
    const auto giveUpAt = leftNoEarlierThan + timing_.sendLimit;
    while (backend_.isSending() || Clock::now() < leftNoEarlierThan) {
        if (Clock::now() >= giveUpAt) {
            return false;
        }
        const auto now = Clock::now();
        const auto nextPoll = now + timing_.poll;
        std::this_thread::sleep_until(
            now < leftNoEarlierThan ? std::min(nextPoll, leftNoEarlierThan) : nextPoll);
    }
    requestLeft_ = true;
    return true;
}

std::chrono::microseconds MidiLink::WireTime(std::size_t bytes) const {
    return timing_.byteTime * static_cast<long long>(bytes);
}

bool MidiLink::ReplyReturned() const {
    return state_.load(std::memory_order_acquire) == BufferState::Returned;
}

bool MidiLink::WaitForReply(std::chrono::microseconds grace) const {
    // Looks every poll step instead of sleeping the whole grace period: the outcome is the same,
    // it only arrives sooner.
    const auto deadline = Clock::now() + grace;
    while (Clock::now() < deadline) {
        std::this_thread::sleep_for(
            std::min<Clock::duration>(timing_.poll, deadline - Clock::now()));
        if (ReplyReturned()) {
            return true;
        }
    }
    return ReplyReturned();
}

void MidiLink::ArmReplyBuffer() {
    DisarmReplyBuffer();
    buffer_.fill(0);
    // An armed buffer waits for the reply to a request not sent yet.
    request_.clear();
    state_.store(BufferState::Armed, std::memory_order_release);
}

MidiLink::BufferState MidiLink::DisarmReplyBuffer() {
    // Takes the buffer back from the input callback, waiting out a capture in progress (a copy
    // of at most 1024 bytes).
    BufferState current = state_.load(std::memory_order_acquire);
    for (;;) {
        if (current == BufferState::Filling) {
            std::this_thread::yield();
            current = state_.load(std::memory_order_acquire);
        } else if (state_.compare_exchange_weak(current, BufferState::Idle,
                                                std::memory_order_acq_rel,
                                                std::memory_order_acquire)) {
            return current;
        }
    }
}

void MidiLink::RememberRequest(std::span<const std::uint8_t> message, RequestEcho echo) {
    // The identity request goes out on the buffer that OpenMidi armed, so the buffer is taken
    // back for the copy and handed over again as it was. A message arriving meanwhile is passed
    // over: it came before the request and cannot answer it.
    const BufferState previous = DisarmReplyBuffer();
    request_.assign(message.begin(), message.end());
    requestEcho_ = echo;
    echoPassedOver_ = false;
    copyHeld_ = false;
    state_.store(previous, std::memory_order_release);
}

bool MidiLink::IsEcho(std::span<const std::uint8_t> message) {
    if (!std::ranges::equal(message, request_)) {
        return false;
    }
    if (requestEcho_ == RequestEcho::NeverTheReply) {
        portsEcho_ = true;
        return true;
    }
    // After one copy has been passed over, the next is the board's.
    if (echoPassedOver_ || copyHeld_) {
        return false;
    }
    if (portsEcho_) {
        echoPassedOver_ = true;
    } else {
        // Ports not known to echo: the board's reply, or an echo that a reply may still follow.
        copyHeld_ = true;
    }
    return true;
}

bool MidiLink::TakeHeldCopy() {
    const BufferState previous = DisarmReplyBuffer();
    if (previous == BufferState::Returned || !copyHeld_) {
        state_.store(previous, std::memory_order_release);
        return previous == BufferState::Returned;
    }
    std::copy(request_.begin(), request_.end(), buffer_.begin());
    state_.store(BufferState::Returned, std::memory_order_release);
    return true;
}

void MidiLink::ClearIdentityCapture() {
    {
        const std::lock_guard lock(identityMutex_);
        identity_.clear();
        firmwareVersion_ = 0;
    }
    // While the buffer is armed its bytes belong to the input callback, and it is still zeroed;
    // otherwise only this thread can change the state, so the write cannot race.
    const BufferState current = state_.load(std::memory_order_acquire);
    if (current == BufferState::Idle || current == BufferState::Returned) {
        buffer_[0] = 0;
    }
}

void MidiLink::MidiInCallback(std::span<const std::uint8_t> message) {
    // Only a complete SysEx message is captured, and only into an armed buffer: once the
    // buffer has come back, nothing else is taken until it is armed again.
    if (!IsCompleteSysEx(message)) {
        return;
    }
    BufferState expected = BufferState::Armed;
    if (!state_.compare_exchange_strong(expected, BufferState::Filling,
                                        std::memory_order_acquire)) {
        return;
    }
    if (IsEcho(message)) {
        // The request itself, come back through a through port or a merge: the buffer stays
        // armed for the reply that may still follow.
        state_.store(BufferState::Armed, std::memory_order_release);
        return;
    }
    const std::size_t kept = std::min(message.size(), kReplyBufferSize);
    std::copy_n(message.begin(), kept, buffer_.begin());

    // The whole buffer is judged, as the zeroed bytes after a short message are part of it.
    if (std::optional<BoardIdentity> identity = IdentityFromReply(buffer_)) {
        const std::lock_guard lock(identityMutex_);
        identity_ = std::move(identity->text);
        firmwareVersion_ = identity->firmwareVersion;
    }
    state_.store(BufferState::Returned, std::memory_order_release);
}

std::string MidiLink::DeviceIdentity() const {
    const std::lock_guard lock(identityMutex_);
    return identity_;
}

std::uint16_t MidiLink::FirmwareVersion() const {
    const std::lock_guard lock(identityMutex_);
    return firmwareVersion_;
}

std::uint8_t MidiLink::SendChannelMessage(std::uint8_t statusBase, std::uint8_t data1,
                                          std::uint8_t data2) {
    const auto status = static_cast<std::uint8_t>(statusBase + midiChannel_ - 1);
    const std::array<std::uint8_t, 3> message{status, data1, data2};
    const auto sendStart = Clock::now();
    if (!backend_.sendShortMessage(message)) {
        return 1;
    }
    NoteSent(sendStart, message.size());
    return 0;
}

std::uint8_t MidiLink::SendControlChange(std::uint8_t controller, std::uint8_t value) {
    return SendChannelMessage(0xB0, controller, value);
}

std::uint8_t MidiLink::SendPitchBend(std::int16_t value) {
    return SendChannelMessage(0xE0, static_cast<std::uint8_t>(value & 0x7F),
                              static_cast<std::uint8_t>((value & 0x3F80) >> 7));
}

std::uint8_t MidiLink::SendNoteOn(std::uint8_t note, std::uint8_t velocity) {
    return SendChannelMessage(0x90, note, velocity);
}

} // namespace quorvane
