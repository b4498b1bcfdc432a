/*
 * Turns the integer results of reading an upgrade file and of uploading it into messages for the
 * user. Only a successful read gives no message; an upload gives one for success too.
 */
#pragma once

#include "Messages.h"
#include "firmware/FirmwareUpload.h"

#include <optional>

namespace quorvane {

// Why an upgrade file was not taken, from the reader's result; nullopt when it was.
inline std::optional<Message> FirmwareFileFailure(int readResult) {
    switch (readResult) {
    case FirmwareReadDone:
        return std::nullopt;
    case FirmwareReadCannotOpen:
        return Message{"Bad file name.", "Download Fail!", MessageIcon::Warning};
    case FirmwareReadNoMemory:
        return Message{"Memory allocation failure.", "Download Fail!", MessageIcon::Warning};
    // Takes FirmwareReadBadFile, so a file that is too large or a read that failed part-way is
    // also reported as a wrong file type.
    default:
        return Message{"Wrong file type.", "Download Fail!", MessageIcon::Warning};
    }
}

// How an upload ended, from its result.
inline Message UploadOutcome(int uploadResult) {
    switch (uploadResult) {
    case UploadDone:
        return {"Success! ", "Upgrade Complete", MessageIcon::Information};
    case UploadMessagesCut:
        return {"Nothing was sent: this MIDI connection cuts off the firmware's long messages "
                "(PipeWire's bridge to ALSA MIDI interfaces before PipeWire 1.1.81 passes 1024 "
                "bytes of a message). Use the ALSA MIDI service instead: start the program with "
                "--api alsa.",
                "Download Fail!", MessageIcon::Warning};
    // Here a reply did come, but without the acknowledgement byte; a missing reply is
    // UploadExchangeFailed and falls to the default, as does UploadNoImage.
    case UploadNotAcknowledged:
        return {"No acknowledge from keyboard. Did you enable bootloader?", "Download Fail?",
                MessageIcon::Warning};
    default:
        return {"Burn failed. Did you enable bootloader?", "Download Fail!", MessageIcon::Warning};
    }
}

} // namespace quorvane
