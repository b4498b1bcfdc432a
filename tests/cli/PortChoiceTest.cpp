// The rules by which the tool picks its input and output port.
#include "PortChoice.h"

#include <gtest/gtest.h>

namespace quorvane::cli {
namespace {

// Runs ChoosePorts over fixed lists of port names and checks either the chosen pair of indexes or
// the exact message that refuses the request. A table covers explicit requests, two further tests
// cover an empty request, where the ports are paired by name, and the last one tries that name
// comparison directly through NamesPairUp. The expected indexes depend on the order of these
// lists.
const std::vector<std::string> kInputs{"Midi Through:0", "UM-ONE:UM-ONE MIDI 1 20:0",
                                       "Quorvane Board Sim Out:out"};
const std::vector<std::string> kOutputs{"Midi Through:0", "UM-ONE:UM-ONE MIDI 1 20:0",
                                        "Quorvane Board Sim In:in"};

struct ChoiceCase {
    const char* what;
    PortRequest request;
    // Empty when the request must be refused; only then is `problem` compared.
    std::optional<ChosenPorts> expected;
    std::string problem;
};

TEST(PortChoice, FollowsNumbersFragmentsAndExactNames) {
    // A request holds the input, the output and a choice for both, which fills in whichever
    // direction was left out. So in "several matches" the input is settled by "0", and ":0" is
    // looked up among the outputs alone, where it occurs in the first two names.
    const ChoiceCase cases[] = {
        {"numbers", {"2", "1", {}}, ChosenPorts{2, 1}, ""},
        {"fragment for both, any case", {{}, {}, {"board sim"}}, ChosenPorts{2, 2}, ""},
        {"--in and --out win over --port", {"0", {}, {"um-one"}}, ChosenPorts{0, 1}, ""},
        {"an exact name wins over names containing it",
         {"Midi Through:0", "0", {}},
         ChosenPorts{0, 0},
         ""},
        {"number out of range", {"3", "0", {}}, std::nullopt, "There is no input port 3."},
        {"no match", {{}, {}, {"Korg"}}, std::nullopt, "No input port name contains \"Korg\"."},
        {"several matches",
         {"0", {}, {":0"}},
         std::nullopt,
         "More than one output port name contains \":0\"; choose one by its number."},
        {"one direction only",
         {"1", {}, {}},
         std::nullopt,
         "Choose the output port too, with --out or --port."},
    };
    for (const ChoiceCase& c : cases) {
        const PortChoice choice = ChoosePorts(kInputs, kOutputs, c.request);
        // Stops the test on a mismatch, so that the optional is not dereferenced empty below.
        ASSERT_EQ(choice.ports.has_value(), c.expected.has_value()) << c.what;
        if (c.expected) {
            EXPECT_EQ(choice.ports->input, c.expected->input) << c.what;
            EXPECT_EQ(choice.ports->output, c.expected->output) << c.what;
        } else {
            EXPECT_EQ(choice.problem, c.problem) << c.what;
        }
    }
}

TEST(PortChoice, WithoutAChoiceTakesTheOnePairWhoseNamesMatch) {
    // The matching names stand at different positions, 1 and 0, so pairing by index would fail
    // here.
    const std::vector<std::string> inputs{"system:midi_capture_1", "Quorvane Board Sim Out:out"};
    const std::vector<std::string> outputs{"Quorvane Board Sim In:in", "Synth:input"};
    const PortChoice choice = ChoosePorts(inputs, outputs, {});
    ASSERT_TRUE(choice.ports.has_value());
    EXPECT_EQ(choice.ports->input, 1U);
    EXPECT_EQ(choice.ports->output, 0U);
}

TEST(PortChoice, WithoutAChoiceRefusesNoneOrSeveralPairs) {
    // All three inputs have a partner here: two names are the same in both lists, and the board's
    // differ only in the direction words.
    EXPECT_EQ(ChoosePorts(kInputs, kOutputs, {}).problem,
              "More than one input and output port pair up by name; choose them with --port, "
              "or --in and --out.");
    EXPECT_EQ(ChoosePorts({"A:out"}, {"B:in"}, {}).problem,
              "No input and output port pair up by name; choose them with --port, or --in and "
              "--out.");
    EXPECT_EQ(ChoosePorts({}, {"B:in"}, {}).problem, "No MIDI interfaces found");
}

TEST(PortChoice, NamesPairUpApartFromDirectionWords) {
    EXPECT_TRUE(NamesPairUp("Quorvane Board Sim Out:out", "Quorvane Board Sim In:in"));
    EXPECT_TRUE(NamesPairUp("system:capture_1", "system:playback_1"));
    EXPECT_TRUE(NamesPairUp("USB MIDI Input", "usb midi output"));
    // The number at the end still counts once the direction words are set aside.
    EXPECT_FALSE(NamesPairUp("system:capture_1", "system:playback_2"));
    EXPECT_FALSE(NamesPairUp("In", "Out")); // nothing left to compare
    EXPECT_FALSE(NamesPairUp("Interface A", "Interface B"));
}

} // namespace
} // namespace quorvane::cli
