#pragma once

#include "link/Identity.h"
#include "link/MidiBackend.h"
#include "link/WireTime.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace quorvane {

inline constexpr std::size_t kPortTableEntries = 10;
inline constexpr std::size_t kPortNameMaxLength = 31;
inline constexpr std::size_t kReplyBufferSize = 1024;

struct MidiPortEntry {
    std::uint16_t ManufacturerId = 0;
    std::uint16_t ProductId = 0;
    std::string Name; // at most kPortNameMaxLength characters

    bool operator==(const MidiPortEntry&) const = default;
};

// The host's ports as the last enumeration found them: the service's counts (which may exceed
// the table) and up to ten entries per direction.
struct PortTable {
    std::uint32_t OutputCount = 0;
    std::uint32_t InputCount = 0;
    std::array<MidiPortEntry, kPortTableEntries> Outputs;
    std::array<MidiPortEntry, kPortTableEntries> Inputs;

    bool operator==(const PortTable&) const = default;
};

// Waits of an exchange. The defaults are the board's timing; tests keep them.
struct LinkTiming {
    std::chrono::milliseconds afterSend{10};
    std::chrono::milliseconds poll{1};
    std::chrono::milliseconds replyGrace{100};
    std::chrono::milliseconds identityWait{100};
    // Time one byte takes on the wire: no message has left, and no reply has arrived, sooner
    // than its bytes take. Zero for services without a cable (fuzzing, say).
    std::chrono::microseconds byteTime{kDinByteTime};
    // Bounds on waits that would otherwise be endless.
    std::chrono::milliseconds sendLimit{3000};
    std::chrono::milliseconds closeLimit{3000};
};

// The one link between the editor and the board: port listing and choice, the open port pair,
// the reply buffer for the board's SysEx answers, the captured identity, the blocking
// send-and-wait exchange and the channel-message senders.
// Whether the board's reply to a request can be byte for byte the request itself: an empty
// sequence's dump is its dump request, and the loader may answer a six-byte firmware message
// with a copy of it.
enum class RequestEcho { NeverTheReply, MayBeTheReply };

class MidiLink {
public:
    using Timing = LinkTiming;

    // The channel messages go out on `midiChannel` (1..16) as it reads at each send: the editor
    // changes it in place. It must outlive the link, so a temporary is refused.
    MidiLink(MidiBackend& backend, const std::uint8_t& midiChannel, Timing timing = {});
    MidiLink(MidiBackend& backend, const std::uint8_t&& midiChannel, Timing timing = {}) = delete;
    ~MidiLink();
    MidiLink(const MidiLink&) = delete;
    MidiLink& operator=(const MidiLink&) = delete;

    // Fills the port table and resets both selections to -1. Returns 0 when the link is open
    // (nothing changes) or when either direction has no ports; non-zero otherwise.
    int EnumerateMidiPorts();
    bool IsMidiOpen() const { return open_; }
    const Timing& timing() const { return timing_; }
    // 0 opened; -1 a port refused to open. Nothing stays open on failure.
    int OpenMidi();
    // After OpenMidi failed: why, in words for the user, where the service told (see
    // MidiBackend::openProblem); empty otherwise.
    const std::string& OpenProblem() const { return openProblem_; }
    void CloseMidi();

    // Sends one complete SysEx message and waits for the board's reply in the reply buffer.
    // 0 a reply has arrived; 1 nothing was sent or no reply arrived. `longestReply` is the
    // length of the longest reply the request can draw; the grace period grows by its wire time.
    // The request itself coming back (a through port, a loopback cable, an interface's
    // soft-thru) is no reply: the wait goes on for one. Where the board's reply can be byte for
    // byte the request (`RequestEcho::MayBeTheReply`) and the ports have echoed a request since
    // they opened, the first copy is the echo and a second one the reply; on ports not known to
    // echo, a copy is the reply unless another message follows it within the wait.
    int SysExTransaction(std::span<const std::uint8_t> message, std::size_t longestReply = 0,
                         RequestEcho echo = RequestEcho::NeverTheReply);

    // Second chances for the exchanges that may be repeated without harm: those that read, or
    // write a value the board simply stores. Such an exchange whose request left but whose
    // window passed without a reply is made again, up to `times` more times; `onRepeat` is told
    // before each new try (2 for the second). None by default: the editor makes each exchange
    // once.
    struct Repeats {
        int times = 0;
        std::function<void(int attempt)> onRepeat;
    };
    void SetRepeats(Repeats repeats) { repeats_ = std::move(repeats); }
    const Repeats& repeats() const { return repeats_; }
    // SysExTransaction for such an exchange, made again within the repeats. Firmware data and
    // the board's commands never come here.
    int RepeatableTransaction(std::span<const std::uint8_t> message, std::size_t longestReply = 0,
                              RequestEcho echo = RequestEcho::NeverTheReply);
    // Whether the message of the last SendSysExAndWait was accepted and has left.
    bool RequestLeft() const { return requestLeft_; }
    // Arms the reply buffer afresh, dropping a reply that came after its exchange gave up: an
    // identity request made again must not take it, as its capture was cleared.
    void RearmReplyBuffer() { ArmReplyBuffer(); }
    // After a repeated exchange has had its reply: that reply may be the late one of an earlier
    // try, and the later try's own may still be on its way. It is waited for during `window`
    // and dropped, so that the next exchange cannot take it for its own; the reply buffer keeps
    // the reply that came first.
    void DropStrayReply(std::chrono::microseconds window);

    // Channel messages on the link's MIDI channel: 0 sent, 1 refused.
    std::uint8_t SendControlChange(std::uint8_t controller, std::uint8_t value);
    std::uint8_t SendPitchBend(std::int16_t value);
    std::uint8_t SendNoteOn(std::uint8_t note, std::uint8_t velocity);

    // The longest message that reaches the open output port whole (see MidiBackend).
    std::size_t LongestWholeMessage() { return backend_.longestWholeMessage(); }

    // The reply buffer: byte 0 is the reply's F0. Read it only after an exchange reported 0.
    std::span<const std::uint8_t, kReplyBufferSize> ReplyBuffer() const { return buffer_; }
    // Identity text of the board up to its first NUL (empty when none was captured) and the
    // firmware version derived from its characters (0x140 for 1.40).
    std::string DeviceIdentity() const;
    std::uint16_t FirmwareVersion() const;

    // Building blocks of the identity request, which goes out directly on the armed buffer
    // that OpenMidi left: forget the last identity and mark the buffer's start as empty...
    void ClearIdentityCapture();
    // ...send one SysEx message, wait `settle`, then until it has left; false when refused or
    // when it never left. From then on that message arriving is never taken for the reply...
    bool SendSysExAndWait(std::span<const std::uint8_t> message, std::chrono::milliseconds settle,
                          RequestEcho echo = RequestEcho::NeverTheReply);
    // ...and look once whether a reply has come back.
    bool ReplyReturned() const;

    PortTable MidiPortTable;
    std::int32_t SelectedOutputPort = -1;
    std::int32_t SelectedInputPort = -1;

private:
    enum class BufferState : int { Idle, Armed, Filling, Returned };

    void ArmReplyBuffer();
    // Takes the buffer back to Idle and returns the state it was in.
    BufferState DisarmReplyBuffer();
    void RememberRequest(std::span<const std::uint8_t> message, RequestEcho echo);
    // Whether a message that is byte for byte the request is its echo rather than the reply.
    bool IsEcho(std::span<const std::uint8_t> message);
    // At the end of the wait: a copy of the request held back in case a reply followed it is
    // taken as the reply. True when a reply is in the buffer.
    bool TakeHeldCopy();
    void MidiInCallback(std::span<const std::uint8_t> message);
    bool WaitForReply(std::chrono::microseconds grace) const;
    std::chrono::microseconds WireTime(std::size_t bytes) const;
    void NoteSent(std::chrono::steady_clock::time_point start, std::size_t bytes);
    void WaitForOutputToLeave();
    std::uint8_t SendChannelMessage(std::uint8_t statusBase, std::uint8_t data1,
                                    std::uint8_t data2);

    MidiBackend& backend_;
    const std::uint8_t& midiChannel_;
    const Timing timing_;
    Repeats repeats_;
    bool open_ = false;
    std::string openProblem_;
    bool requestLeft_ = false;
    // When the last message accepted by the service will have left the wire, at the earliest.
    std::chrono::steady_clock::time_point wireFreeAt_{};

    // Owned by whoever holds it through the state: the caller's thread in Idle and Returned,
    // the input callback in Filling. Transitions are release/acquire so the bytes and the
    // identity written in Filling are visible once the state reads Returned.
    std::atomic<BufferState> state_{BufferState::Idle};
    std::array<std::uint8_t, kReplyBufferSize> buffer_{};
    // The SysEx message sent last, owned like the buffer: the callback compares each message
    // with it in Filling, so that an echo of the request is passed over.
    std::vector<std::uint8_t> request_;
    // Owned like the buffer as well: how a copy of the request counts in this exchange, whether
    // one was passed over or held back in it, and whether the ports have echoed a request since
    // they opened.
    RequestEcho requestEcho_ = RequestEcho::NeverTheReply;
    bool echoPassedOver_ = false;
    bool copyHeld_ = false;
    bool portsEcho_ = false;

    mutable std::mutex identityMutex_;
    std::string identity_;
    std::uint16_t firmwareVersion_ = 0;
};

} // namespace quorvane
