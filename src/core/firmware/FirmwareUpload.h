#pragma once

#include "firmware/FirmwareImage.h"
#include "link/MidiLink.h"

namespace quorvane {

// Shows how far an upload has come: the editor binds it to its progress window, the
// command-line tool to a terminal bar.
class UploadProgress {
public:
    virtual ~UploadProgress() = default;
    // Shown at 0 of `maximum` before the first message.
    virtual void Begin(int maximum) = 0;
    // One more message has been sent.
    virtual void Step() = 0;
    // The upload is over, however it ended.
    virtual void End() = 0;
    // Lets the caller's pending window events run; called after Begin and after every Step.
    virtual void RunPendingEvents() = 0;
};

enum UploadResult : int {
    UploadDone = 0,
    UploadNoImage = 1,         // nothing was sent: no image is held
    UploadExchangeFailed = 5,  // nothing was sent or no reply came
    UploadNotAcknowledged = 7, // the bootloader did not acknowledge a message
    UploadMessagesCut = 8,     // nothing was sent: the MIDI path would cut the longest message
};

// How many messages an upload of `image` sends when nothing fails: its blocks up to the first
// that is no message (does not begin with F0).
int UploadMessageCount(const FirmwareImage& image);

// How many bytes an upload sends of a block: up to and including its first F7; the whole block
// when it has none.
std::size_t UploadMessageLength(const FirmwareBlock& block);

// Sends the image to the board's bootloader, message by message, until the first block that
// is no message. Every reply but the one to the chain's last block must carry the bootloader's
// acknowledgement. The image must stay as it is until this returns.
int UploadFirmware(const FirmwareImage& image, MidiLink& link, UploadProgress& progress);

} // namespace quorvane
