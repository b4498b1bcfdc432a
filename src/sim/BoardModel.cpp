#include "BoardModel.h"

#include <algorithm>
#include <stdexcept>

namespace quorvane::sim {
namespace {

constexpr std::uint8_t kSysExStart = 0xF0;
constexpr std::uint8_t kSysExEnd = 0xF7;
constexpr std::uint8_t kManufacturer = 0x7D;
constexpr std::uint8_t kDevice = 0x23;
constexpr std::uint8_t kFirmwareDataMarker = 0x21; // index 2 of every firmware data message

constexpr std::uint8_t kReadParameter = 0x21;
constexpr std::uint8_t kWriteParameter = 0x22;
constexpr std::uint8_t kSequence1Dump = 0x23;
constexpr std::uint8_t kSequence1Data = 0x24;
constexpr std::uint8_t kSequence2Dump = 0x25;
constexpr std::uint8_t kSequence2Data = 0x26;
constexpr std::uint8_t kReset = 4;
constexpr std::uint8_t kLaunchBootloader = 8;
constexpr std::uint8_t kRestoreDefaults = 9;

constexpr std::size_t kShortMessageLength = 5; // F0 7D 23 cc F7
constexpr std::size_t kVersionOffset = 12;
constexpr std::size_t kVersionLength = 4;

// Parameters 0 and 1 are unused; 6 holds the MIDI channel minus one, 11 the pitch-bend range.
constexpr std::array<std::uint8_t, kParameterCount> kDefaultParameters{0, 0, 0, 0, 1, 1, 0, 0, 10,
                                                                       0, 0, 2, 1, 2, 0, 3, 0, 0};

// A factory sequence: per step the note, its velocity and its gate length.
std::vector<std::uint8_t> factorySequence(std::uint8_t dumpCommand,
                                          std::initializer_list<std::uint8_t> notes) {
    std::vector<std::uint8_t> dump{kSysExStart, kManufacturer, kDevice, dumpCommand};
    std::size_t step = 0;
    for (const std::uint8_t note : notes) {
        const std::uint8_t gate = step++ % 4 == 0 ? 0x60 : 0x30;
        dump.insert(dump.end(), {note, 0x64, gate});
    }
    dump.push_back(kSysExEnd);
    return dump;
}

bool isCompleteSysEx(std::span<const std::uint8_t> message) {
    return message.size() >= 2 && message.front() == kSysExStart && message.back() == kSysExEnd;
}

bool isBoardMessage(std::span<const std::uint8_t> message) {
    return message.size() >= kShortMessageLength && message[1] == kManufacturer &&
           message[2] == kDevice;
}

// Any device number is answered: 7F addresses every device.
bool isIdentityRequest(std::span<const std::uint8_t> message) {
    return message.size() == 6 && message[1] == 0x7E && message[3] == 0x06 && message[4] == 0x01;
}

bool isFirmwareData(std::span<const std::uint8_t> message) {
    return message.size() >= 3 && message[2] == kFirmwareDataMarker;
}

bool isCommand(std::span<const std::uint8_t> message, std::uint8_t command) {
    return isBoardMessage(message) && message.size() == kShortMessageLength &&
           message[3] == command;
}

Reply acknowledgement(std::uint8_t command, std::uint8_t subject) {
    return {ReplyKind::Acknowledgement,
            {kSysExStart, kManufacturer, kDevice, command, subject, kAcknowledge, kSysExEnd}};
}

std::size_t sequenceIndex(int number) {
    if (number != 1 && number != 2) {
        throw std::out_of_range("sequence number must be 1 or 2");
    }
    return static_cast<std::size_t>(number - 1);
}

void checkParameterNumber(std::size_t number) {
    if (number >= kParameterCount) {
        throw std::out_of_range("parameter number above 17");
    }
}

} // namespace

BoardModel::BoardModel(const std::string& identity)
    : parameters_(kDefaultParameters),
      sequences_{factorySequence(kSequence1Dump,
                                 {48, 51, 55, 60, 63, 60, 55, 51, 48, 51, 55, 60, 63, 67, 63, 60}),
                 factorySequence(kSequence2Dump, {36, 36, 48, 36, 43, 36, 46, 36, 36, 36, 48, 36,
                                                  41, 43, 46, 48})} {
    // The identity is always sixteen 7-bit characters: shorter texts are padded with blanks.
    identity_.fill(' ');
    for (std::size_t i = 0; i < std::min(identity.size(), kIdentityCharacters); ++i) {
        identity_[i] = static_cast<char>(identity[i] & 0x7F);
    }
}

std::optional<Reply> BoardModel::handle(std::span<const std::uint8_t> message) {
    // Channel and realtime messages drive the instrument and are never answered; a SysEx
    // message without its end marker is dropped by the board's receiver.
    if (!isCompleteSysEx(message)) {
        return std::nullopt;
    }
    if (inBootloader_) {
        return handleInBootloader(message);
    }
    if (isIdentityRequest(message)) {
        return identityReply();
    }
    // Firmware data (index 2 = 0x21) and other manufacturers' messages fall out here.
    if (!isBoardMessage(message)) {
        return std::nullopt;
    }
    const std::uint8_t command = message[3];
    const std::uint8_t number = message[4];
    switch (command) {
    case kReadParameter:
        // Numbers above 17 are not answered at all, as a board that bounds-checks and drops
        // the request would do; the editor then sees no reply.
        if (message.size() != 6 || number >= kParameterCount) {
            return std::nullopt;
        }
        return Reply{ReplyKind::ParameterValue,
                     {kSysExStart, kManufacturer, kDevice, kReadParameter, number,
                      static_cast<std::uint8_t>(parameters_[number] >> 4),
                      static_cast<std::uint8_t>(parameters_[number] & 0x0F), kSysExEnd}};
    case kWriteParameter:
        if (message.size() != 8 || number >= kParameterCount) {
            return std::nullopt;
        }
        parameters_[number] = static_cast<std::uint8_t>(message[5] * 16 + message[6]);
        return acknowledgement(kWriteParameter, number);
    case kSequence1Dump:
    case kSequence2Dump:
        if (message.size() == kShortMessageLength) {
            return Reply{ReplyKind::SequenceDump, sequences_[command == kSequence1Dump ? 0 : 1]};
        }
        return storeSequence(message);
    case kSequence1Data:
    case kSequence2Data:
        return storeSequence(message);
    default:
        return message.size() == kShortMessageLength ? handleCommand(command) : std::nullopt;
    }
}

// The bootloader knows only firmware data and the reset that leaves it; everything else,
// identity requests included, goes unanswered as it would on the real loader.
std::optional<Reply> BoardModel::handleInBootloader(std::span<const std::uint8_t> message) {
    if (isCommand(message, kReset)) {
        inBootloader_ = false;
        return acknowledgement(kReset, 0);
    }
    if (!isFirmwareData(message)) {
        return std::nullopt;
    }
    firmwareMessages_.emplace_back(message.begin(), message.end());
    // The loader echoes the message's header (three-byte manufacturer ID) before its 'A'.
    const std::uint8_t echoed = message.size() > 4 && message[3] < 0x80 ? message[3] : 0;
    return Reply{ReplyKind::FirmwareAcknowledgement,
                 {kSysExStart, message[1], message[2], echoed, kAcknowledge, kSysExEnd}};
}

// Command 8 only arms the bootloader: the board enters it at the reset (command 4) that the
// editor sends next, just as a power-on with the two top keys held would.
std::optional<Reply> BoardModel::handleCommand(std::uint8_t command) {
    switch (command) {
    case kReset:
        if (bootloaderRequested_) {
            enterBootloader();
        }
        break;
    case kLaunchBootloader:
        bootloaderRequested_ = true;
        break;
    case kRestoreDefaults:
        parameters_ = kDefaultParameters;
        break;
    default:
        return std::nullopt;
    }
    return acknowledgement(command, 0);
}

// Sequence data is stored under the dump command, so that a later dump request returns it as
// a dump. A message longer than the board's sequence store is dropped unanswered.
std::optional<Reply> BoardModel::storeSequence(std::span<const std::uint8_t> message) {
    if (message.size() > kSequenceDumpMaxLength) {
        return std::nullopt;
    }
    const std::uint8_t command = message[3];
    const bool first = command == kSequence1Dump || command == kSequence1Data;
    std::vector<std::uint8_t> dump(message.begin(), message.end());
    dump[3] = first ? kSequence1Dump : kSequence2Dump;
    sequences_[first ? 0 : 1] = std::move(dump);
    return acknowledgement(command, 0);
}

Reply BoardModel::identityReply() const {
    std::vector<std::uint8_t> bytes{kSysExStart, 0x7E, 0x7F, 0x06, 0x02, kManufacturer, kDevice};
    bytes.insert(bytes.end(), identity_.begin(), identity_.end());
    bytes.push_back(kSysExEnd);
    return {ReplyKind::Identity, std::move(bytes)};
}

bool BoardModel::writesFlash(std::span<const std::uint8_t> message) const {
    return inBootloader_ && isCompleteSysEx(message) && isFirmwareData(message);
}

std::uint8_t BoardModel::parameter(std::size_t number) const {
    checkParameterNumber(number);
    return parameters_[number];
}

void BoardModel::setParameter(std::size_t number, std::uint8_t value) {
    checkParameterNumber(number);
    parameters_[number] = value;
}

const std::vector<std::uint8_t>& BoardModel::sequence(int number) const {
    return sequences_[sequenceIndex(number)];
}

// Stored unchecked, so that tests can make the board answer with malformed dumps.
void BoardModel::setSequence(int number, std::vector<std::uint8_t> dump) {
    sequences_[sequenceIndex(number)] = std::move(dump);
}

void BoardModel::setFirmwareVersionText(const std::string& fourCharacters) {
    if (fourCharacters.size() != kVersionLength) {
        throw std::invalid_argument("firmware version text must be four characters");
    }
    for (std::size_t i = 0; i < kVersionLength; ++i) {
        identity_[kVersionOffset + i] = static_cast<char>(fourCharacters[i] & 0x7F);
    }
}

std::uint8_t BoardModel::midiChannelNibble() const {
    return parameters_[6] & 0x0F;
}

void BoardModel::enterBootloader() {
    bootloaderRequested_ = false;
    inBootloader_ = true;
    firmwareMessages_.clear();
}

} // namespace quorvane::sim
