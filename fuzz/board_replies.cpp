// How the editor judges the board's replies: identity capture, parameter reads, acknowledgements
// of parameter writes, commands and sequence data, sequence dumps and the bootloader's
// acknowledgement, each fed whatever the fuzzer makes the "board" answer.
//
// Input: a series of operations; each request draws up to three answer messages of any bytes.
// Properties: every result, value, slot and identity is what the catalogue's rules give for the
// reply that the link captured, that is the first complete SysEx message answered that is not an
// echo of the request (at most 1024 bytes of it); nothing is changed on a failure.

#include "AnsweringBackend.h"
#include "FuzzSupport.h"
#include "firmware/FirmwareUpload.h"
#include "link/DeviceProtocol.h"
#include "sequences/SequenceTransfer.h"
#include "settings/DeviceSettings.h"

#include <algorithm>
#include <fuzzer/FuzzedDataProvider.h>
#include <optional>

namespace quorvane::fuzz {
namespace {

constexpr std::size_t kLongestAnswer = 1100;

bool IsCompleteMessage(const Bytes& answer) {
    return answer.size() >= 2 && answer.front() == 0xF0 && answer.back() == 0xF7;
}

Bytes AsReplyBuffer(const Bytes& message) {
    Bytes buffer(kReplyBufferSize, 0);
    std::copy_n(message.begin(), std::min(message.size(), kReplyBufferSize), buffer.begin());
    return buffer;
}

// The reply buffer as the link must leave it after `answers` to `request`: nullopt when none of
// them counts. A copy of the request is an echo, unless the reply may be the request itself:
// then the first copy is passed over on ports known to echo and otherwise held, to be the reply
// when nothing but another copy follows it. `portsEcho` learns from every echo.
std::optional<Bytes> Captured(std::span<const std::uint8_t> request, RequestEcho echo,
                              bool& portsEcho, const std::vector<Bytes>& answers) {
    bool copySeen = false;
    bool copyHeld = false;
    for (const Bytes& answer : answers) {
        if (!IsCompleteMessage(answer)) {
            continue;
        }
        if (!std::ranges::equal(answer, request)) {
            return AsReplyBuffer(answer);
        }
        if (echo == RequestEcho::NeverTheReply) {
            portsEcho = true;
            continue;
        }
        if (copySeen) {
            return AsReplyBuffer(answer);
        }
        copySeen = true;
        copyHeld = !portsEcho;
    }
    return copyHeld ? std::optional(AsReplyBuffer(Bytes(request.begin(), request.end())))
                    : std::nullopt;
}

class NullProgress final : public UploadProgress {
public:
    void Begin(int) override {}
    void Step() override {}
    void End() override {}
    void RunPendingEvents() override {}
};

class Session {
public:
    explicit Session(FuzzedDataProvider& input)
        : input_(input),
          backend_([this](std::span<const std::uint8_t> request) { return Answer(request); }),
          link_(backend_, settings_.MidiChannel, NoWaits()) {
        FUZZ_CHECK(OpenFirstPorts(link_));
    }

    void Run() {
        // The first exchange of an opened link is the identity request, as in the editor.
        Identify();
        while (input_.remaining_bytes() > 0) {
            switch (input_.ConsumeIntegralInRange(0, 5)) {
            case 0:
                ReadParameter();
                break;
            case 1:
                Acknowledged(
                    SetParameter(link_, Parameter(), input_.ConsumeIntegral<std::uint8_t>()), 3, 4);
                break;
            case 2:
                Acknowledged(SendCommand(link_, input_.ConsumeIntegral<std::uint8_t>()), 3, 4);
                break;
            case 3:
                GetDump();
                break;
            case 4:
                PutDump();
                break;
            default:
                Upload();
                break;
            }
        }
    }

private:
    std::vector<Bytes> Answer(std::span<const std::uint8_t> request) {
        std::vector<Bytes> answers(input_.ConsumeIntegralInRange(0, 3));
        for (Bytes& answer : answers) {
            const auto length = input_.ConsumeIntegralInRange<std::size_t>(0, kLongestAnswer);
            answer = input_.ConsumeBytes<std::uint8_t>(length);
        }
        captured_ = Captured(request, echo_, portsEcho_, answers);
        if (captured_ && (*captured_)[23] == 0xF7) {
            // Sixteen characters; the version sits at fixed places among them, while the
            // identity text, a C string, ends at the first NUL.
            const std::string characters(captured_->begin() + 7, captured_->begin() + 23);
            const auto digit = [&](std::size_t i) {
                return static_cast<unsigned>(static_cast<unsigned char>(characters[i])) - 0x30u;
            };
            version_ = (digit(12) * 256 + digit(14) * 16 + digit(15)) & 0xFFFF;
            identity_ = characters.substr(0, characters.find('\0'));
        }
        return answers;
    }

    std::uint8_t Parameter() {
        return input_.ConsumeIntegralInRange<std::uint8_t>(0, kHighestParameter);
    }
    SlotNumber Slot() { return input_.ConsumeBool() ? SlotNumber::One : SlotNumber::Two; }

    void CheckIdentity() const {
        FUZZ_CHECK(link_.DeviceIdentity() == identity_);
        FUZZ_CHECK(link_.FirmwareVersion() == version_);
    }

    void Identify() {
        identity_.clear();
        version_ = 0;
        const int result = RequestIdentity(link_);
        FUZZ_CHECK(result == (captured_ ? 0 : 1));
        CheckIdentity();
    }

    void ReadParameter() {
        const std::uint8_t number = Parameter();
        const std::uint8_t before = input_.ConsumeIntegral<std::uint8_t>();
        std::uint8_t value = before;
        const int result = GetParameter(link_, number, value);
        CheckIdentity();
        if (!captured_) {
            FUZZ_CHECK(result == 3 && value == before);
        } else if ((*captured_)[3] != 0x21) {
            FUZZ_CHECK(result == 4 && value == before);
        } else if ((*captured_)[4] != number) {
            FUZZ_CHECK(result == 5 && value == before);
        } else {
            FUZZ_CHECK(result == 0);
            FUZZ_CHECK(value == static_cast<std::uint8_t>((*captured_)[5] * 16 + (*captured_)[6]));
        }
    }

    // Parameter writes, commands and sequence data: acknowledged by 41 at index 5.
    void Acknowledged(int result, int noReply, int notAcknowledged) {
        CheckIdentity();
        if (!captured_) {
            FUZZ_CHECK(result == noReply);
        } else {
            FUZZ_CHECK(result == ((*captured_)[5] == 0x41 ? 0 : notAcknowledged));
        }
    }

    void GetDump() {
        const SlotNumber slot = Slot();
        const SequenceSlot before = slots_[slot];
        // An empty sequence's dump is its dump request.
        echo_ = RequestEcho::MayBeTheReply;
        const int result = GetSequence(slots_, slot, link_);
        echo_ = RequestEcho::NeverTheReply;
        CheckIdentity();
        if (!captured_) {
            FUZZ_CHECK(result == 2 && slots_[slot] == before);
            return;
        }
        const auto dump = std::span(*captured_).first(kSequenceSize);
        const auto lastEnd = std::find(dump.rbegin(), dump.rend(), 0xF7);
        if (dump[3] != DumpCommand(slot) || lastEnd == dump.rend()) {
            FUZZ_CHECK(result == 3 && slots_[slot] == before);
            return;
        }
        FUZZ_CHECK(result == 0);
        FUZZ_CHECK(std::equal(dump.begin(), dump.end(), slots_[slot].data.begin()));
        FUZZ_CHECK(slots_[slot].length == dump.rend() - lastEnd);
        FUZZ_CHECK(slots_[slot].data[slots_[slot].length - 1] == 0xF7);
    }

    // Sends what an earlier dump left in the slot; an empty slot sends nothing.
    void PutDump() {
        const SlotNumber slot = Slot();
        const std::size_t sentBefore = backend_.sent().size();
        const int result = SetSequence(slots_, slot, link_);
        if (slots_[slot].IsEmpty()) {
            FUZZ_CHECK(result == 1 && backend_.sent().size() == sentBefore);
            return;
        }
        const auto length = static_cast<std::size_t>(slots_[slot].length);
        FUZZ_CHECK(backend_.sent().back() ==
                   Bytes(slots_[slot].data.begin(), slots_[slot].data.begin() + length));
        Acknowledged(result, 2, 3);
    }

    // A three-message image: every reply but the last must carry 41 at index 4.
    void Upload() {
        FirmwareImage image;
        image.blocks.resize(4);
        for (std::size_t i = 0; i < 3; ++i) {
            const std::array<std::uint8_t, 6> message{
                0xF0, 0x00, 0x21, static_cast<std::uint8_t>(i), 0x10, 0xF7};
            std::copy(message.begin(), message.end(), image.blocks[i].bytes.begin());
        }
        NullProgress progress;
        const std::size_t sentBefore = backend_.sent().size();
        // Six bytes, like the loader's answers: each may be answered by a copy of itself.
        echo_ = RequestEcho::MayBeTheReply;
        const int result = UploadFirmware(image, link_, progress);
        echo_ = RequestEcho::NeverTheReply;
        CheckIdentity();
        // Re-judge the walk from the last reply: only the last message's reply went untested.
        const std::size_t sent = backend_.sent().size() - sentBefore;
        FUZZ_CHECK(sent >= 1 && sent <= 3);
        if (!captured_) {
            FUZZ_CHECK(result == UploadExchangeFailed);
        } else if ((*captured_)[4] != 0x41 && sent < 3) {
            FUZZ_CHECK(result == UploadNotAcknowledged);
        } else {
            FUZZ_CHECK(result == UploadDone && sent == 3);
        }
    }

    FuzzedDataProvider& input_;
    AnsweringBackend backend_;
    DeviceSettings settings_;
    MidiLink link_;
    SequenceSlots slots_;
    std::optional<Bytes> captured_;
    RequestEcho echo_ = RequestEcho::NeverTheReply;
    bool portsEcho_ = false;
    std::string identity_;
    unsigned version_ = 0;
};

} // namespace
} // namespace quorvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    quorvane::fuzz::Session session(input);
    session.Run();
    return 0;
}
