/*
 * Brings up the link to the board for one run: it picks a port pair, opens it and, on request,
 * waits for the board to identify itself. The constructor chains host service, monitor and link,
 * so that the link works through the monitor. Open() then fills the port table, chooses by the
 * listed names and turns a failure into a printed message and an exit status. The port printing
 * works on the table alone and needs no open port.
 */
#include "Session.h"

#include "ExitCodes.h"
#include "link/DeviceProtocol.h"
#include "link/LinkMessages.h"

#include <algorithm>
#include <string>
#include <vector>

namespace quorvane::cli {

namespace {

std::vector<std::string> Names(std::uint32_t count,
                               const std::array<MidiPortEntry, kPortTableEntries>& entries) {
    std::vector<std::string> names;
    // The host may report more ports than the table has entries, so the count is capped before it
    // is used as an index bound.
    const std::size_t listed = std::min<std::size_t>(count, kPortTableEntries);
    for (std::size_t i = 0; i < listed; ++i) {
        names.push_back(entries[i].Name);
    }
    return names;
}

void PrintDirection(std::ostream& stream, const char* heading, std::uint32_t count,
                    const std::array<MidiPortEntry, kPortTableEntries>& entries) {
    stream << heading << '\n';
    const std::vector<std::string> names = Names(count, entries);
    for (std::size_t i = 0; i < names.size(); ++i) {
        stream << "  " << i << "  " << names[i] << '\n';
    }
    // Names() stops at the table's size, so a larger count means ports were left out; the test
    // also keeps the unsigned subtraction from wrapping.
    if (count > names.size()) {
        stream << "  (" << count - names.size() << " more not shown)\n";
    }
}

} // namespace

// `options` is kept by reference and must outlive the session. The monitor gets a log stream only
// in verbose mode, else null.
BoardSession::BoardSession(const BackendFactory& makeBackend, const SessionOptions& options,
                           Console& console)
    : console_(console), options_(options), backend_(makeBackend(options.api)),
      monitor_(*backend_, options.verbose ? &console.err : nullptr),
      link_(monitor_, settings_.MidiChannel) {
    // The callback holds `this`, so the session must stay at its address as long as the link can
    // call it.
    link_.SetRepeats({options.retries, [this](int attempt) { SayRepeat(attempt); }});
}

void BoardSession::SayRepeat(int attempt) {
    if (!options_.verbose) {
        return;
    }
    // After what arrived so far, so that the log stays in time order.
    monitor_.flushLog();
    console_.err << "            (no reply within the window: try " << attempt << " of "
                 << options_.retries + 1 << ")\n"
                 << std::flush;
}

bool BoardSession::RequestIdentityWithRetries() {
    for (int attempt = 1;; ++attempt) {
        if (RequestIdentity(link_) == IdentityReplied) {
            // A reply that came after a repeat may belong to an earlier request, so a second one
            // may still be on its way and is dropped before other exchanges start.
            if (attempt > 1) {
                link_.DropStrayReply(link_.timing().identityWait);
            }
            return true;
        }
        // With 2 retries, attempts 1 and 2 pass this test and attempt 3 ends the loop, which makes
        // three requests in all.
        if (!link_.RequestLeft() || attempt > options_.retries) {
            return false;
        }
        SayRepeat(attempt + 1);
        link_.RearmReplyBuffer();
    }
}

void BoardSession::ListPorts() {
    link_.EnumerateMidiPorts();
}

int BoardSession::Open(bool identify) {
    ListPorts();
    const PortTable& table = link_.MidiPortTable;
    // The choice is made among the names that fit the table, in the same zero-based order that
    // PrintPorts() numbers them.
    const PortChoice choice = ChoosePorts(Names(table.InputCount, table.Inputs),
                                          Names(table.OutputCount, table.Outputs), options_.ports);
    if (!choice.ports) {
        console_.err << choice.problem << '\n';
        // The lists help to choose; with no ports the problem has said so already.
        if (HasPorts(table)) {
            PrintPorts(console_.err, table);
        }
        return ExitPort;
    }
    link_.SelectedInputPort = static_cast<std::int32_t>(choice.ports->input);
    link_.SelectedOutputPort = static_cast<std::int32_t>(choice.ports->output);
    if (link_.OpenMidi() != 0) {
        PrintFailure(console_, OpenFailedMessage(link_.OpenProblem()));
        return ExitPort;
    }
    if (identify && !RequestIdentityWithRetries()) {
        PrintFailure(console_, BoardNotFoundMessage());
        // The ports are open by now, so this failure path has to close them, unlike the ones
        // above.
        link_.CloseMidi();
        return ExitNoBoard;
    }
    return ExitOk;
}

bool HasPorts(const PortTable& table) {
    return table.InputCount != 0 && table.OutputCount != 0;
}

void PrintPorts(std::ostream& stream, const PortTable& table) {
    if (!HasPorts(table)) {
        stream << kNoPortsFound << '\n';
        return;
    }
    PrintDirection(stream, "MIDI Input Devices:", table.InputCount, table.Inputs);
    PrintDirection(stream, "MIDI Output Devices:", table.OutputCount, table.Outputs);
}

} // namespace quorvane::cli
