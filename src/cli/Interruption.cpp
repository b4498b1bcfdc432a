/*
 * Turns a noted signal into an orderly stop by wrapping each backend that a factory opens, so that
 * its SysEx sends can be refused and counted. The wrappers share the flag and the counter of the
 * Interruption that made them and ask it about the signal before a send.
 */
#include "Interruption.h"

#include "link/ForwardingBackend.h"
#include "platform/Interrupts.h"

namespace quorvane::cli {

class Interruption::StoppingBackend final : public ForwardingBackend {
public:
    StoppingBackend(std::unique_ptr<MidiBackend> inner, Interruption& interruption)
        : ForwardingBackend(*inner), inner_(std::move(inner)), interruption_(interruption) {}

    bool sendSysEx(std::span<const std::uint8_t> message) override {
        if (interruption_.stopSending_ && interruption_.Requested()) {
            return false;
        }
        const bool sent = ForwardingBackend::sendSysEx(message);
        // A refused or failed send does not count.
        interruption_.sent_ += sent ? 1 : 0;
        return sent;
    }

private:
    std::unique_ptr<MidiBackend> inner_;
    Interruption& interruption_;
};

Interruption::Interruption() {
    platform::StartNotingInterrupts();
}

Interruption::~Interruption() {
    platform::StopNotingInterrupts();
}

bool Interruption::Requested() const {
    return platform::InterruptExitStatus() != 0;
}

int Interruption::ExitStatus() const {
    return platform::InterruptExitStatus();
}

BackendFactory Interruption::Wrap(const BackendFactory& makeBackend) {
    // The factory is captured by reference, so the one passed to Wrap must live as long as the one
    // returned.
    return [this, &makeBackend](rtmidi::MidiApiChoice api) -> std::unique_ptr<MidiBackend> {
        std::unique_ptr<MidiBackend> inner = makeBackend(api);
        if (!inner) {
            return nullptr;
        }
        return std::make_unique<StoppingBackend>(std::move(inner), *this);
    };
}

} // namespace quorvane::cli
