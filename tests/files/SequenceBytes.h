#pragma once

#include "TempFolder.h"
#include "sequences/SequenceSlot.h"

#include <algorithm>

namespace quorvane::test {

// A sequence message: the header with `command` in byte 3, `dataBytes` data bytes that are
// never F7, and the closing F7 unless `closed` is false.
inline Bytes Dump(std::uint8_t command, std::size_t dataBytes, bool closed = true) {
    Bytes bytes{0xF0, 0x7D, 0x23, command};
    for (std::size_t i = 0; i < dataBytes; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(i % 0x7F));
    }
    if (closed) {
        bytes.push_back(0xF7);
    }
    return bytes;
}

inline Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A slot whose data begins with `prefix`, zeros behind it.
inline SequenceSlot SlotHolding(const Bytes& prefix, std::int32_t length) {
    SequenceSlot slot;
    std::copy(prefix.begin(), prefix.end(), slot.data.begin());
    slot.length = length;
    return slot;
}

} // namespace quorvane::test
