#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorvane::sim {

inline constexpr std::size_t kParameterCount = 18;
inline constexpr std::size_t kSequenceDumpMaxLength = 517;
inline constexpr std::size_t kIdentityCharacters = 16;

inline constexpr std::uint8_t kAcknowledge = 0x41;    // 'A'
inline constexpr std::uint8_t kNotAcknowledge = 0x4E; // 'N'
inline constexpr std::size_t kAcknowledgeIndex = 5;
inline constexpr std::size_t kFirmwareAcknowledgeIndex = 4;

// What a reply is, so that a fault knows which of its bytes the editor judges.
enum class ReplyKind {
    Identity,                // frame: F7 at index 23
    ParameterValue,          // command at index 3, parameter number at index 4
    SequenceDump,            // dump command at index 3
    Acknowledgement,         // 0x41 at index 5
    FirmwareAcknowledgement, // 0x41 at index 4
};

struct Reply {
    ReplyKind kind;
    std::vector<std::uint8_t> bytes;
};

// The board's memory and its answer to each message, one message at a time. Knows nothing of
// time, threads or faults.
class BoardModel {
public:
    explicit BoardModel(const std::string& identity);

    // Handles one complete message as the board receives it; the reply, if the board gives one.
    std::optional<Reply> handle(std::span<const std::uint8_t> message);
    // Whether handling this message now writes the board's flash memory.
    bool writesFlash(std::span<const std::uint8_t> message) const;

    std::uint8_t parameter(std::size_t number) const;
    void setParameter(std::size_t number, std::uint8_t value);
    const std::vector<std::uint8_t>& sequence(int number) const;
    void setSequence(int number, std::vector<std::uint8_t> dump);
    void setFirmwareVersionText(const std::string& fourCharacters);
    std::uint8_t midiChannelNibble() const;

    bool inBootloader() const { return inBootloader_; }
    void enterBootloader();
    const std::vector<std::vector<std::uint8_t>>& firmwareMessages() const {
        return firmwareMessages_;
    }

private:
    std::optional<Reply> handleInBootloader(std::span<const std::uint8_t> message);
    std::optional<Reply> handleCommand(std::uint8_t command);
    std::optional<Reply> storeSequence(std::span<const std::uint8_t> message);
    Reply identityReply() const;

    std::array<char, kIdentityCharacters> identity_{};
    std::array<std::uint8_t, kParameterCount> parameters_{};
    std::array<std::vector<std::uint8_t>, 2> sequences_;
    bool bootloaderRequested_ = false;
    bool inBootloader_ = false;
    std::vector<std::vector<std::uint8_t>> firmwareMessages_;
};

} // namespace quorvane::sim
