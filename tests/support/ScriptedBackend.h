#pragma once

#include "link/MidiBackend.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvane::testing {

// A MIDI service whose answers the test writes in advance: each SysEx message sent draws the
// next scripted answer, delivered on a thread of its own after the given delay, as a real
// service delivers input. Ports, refusals and a send that never finishes can be set up.
class ScriptedBackend final : public MidiBackend {
public:
    using Clock = std::chrono::steady_clock;
    using Bytes = std::vector<std::uint8_t>;

    struct Delivery {
        Bytes message;
        std::chrono::milliseconds after{2};
    };

    ScriptedBackend();
    ~ScriptedBackend() override;

    // The messages delivered in answer to the next SysEx message sent (none: silence).
    void scriptAnswer(std::vector<Delivery> deliveries);
    // Delivers a message now, unasked.
    void deliverNow(Bytes message);

    PortListing outputs{1, {"Scripted Out"}};
    PortListing inputs{1, {"Scripted In"}};
    bool refuseOpenOutput = false;
    bool refuseOpenInput = false;
    bool refuseSend = false;
    bool sendsForever = false;  // isSending never turns false
    int closeInputRefusals = 0; // close attempts that fail before one succeeds
    int queuedAnswers = 0;      // isOutputQueued answers true this many times before false

    std::vector<Bytes> sentSysEx() const;
    std::vector<Bytes> sentShort() const;
    bool outputIsOpen() const;
    // Whether the output was closed while isOutputQueued still answered true.
    bool closedWithOutputQueued() const;
    bool inputIsOpen() const;

    PortListing listOutputPorts() override { return outputs; }
    PortListing listInputPorts() override { return inputs; }
    bool openOutput(std::size_t port) override;
    bool openInput(std::size_t port, InputHandler handler) override;
    void closeOutput() override;
    bool closeInput() override;
    bool sendSysEx(std::span<const std::uint8_t> message) override;
    bool isSending() override { return sendsForever; }
    bool sendShortMessage(std::span<const std::uint8_t> message) override;
    bool isOutputQueued() override;

private:
    struct Scheduled {
        Clock::time_point at;
        Bytes message;
    };
    void run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::vector<Delivery>> script_;
    std::vector<Scheduled> pending_;
    std::vector<Bytes> sentSysEx_;
    std::vector<Bytes> sentShort_;
    InputHandler handler_;
    bool outputOpen_ = false;
    bool closedWithOutputQueued_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace quorvane::testing
