/*
 * Checks how a MidiLink lists, opens and closes MIDI ports against a ScriptedBackend, whose public
 * fields stand for what the MIDI service answers. Each test sets those fields, calls the link and
 * then compares the return value, the link's state and the backend's own view of its ports.
 * Opening depends on listing first and selecting afterwards. The closing tests that open ports set
 * the refusal or queue counters only after opening, so that the counters bear on sending and
 * closing alone.
 */
#include "CaseNames.h"
#include "FirstPorts.h"
#include "ScriptedBackend.h"
#include "link/MidiLink.h"
#include "settings/DeviceSettings.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using testing::ScriptedBackend;

// Numbers from 0, so Names("Out ", 3) gives "Out 0", "Out 1" and "Out 2"; a count of 0 gives an
// empty list.
std::vector<std::string> Names(const std::string& stem, std::size_t count) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) {
        names.push_back(stem + std::to_string(i));
    }
    return names;
}

// A listing pairs the port count the service claims with the names it can deliver. The two may
// differ: {10, Names("Out ", 3)} claims ten ports but yields three names, which is how a failing
// name query is scripted.
struct ListingCase {
    const char* name;
    PortListing outputs;
    PortListing inputs;
    bool nonZero;
    // The claimed count, not the number of table entries that received a name.
    std::uint32_t outputCount;
    std::size_t outputEntriesFilled;
    std::size_t inputEntriesFilled;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const ListingCase& c, std::ostream* os) {
    *os << c.name;
}

class EnumerateMidiPorts : public ::testing::TestWithParam<ListingCase> {};

TEST_P(EnumerateMidiPorts, FillsTableFromListing) {
    const ListingCase& c = GetParam();
    ScriptedBackend backend;
    backend.outputs = c.outputs;
    backend.inputs = c.inputs;
    DeviceSettings settings;
    MidiLink link(backend, settings.MidiChannel);
    // Both selections start away from -1, so the reset expected at the end can be seen.
    link.SelectedInputPort = 1;
    link.SelectedOutputPort = 2;

    const int result = link.EnumerateMidiPorts();

    // Only zero or non-zero counts. The result follows the names obtained in both directions, not
    // the claimed counts: two claimed ports each way without a single name still give zero.
    EXPECT_EQ(result != 0, c.nonZero);
    EXPECT_EQ(link.MidiPortTable.OutputCount, c.outputCount);
    for (std::size_t i = 0; i < kPortTableEntries; ++i) {
        SCOPED_TRACE(i);
        // Comparing emptiness with the index checks both sides of the boundary: entries below it
        // must have a name and those from it onwards must have none.
        EXPECT_EQ(link.MidiPortTable.Outputs[i].Name.empty(), i >= c.outputEntriesFilled);
        EXPECT_EQ(link.MidiPortTable.Inputs[i].Name.empty(), i >= c.inputEntriesFilled);
        EXPECT_EQ(link.MidiPortTable.Outputs[i].ManufacturerId, 0);
        EXPECT_EQ(link.MidiPortTable.Outputs[i].ProductId, 0);
    }
    EXPECT_EQ(link.SelectedInputPort, -1);
    EXPECT_EQ(link.SelectedOutputPort, -1);
}

// Twelve outputs leave OutputCount at 12 while only ten entries are filled, so code walking the
// table must not use the count as its bound.
INSTANTIATE_TEST_SUITE_P(
    Listings, EnumerateMidiPorts,
    ::testing::Values(
        ListingCase{"OnePair", {1, {"Out"}}, {1, {"In"}}, true, 1, 1, 1},
        ListingCase{
            "TwelveOutputsFillTen", {12, Names("Out ", 12)}, {2, Names("In ", 2)}, true, 12, 10, 2},
        ListingCase{"FailedQueryStopsListing", {10, Names("Out ", 3)}, {1, {"In"}}, true, 10, 3, 1},
        ListingCase{"NoInputsGivesZero", {2, Names("Out ", 2)}, {0, {}}, false, 2, 2, 0},
        ListingCase{"NoOutputsGivesZero", {0, {}}, {3, Names("In ", 3)}, false, 0, 0, 3},
        ListingCase{"FirstQueryFailsInBothDirections", {2, {}}, {2, {}}, false, 2, 0, 0}),
    testing::CaseName{});

TEST(EnumerateMidiPortsNames, AreCutTo31Characters) {
    ScriptedBackend backend;
    // The output name is over the limit and must lose nine characters; the input name is exactly
    // at it and must survive whole.
    backend.outputs = {1, {std::string(40, 'o')}};
    backend.inputs = {1, {std::string(31, 'i')}};
    DeviceSettings settings;
    MidiLink link(backend, settings.MidiChannel);

    link.EnumerateMidiPorts();

    EXPECT_EQ(link.MidiPortTable.Outputs[0].Name, std::string(31, 'o'));
    EXPECT_EQ(link.MidiPortTable.Inputs[0].Name, std::string(31, 'i'));
}

TEST(EnumerateMidiPortsWhileOpen, ReturnsZeroAndChangesNothing) {
    ScriptedBackend backend;
    DeviceSettings settings;
    MidiLink link(backend, settings.MidiChannel);
    ASSERT_TRUE(testing::OpenFirstPorts(link));
    // A copy, so that later changes to the link's table cannot alter what it is compared with.
    const PortTable before = link.MidiPortTable;
    // Changed after opening: a listing that still ran would put these names in the table.
    backend.outputs = {3, Names("Other ", 3)};

    // Zero is also the result of a listing without usable ports, so the value alone does not tell
    // a caller which of the two happened.
    EXPECT_EQ(link.EnumerateMidiPorts(), 0);

    EXPECT_EQ(link.MidiPortTable, before);
    // Index 0 is the selection left by OpenFirstPorts; a listing would have reset it to -1.
    EXPECT_EQ(link.SelectedInputPort, 0);
    EXPECT_EQ(link.SelectedOutputPort, 0);
}

struct OpenCase {
    const char* name;
    bool refuseOutput;
    bool refuseInput;
    int selectedOutput;
    int result;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const OpenCase& c, std::ostream* os) {
    *os << c.name;
}

class OpenMidi : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenMidi, OpensBothOrNothing) {
    const OpenCase& c = GetParam();
    ScriptedBackend backend;
    backend.refuseOpenOutput = c.refuseOutput;
    backend.refuseOpenInput = c.refuseInput;
    DeviceSettings settings;
    MidiLink link(backend, settings.MidiChannel);
    // Must come before the selections are set, because listing resets both of them to -1.
    link.EnumerateMidiPorts();
    link.SelectedOutputPort = c.selectedOutput;
    link.SelectedInputPort = 0;

    EXPECT_EQ(link.OpenMidi(), c.result);

    // The link and both backend ports must agree. With InputRefused this means that an output
    // opened before the refusal may not stay open.
    const bool opened = c.result == 0;
    EXPECT_EQ(link.IsMidiOpen(), opened);
    EXPECT_EQ(backend.outputIsOpen(), opened);
    EXPECT_EQ(backend.inputIsOpen(), opened);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, OpenMidi,
                         ::testing::Values(OpenCase{"Opens", false, false, 0, 0},
                                           OpenCase{"OutputRefused", true, false, 0, -1},
                                           OpenCase{"InputRefused", false, true, 0, -1},
                                           OpenCase{"NoSelection", false, false, -1, -1}),
                         testing::CaseName{});

TEST(CloseMidi, WithNothingOpenOnlyClearsTheFlag) {
    ScriptedBackend backend;
    backend.closeInputRefusals = 1000; // would be visible as a long wait if the port were touched
    DeviceSettings settings;
    MidiLink link(backend, settings.MidiChannel);

    link.CloseMidi();

    EXPECT_FALSE(link.IsMidiOpen());
    // Each refused close takes one off this count, so an unchanged value shows that no close was
    // tried.
    EXPECT_EQ(backend.closeInputRefusals, 1000);
}

TEST(CloseMidi, RetriesAnInputThatRefusesToClose) {
    ScriptedBackend backend;
    DeviceSettings settings;
    MidiLink link(backend, settings.MidiChannel);
    ASSERT_TRUE(testing::OpenFirstPorts(link));
    backend.closeInputRefusals = 3;

    link.CloseMidi();

    EXPECT_FALSE(link.IsMidiOpen());
    EXPECT_FALSE(backend.inputIsOpen());
    EXPECT_FALSE(backend.outputIsOpen());
    // All three refusals were used up, so the input was closed by a later try and not abandoned.
    EXPECT_EQ(backend.closeInputRefusals, 0);
}

TEST(CloseMidi, GivesUpOnAnInputThatNeverCloses) {
    ScriptedBackend backend;
    DeviceSettings settings;
    MidiLink::Timing timing;
    // A short limit keeps the test quick, since the whole of it is expected to pass.
    timing.closeLimit = std::chrono::milliseconds(50);
    MidiLink link(backend, settings.MidiChannel, timing);
    ASSERT_TRUE(testing::OpenFirstPorts(link));
    // Far more refusals than tries fit into 50 ms, so some must be left over when the link gives
    // up.
    backend.closeInputRefusals = 1'000'000;

    link.CloseMidi();

    // The link counts as closed even though the input never agreed to close.
    EXPECT_FALSE(link.IsMidiOpen());
    EXPECT_GT(backend.closeInputRefusals, 0);
}

// A link on the scripted service with the given timing.
struct ScriptedLink {
    explicit ScriptedLink(MidiLink::Timing timing = {})
        : link(backend, settings.MidiChannel, timing) {}
    // Members are built in the order declared here, so the backend and settings must stay above
    // the link that is constructed from them; the link is also destroyed first.
    ScriptedBackend backend;
    DeviceSettings settings;
    MidiLink link;
};

TEST(CloseMidi, WaitsUntilTheServiceHasPassedTheLastMessageOn) {
    ScriptedLink scripted;
    ASSERT_TRUE(testing::OpenFirstPorts(scripted.link));
    ASSERT_EQ(scripted.link.SendControlChange(1, 2), 0);
    // How often the service still reports output as queued; closing has to keep asking until the
    // count is used up.
    scripted.backend.queuedAnswers = 5;

    scripted.link.CloseMidi();

    EXPECT_FALSE(scripted.backend.outputIsOpen());
    EXPECT_FALSE(scripted.backend.closedWithOutputQueued());
    EXPECT_EQ(scripted.backend.queuedAnswers, 0);
}

TEST(CloseMidi, WaitsForTheWireTimeOfWhatWasSent) {
    // Long enough per byte that two short messages clearly outlast the send itself.
    MidiLink::Timing timing;
    timing.byteTime = std::chrono::milliseconds(20);
    ScriptedLink scripted(timing);
    ASSERT_TRUE(testing::OpenFirstPorts(scripted.link));

    const auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(scripted.link.SendNoteOn(60, 100), 0);
    ASSERT_EQ(scripted.link.SendNoteOn(60, 0), 0);
    scripted.link.CloseMidi();

    // Two note messages of three bytes each make 6 bytes, or 120 ms at 20 ms a byte. The clock
    // starts before the first send, and a slow machine can only lengthen the time.
    EXPECT_GE(std::chrono::steady_clock::now() - sent, 6 * timing.byteTime);
    EXPECT_FALSE(scripted.backend.outputIsOpen());
}

TEST(CloseMidi, GivesUpOnOutputThatNeverLeaves) {
    MidiLink::Timing timing;
    timing.closeLimit = std::chrono::milliseconds(50);
    ScriptedLink scripted(timing);
    ASSERT_TRUE(testing::OpenFirstPorts(scripted.link));
    scripted.backend.queuedAnswers = 1'000'000'000;

    scripted.link.CloseMidi();

    EXPECT_FALSE(scripted.link.IsMidiOpen());
    EXPECT_FALSE(scripted.backend.outputIsOpen());
    // The limit wins over the queue: the output is closed although messages are still waiting in
    // it.
    EXPECT_TRUE(scripted.backend.closedWithOutputQueued());
}

} // namespace
} // namespace quorvane
