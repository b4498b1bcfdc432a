#pragma once

#include "link/SysEx.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace quorvane {

// Largest sequence dump: four header bytes, 512 data bytes and the closing F7.
inline constexpr std::size_t kSequenceSize = 517;
inline constexpr std::size_t kSequenceHeaderSize = 4;

// The editor's copy of one of the board's two sequences: one SysEx dump as it travels between
// editor and board, and the number of its bytes up to and including the closing F7 (0 when
// none is known).
struct SequenceSlot {
    std::array<std::uint8_t, kSequenceSize> data{};
    std::int32_t length = 0;

    // Whether the slot holds a sequence is decided by its first byte alone.
    bool IsEmpty() const { return data[0] != kSysExStart; }

    bool operator==(const SequenceSlot&) const = default;
};

enum class SlotNumber : std::uint8_t { One = 1, Two = 2 };

// Command byte (index 3) of the board's dump of this slot's sequence, and of a sequence file
// or a dump sent to the board.
constexpr std::uint8_t DumpCommand(SlotNumber slot) {
    return slot == SlotNumber::One ? 0x23 : 0x25;
}
constexpr std::uint8_t WriteCommand(SlotNumber slot) {
    return slot == SlotNumber::One ? 0x24 : 0x26;
}

// The two slots, owned by the editor (or the command-line tool) for the whole run.
struct SequenceSlots {
    std::array<SequenceSlot, 2> slots;

    SequenceSlot& operator[](SlotNumber slot) { return slots[static_cast<std::size_t>(slot) - 1]; }
    const SequenceSlot& operator[](SlotNumber slot) const {
        return slots[static_cast<std::size_t>(slot) - 1];
    }
};

} // namespace quorvane
