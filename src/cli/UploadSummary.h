#pragma once

#include "firmware/FirmwareImage.h"

#include <string>

namespace quorvane::cli {

// "1 message", "21 messages".
std::string CountOfMessages(int count);

// What an upload of `image`, read from `file`, sends when nothing fails: the messages, their
// sizes (equal sizes together, in the order they first appear), the bytes and the time they
// take on a DIN MIDI cable, e.g.
//   upgrade.syx: 21 messages, 41477 bytes, 13.3 s on the wire at DIN MIDI speed
//     20 messages of 2048 bytes, 1 of 517 bytes
// The wire time is a lower bound: the bootloader's replies and the waits between messages
// come on top.
std::string UploadSummary(const std::string& file, const FirmwareImage& image);

} // namespace quorvane::cli
