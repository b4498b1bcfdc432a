/*
 * Takes a link from the port list to a board that has identified itself: names become table
 * indices, the indices are selected, the link opens and the identity is requested, and the first
 * step that fails ends the sequence with its reason. The session does the same on its own server,
 * where the simulator must be running before the link is built.
 */
#include "BoardLink.h"

#include "link/DeviceProtocol.h"

#include <algorithm>

namespace quorvane::bench {

namespace {

// Where `name` sits among the first `count` entries; -1 when it is not there.
std::int32_t IndexOf(const std::array<MidiPortEntry, kPortTableEntries>& entries,
                     std::uint32_t count, const std::string& name) {
    // The count is capped at the array's size, so the search stays inside the table; of two
    // entries with the same name the first is taken.
    const auto end = entries.begin() + std::min<std::size_t>(count, entries.size());
    const auto found = std::find_if(entries.begin(), end,
                                    [&](const MidiPortEntry& entry) { return entry.Name == name; });
    return found == end ? -1 : static_cast<std::int32_t>(found - entries.begin());
}

} // namespace

bool OpenPorts(MidiLink& link, const std::string& outputName, const std::string& inputName,
               std::string& failure) {
    if (link.EnumerateMidiPorts() == 0) {
        failure = "no MIDI ports are listed";
        return false;
    }
    const PortTable& table = link.MidiPortTable;
    // An index means something only in the table just enumerated, and -1 marks a name that was not
    // found.
    link.SelectedOutputPort = IndexOf(table.Outputs, table.OutputCount, outputName);
    link.SelectedInputPort = IndexOf(table.Inputs, table.InputCount, inputName);
    if (link.SelectedOutputPort < 0 || link.SelectedInputPort < 0) {
        failure = "the ports \"" + outputName + "\" and \"" + inputName + "\" are not listed";
        return false;
    }
    if (link.OpenMidi() != 0) {
        failure = "the ports do not open";
        return false;
    }
    // Open ports do not prove that a board is connected, so an empty identity fails too.
    if (RequestIdentity(link) != 0 || link.DeviceIdentity().empty()) {
        failure = "the board does not answer the identity request";
        return false;
    }
    return true;
}

bool OpenOnSimulator(MidiLink& link, const e2e::SimulatorProgram& simulator, std::string& failure) {
    return OpenPorts(link, e2e::ListedName(simulator.in), e2e::ListedName(simulator.out), failure);
}

JackBoardSession::JackBoardSession(std::vector<std::string> simulatorOptions,
                                   std::optional<int> periodFrames)
    : scene_(std::move(simulatorOptions), periodFrames) {}

bool JackBoardSession::start(std::string& failure) {
    return startPrograms(failure) && openLink(failure);
}

bool JackBoardSession::startPrograms(std::string& failure) {
    return scene_.start(failure);
}

// The link refers to the backend, so the backend is built first; `link()` may be used only after
// this has run.
bool JackBoardSession::openLink(std::string& failure) {
    backend_.emplace("Quorvane Bench");
    link_.emplace(*backend_, settings_.MidiChannel);
    return OpenOnSimulator(*link_, scene_.simulator, failure);
}

} // namespace quorvane::bench
