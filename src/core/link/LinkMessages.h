#pragma once

#include "Messages.h"

namespace quorvane {

// What the user is told when the link to the board cannot be used.
inline Message NoInterfaceMessage() {
    return {"No MIDI interface selected.", "Error!"};
}

// `problem` says why where the service told (MidiLink::OpenProblem).
inline Message OpenFailedMessage(const std::string& problem = {}) {
    return {"Unable to open MIDI In and/or Out." + (problem.empty() ? "" : "\r\n" + problem),
            "MIDI Error?"};
}

// The board did not answer the identity request.
inline Message BoardNotFoundMessage() {
    return {"Quorvane not found (could not read the version number).\r\n"
            "Reset the MIDI Interface and/or synth",
            "MIDI Error?"};
}

// A live channel message was refused.
inline Message ValueNotWrittenMessage() {
    return {"Value not written.", "Error!"};
}

} // namespace quorvane
