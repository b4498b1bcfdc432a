#pragma once

#include "Console.h"
#include "Session.h"
#include "link/MidiLink.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvane::cli {

// One input/output pair behind which a board answered the identity request.
struct FoundBoard {
    std::size_t input = 0;
    std::size_t output = 0;
    BoardIdentity identity;
};

struct BoardSearch {
    PortTable ports;                   // as the `ports` command lists them
    std::vector<FoundBoard> boards;    // by output port, then input port
    std::vector<std::string> problems; // ports that could not be searched, and why
};

// Sends the identity request on every listed output port in turn while listening on every
// listed input port at once, and notes which input carried an identity reply to which output.
// A MIDI service holds one input port at a time, so each input is listened to through a
// service of its own from `makeBackend`; the first one, which listens on input 0, also lists
// the ports and sends. Each output gets one identity wait of the link's. Every port opened is
// closed again before this returns, whatever went wrong.
BoardSearch FindBoards(const BackendFactory& makeBackend, const SessionOptions& options,
                       Console& console, const LinkTiming& timing = {});

} // namespace quorvane::cli
