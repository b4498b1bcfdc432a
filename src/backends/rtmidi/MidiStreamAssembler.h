#pragma once

#include "link/SysEx.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quorvane::rtmidi {

// Turns the byte chunks that a MIDI service hands to an input callback into complete messages.
// RtMidi normally delivers whole messages, but not always: a long SysEx message may come in
// several pieces, a realtime byte may sit inside one, and after a SysEx message that never got
// its F7 RtMidi's JACK input glues the following messages onto it. The assembler reads the
// bytes as the MIDI wire would carry them (without running status, which no service delivers):
// a SysEx message is passed on only once its F7 has arrived; a status byte other than a
// realtime one ends a SysEx message in progress, which is then dropped; realtime bytes pass
// through wherever they are; stray data bytes are dropped.
//
// Used on the service's input thread only; `reserve` beforehand so that assembling a message
// does not allocate there.
class MidiStreamAssembler {
public:
    // SysEx messages longer than this are dropped rather than grown without bound.
    static constexpr std::size_t kLongestSysEx = 65536;

    void reserve() { sysEx_.reserve(kLongestSysEx); }
    void reset() {
        sysEx_.clear();
        inSysEx_ = false;
    }

    // Calls `deliver(std::span<const std::uint8_t>)` for each complete message in `chunk`.
    template <typename Deliver> void feed(std::span<const std::uint8_t> chunk, Deliver&& deliver) {
        std::size_t i = 0;
        while (i < chunk.size()) {
            const std::uint8_t byte = chunk[i];
            if (byte >= 0xF8) {
                deliver(chunk.subspan(i, 1));
                ++i;
            } else if (byte == kSysExStart) {
                sysEx_.clear();
                sysEx_.push_back(byte);
                inSysEx_ = true;
                ++i;
            } else if (byte == kSysExEnd) {
                if (inSysEx_) {
                    sysEx_.push_back(byte);
                    inSysEx_ = false;
                    deliver(std::span<const std::uint8_t>(sysEx_));
                }
                sysEx_.clear();
                ++i;
            } else if (byte >= 0x80) {
                inSysEx_ = false;
                sysEx_.clear();
                const std::size_t length = MessageLength(byte);
                if (i + length <= chunk.size()) {
                    deliver(chunk.subspan(i, length));
                }
                i += length;
            } else {
                if (inSysEx_) {
                    if (sysEx_.size() < kLongestSysEx - 1) {
                        sysEx_.push_back(byte);
                    } else {
                        inSysEx_ = false;
                        sysEx_.clear();
                    }
                }
                ++i;
            }
        }
    }

    // Length of a channel or system common message, status byte included.
    static constexpr std::size_t MessageLength(std::uint8_t status) {
        switch (status & 0xF0) {
        case 0xC0:
        case 0xD0:
            return 2;
        case 0xF0:
            return status == 0xF2 ? 3 : (status == 0xF1 || status == 0xF3) ? 2 : 1;
        default:
            return 3;
        }
    }

private:
    std::vector<std::uint8_t> sysEx_;
    bool inSysEx_ = false;
};

} // namespace quorvane::rtmidi
