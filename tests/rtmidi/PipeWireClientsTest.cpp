// What the program sets for PipeWire's libjack when it opens its JACK clients: the user's own
// choices of cycle and quantum lock win, and the environment is put back afterwards, so that no
// process the program starts inherits any of it.

#include "PipeWireClients.h"

#include "CaseNames.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ostream>

namespace quorvane::rtmidi {
namespace {

// Debian's jack.conf mentions the keys only in comments.
constexpr const char* kShippedJackConf = "jack.properties = {\n"
                                         "    #node.latency       = 1024/48000\n"
                                         "    #node.lock-quantum  = true\n"
                                         "    #node.force-quantum = 0\n"
                                         "}\n";

// The two answers are independent: a case may choose the cycle, the quantum lock, or neither.
struct ChoiceCase {
    const char* name;
    PipeWireClientSettings settings;
    bool cycleChosen;
    bool lockChosen;
};

void PrintTo(const ChoiceCase& choiceCase, std::ostream* out) {
    *out << choiceCase.name;
}

// Puts the text after the shipped file, so every config case also proves that the commented keys
// there don't count as choices.
PipeWireClientSettings Config(std::string text) {
    PipeWireClientSettings settings;
    settings.configTexts = {kShippedJackConf, std::move(text)};
    return settings;
}

// Fills in the props alone, leaving the variables and config texts empty, so the answer can come
// from nowhere else.
PipeWireClientSettings Props(std::string props) {
    PipeWireClientSettings settings;
    settings.props = std::move(props);
    return settings;
}

class UserChoices : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(UserChoices, AreFoundWhereverLibjackReadsThem) {
    EXPECT_EQ(UserChoosesCycle(GetParam().settings), GetParam().cycleChosen);
    EXPECT_EQ(UserChoosesQuantumLock(GetParam().settings), GetParam().lockChosen);
}

// A key counts by being present, whatever its value: node.lock-quantum = false is still a choice
// of lock. A rule counts even when it matches another program's client. Text after # is ignored
// unless the # is inside quotes, so "a#b" doesn't hide the node.latency behind it. Keys must match
// whole: node.latency-offset-msec begins with node.latency but chooses nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, UserChoices,
    ::testing::Values(
        ChoiceCase{"NothingSet", Config(""), false, false},
        ChoiceCase{"LatencyVariable", {"512/48000", {}, {}, {}}, true, false},
        ChoiceCase{"QuantumVariableOfPwJack", {{}, "512/48000", {}, {}}, true, false},
        ChoiceCase{"PropsWithLatency", Props("{ node.latency = 512/48000 }"), true, false},
        ChoiceCase{"PropsWithQuotedForceQuantum", Props("\"node.force-quantum\" = 512"), true,
                   false},
        ChoiceCase{"PropsWithOtherKeys", Props("{ jack.fix-midi-events = false }"), false, false},
        ChoiceCase{"PropsWithQuantumLock", Props("{ node.lock-quantum = true }"), false, true},
        ChoiceCase{"ConfigProperties",
                   Config("jack.properties = {\n    node.latency = 512/48000\n}\n"), true, false},
        ChoiceCase{"ConfigRuleForOneProgram",
                   Config("jack.rules = [ { matches = [ { client.name = \"Ardour\" } ]\n"
                          "  actions = { update-props = { node.force-quantum = 128 } } } ]\n"),
                   true, false},
        ChoiceCase{"ConfigKeysInCommentsOnly",
                   Config("jack.properties = { # node.latency = 512/48000\n}\n"), false, false},
        ChoiceCase{"HashInsideAQuotedString",
                   Config("jack.properties = { node.name = \"a#b\" node.latency = 64/48000 }"),
                   true, false},
        ChoiceCase{"LongerKeyOfTheSameStem",
                   Config("jack.properties = { node.latency-offset-msec = 5 }"), false, false},
        ChoiceCase{"ConfigLock", Config("jack.properties = { node.lock-quantum = false }"), false,
                   true}),
    testing::CaseName{});

// An empty user means the variable isn't set, which is different from a set but empty string.
struct PropsCase {
    const char* name;
    std::optional<std::string> user;
    std::string combined;
};

void PrintTo(const PropsCase& propsCase, std::ostream* out) {
    *out << propsCase.name;
}

class PropsOfTheProgram : public ::testing::TestWithParam<PropsCase> {};

TEST_P(PropsOfTheProgram, GoInFrontOfTheUsers) {
    EXPECT_EQ(PropsWith("node.lock-quantum = false", GetParam().user), GetParam().combined);
}

// With braces, the program's property goes right after the user's opening brace and the blanks
// before that brace are dropped. The two spaces in the result are the added separator and the
// blank the user had after the brace. Without braces the two texts are joined by one space and
// stay unbraced.
INSTANTIATE_TEST_SUITE_P(
    Cases, PropsOfTheProgram,
    ::testing::Values(PropsCase{"NoneOfTheUsers", std::nullopt, "{ node.lock-quantum = false }"},
                      PropsCase{"UsersInBraces", "  { jack.fix-midi-events = false }",
                                "{ node.lock-quantum = false  jack.fix-midi-events = false }"},
                      PropsCase{"UsersWithoutBraces", "jack.fix-midi-events = false",
                                "node.lock-quantum = false jack.fix-midi-events = false"}),
    testing::CaseName{});

// Sets or clears a variable for one test and puts it back afterwards.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        // The old value is copied before Set runs, because setenv may invalidate the pointer that
        // getenv returned.
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        Set(value);
    }
    // A variable that was unset before is unset again, not left behind as an empty string.
    ~ScopedVariable() { Set(old_ ? old_->c_str() : nullptr); }
    // A copy would restore the variable a second time, at the end of its own lifetime.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // Null means clear. The 1 makes setenv replace an existing value, which both the constructor
    // and the destructor rely on.
    void Set(const char* value) {
        if (value != nullptr) {
            setenv(name_.c_str(), value, 1);
        } else {
            unsetenv(name_.c_str());
        }
    }
    std::string name_;
    std::optional<std::string> old_;
};

// Copies the value out, so it stays valid after later changes to the environment, and keeps unset
// apart from empty.
std::optional<std::string> Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

TEST(PipeWireClientEnvironment, HoldsTheRequestOnlyWhileClientsOpen) {
    // All three variables are pinned first, so that nothing set on the machine running the test
    // can pass for a user's choice.
    const ScopedVariable latency("PIPEWIRE_LATENCY", nullptr);
    const ScopedVariable props("PIPEWIRE_PROPS", "{ jack.fix-midi-events = false }");
    const ScopedVariable quantum("PIPEWIRE_QUANTUM", nullptr);
    {
        // These settings choose neither cycle nor lock, so with true both requests are made: the
        // latency variable appears and the lock goes in front of the user's props. The inner block
        // ends the object's lifetime before the checks below.
        const PipeWireClientEnvironment environment(Props("{ jack.fix-midi-events = false }"),
                                                    true);
        EXPECT_EQ(Variable("PIPEWIRE_LATENCY"), std::string(kShortCycleLatency));
        EXPECT_EQ(Variable("PIPEWIRE_PROPS"),
                  "{ node.lock-quantum = false  jack.fix-midi-events = false }");
    }
    // Restoring means unset for the latency variable and the original text for the props.
    EXPECT_EQ(Variable("PIPEWIRE_LATENCY"), std::nullopt);
    EXPECT_EQ(Variable("PIPEWIRE_PROPS"), "{ jack.fix-midi-events = false }");
    {
        // Nothing is chosen here either, so it is the false that keeps the latency variable unset.
        const PipeWireClientEnvironment environment(Config(""), false);
        EXPECT_EQ(Variable("PIPEWIRE_LATENCY"), std::nullopt);
    }
}

TEST(PipeWireClientEnvironment, LeavesTheUsersChoicesAlone) {
    const ScopedVariable latency("PIPEWIRE_LATENCY", nullptr);
    const ScopedVariable props("PIPEWIRE_PROPS", "{ node.lock-quantum = true }");
    // The quantum variable counts as a choice of cycle and the props above as a choice of lock, so
    // both requests must be withheld.
    const ScopedVariable quantum("PIPEWIRE_QUANTUM", "512/48000");
    {
        // Reads the settings from the variables set above, so this covers the way from the
        // environment to the decision, even though true asks for the requests.
        const PipeWireClientEnvironment environment(ReadPipeWireClientSettings(), true);
        EXPECT_EQ(Variable("PIPEWIRE_LATENCY"), std::nullopt);
        EXPECT_EQ(Variable("PIPEWIRE_PROPS"), "{ node.lock-quantum = true }");
    }
    EXPECT_EQ(Variable("PIPEWIRE_QUANTUM"), "512/48000");
}

// The user's jack.conf.d, as PipeWire's libjack finds it through XDG_CONFIG_HOME.
TEST(PipeWireClientSettings, AreReadFromTheUsersConfigFolder) {
    // mkdtemp overwrites the six X in place, so the template must be a writable string, and
    // pattern holds the real folder name afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-pw-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path home(pattern);
    const std::filesystem::path dropIns = home / "pipewire" / "jack.conf.d";
    std::filesystem::create_directories(dropIns);
    const ScopedVariable config("XDG_CONFIG_HOME", home.c_str());
    // Cleared so that a value from outside can't send the lookup to a different folder.
    const ScopedVariable folder("PIPEWIRE_CONFIG_DIR", nullptr);

    // Checked before the file exists, so the true below can be put down to latency.conf.
    EXPECT_FALSE(UserChoosesCycle(ReadPipeWireClientSettings()));
    // The temporary stream closes at the end of this statement, which writes the text to disk
    // before the next read.
    std::ofstream(dropIns / "latency.conf") << "jack.properties = { node.latency = 512/48000 }\n";
    EXPECT_TRUE(UserChoosesCycle(ReadPipeWireClientSettings()));
    std::filesystem::remove_all(home);
}

} // namespace
} // namespace quorvane::rtmidi
