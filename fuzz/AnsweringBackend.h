#pragma once

#include "link/MidiBackend.h"
#include "link/MidiLink.h"

#include <functional>
#include <vector>

namespace quorvane::fuzz {

using Bytes = std::vector<std::uint8_t>;

// A MIDI service without a cable: every SysEx message sent is answered at once, from inside the
// send, with the messages that `answer` returns for it. One input and one output port.
class AnsweringBackend final : public MidiBackend {
public:
    using Answer = std::function<std::vector<Bytes>(std::span<const std::uint8_t> request)>;

    explicit AnsweringBackend(Answer answer) : answer_(std::move(answer)) {}

    const std::vector<Bytes>& sent() const { return sent_; }

    PortListing listOutputPorts() override { return {1, {"Fuzz Out"}}; }
    PortListing listInputPorts() override { return {1, {"Fuzz In"}}; }
    bool openOutput(std::size_t port) override { return port == 0; }
    bool openInput(std::size_t port, InputHandler handler) override;
    void closeOutput() override {}
    bool closeInput() override;
    bool sendSysEx(std::span<const std::uint8_t> message) override;
    bool isSending() override { return false; }
    bool sendShortMessage(std::span<const std::uint8_t>) override { return true; }
    bool isOutputQueued() override { return false; }

private:
    Answer answer_;
    InputHandler handler_;
    std::vector<Bytes> sent_;
};

// The link's waits all zero, so that an exchange costs no time.
LinkTiming NoWaits();

// Selects port 0 in both directions and opens the link; false when it does not open.
bool OpenFirstPorts(MidiLink& link);

} // namespace quorvane::fuzz
