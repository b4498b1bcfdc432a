// Every subcommand of the tool, in-process on the simulated board: what it sends, what it
// prints, the files it writes and its exit status.
#include "ExitCodes.h"
#include "ToolFixture.h"
#include "firmware/FirmwareImage.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace quorvane::cli {
namespace {

using rtmidi::MidiApiChoice;
using test::Bytes;
using test::ReadBytes;
using test::ReadText;
using test::WriteBytes;
using test::WriteText;

// An empty `part` is found in every text, so a check means something only when the expected text
// is not empty.
bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Sets QUORVANE_MIDI_API to `value` (unset for null) while it lives, and restores it after.
class MidiApiVariable {
public:
    // The old value is copied into a string before Set runs, because the pointer from getenv may
    // stop being valid once the variable is changed.
    explicit MidiApiVariable(const char* value) {
        if (const char* before = std::getenv(rtmidi::kMidiApiVariable)) {
            saved_ = before;
        }
        Set(value);
    }
    // Declared inside a loop body, the object puts the variable back at the end of each round, so
    // no case sees the value of the one before.
    ~MidiApiVariable() { Set(saved_ ? saved_->c_str() : nullptr); }
    // A copy would restore the variable a second time, at a moment nobody chose, so there are no
    // copies.
    MidiApiVariable(const MidiApiVariable&) = delete;
    MidiApiVariable& operator=(const MidiApiVariable&) = delete;

private:
    static void Set(const char* value) {
#ifdef _WIN32
        // An empty value removes the variable.
        _putenv_s(rtmidi::kMidiApiVariable, value != nullptr ? value : "");
#else
        if (value != nullptr) {
            // The last argument 1 replaces a value that is already there; with 0 the shell's own
            // setting would win over the test's.
            setenv(rtmidi::kMidiApiVariable, value, 1);
        } else {
            unsetenv(rtmidi::kMidiApiVariable);
        }
#endif
    }
    // Empty optional means the variable was not set, which is not the same as a variable set to an
    // empty string; the destructor needs to tell the two apart.
    std::optional<std::string> saved_;
};

// The parameter numbers of the parameter reads (0x21) or writes (0x22) the board received.
std::vector<int> Parameters(const std::vector<std::vector<std::uint8_t>>& received,
                            std::uint8_t command) {
    std::vector<int> numbers;
    for (const auto& message : received) {
        // The size test comes first because byte 4 is read next; it also drops the three-byte
        // channel messages. Bytes 0 and 2 are not looked at.
        if (message.size() > 4 && message[1] == 0x7D && message[3] == command) {
            // Order and repeats are kept, so comparing the result with an expected list also
            // catches a parameter sent twice or out of turn.
            numbers.push_back(message[4]);
        }
    }
    return numbers;
}

// The order counts, as whole vectors are compared: the tool goes through the parameters by rising
// number, with the note priority, 17, at the end.
const std::vector<int> kMainParameters{2, 3, 4, 5, 6, 7, 8, 9, 10, 17};
// The same list without 17, for a board whose firmware is older than 1.40.
const std::vector<int> kMainParametersBefore140{2, 3, 4, 5, 6, 7, 8, 9, 10};

TEST_F(ToolTest, HelpOfTheProgramAndOfEverySubcommand) {
    const ToolRun program = Run({"--help"});
    EXPECT_EQ(program.status, ExitOk);
    EXPECT_TRUE(Contains(program.out, "Exit status:")) << program.out;
    EXPECT_TRUE(Contains(program.out, "--api alsa|jack")) << program.out;
    const std::vector<std::vector<std::string>> subcommands{{"ports"},
                                                            {"identify"},
                                                            {"settings", "get"},
                                                            {"settings", "put"},
                                                            {"dac", "get"},
                                                            {"dac", "put"},
                                                            {"sequence", "get"},
                                                            {"sequence", "put"},
                                                            {"backup"},
                                                            {"backup", "verify"},
                                                            {"restore"},
                                                            {"firmware", "check"},
                                                            {"firmware", "upload"},
                                                            {"bootloader"},
                                                            {"factory-reset"},
                                                            {"cc"},
                                                            {"bend"},
                                                            {"note"}};
    // Each entry is taken by value because \"--help\" is appended to it.
    for (std::vector<std::string> args : subcommands) {
        // The name is taken before \"--help\" is added, or every failure would be labelled
        // \"--help\". For a two-word subcommand it is the second word only, so \"get\" may mean
        // settings, dac or sequence.
        const std::string name = args.back();
        args.push_back("--help");
        const ToolRun run = Run(args);
        EXPECT_EQ(run.status, ExitOk) << name;
        EXPECT_TRUE(Contains(run.out, "Usage:")) << name << ": " << run.out;
    }
}

TEST_F(ToolTest, WrongCommandLinesAreUsageErrors) {
    // In order: no arguments, an unknown subcommand, a group without its action, a controller
    // above 127, a channel above 16, a sequence other than 1 or 2, a routing without --range, and
    // a pitchbend source number 5 where DAC numbers end at 4.
    const std::vector<std::vector<std::string>> wrong{
        {},
        {"reboot"},
        {"settings"},
        {"cc", "128", "0"},
        {"note", "60", "100", "--channel", "17"},
        {"sequence", "get", "3", "seq.syx"},
        {"dac", "put", "--pitchbend", "1", "--modwheel", "2", "--velocity", "0", "--manual1", "3",
         "--manual2", "0"},
        {"dac", "put", "--pitchbend", "5", "--modwheel", "2", "--velocity", "0", "--manual1", "3",
         "--manual2", "0", "--range", "2"},
    };
    for (const auto& args : wrong) {
        const ToolRun run = Run(args);
        EXPECT_EQ(run.status, ExitUsage) << (args.empty() ? "(none)" : args.front());
        EXPECT_FALSE(run.err.empty());
    }
    // A usage error has to be found before anything is sent, so the board must have seen nothing
    // from these runs.
    EXPECT_TRUE(Received().empty());
}

TEST_F(ToolTest, TheMidiServiceIsTheOptionsElseTheEnvironmentsChoice) {
    // A null `variable` runs the case with the variable unset, and \"\" runs it with the variable
    // set but empty; both must lead to the automatic choice.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* variable;
        MidiApiChoice service;
    };
    // The option is accepted before and after the subcommand, and as one word with an equals sign.
    // In the last case the option wins before the variable is judged, so the unknown \"oss\"
    // causes no error.
    const std::vector<Case> cases{
        {"neither", {"ports"}, nullptr, MidiApiChoice::Automatic},
        {"empty variable", {"ports"}, "", MidiApiChoice::Automatic},
        {"option", {"--api", "alsa", "ports"}, nullptr, MidiApiChoice::Alsa},
        {"option after the subcommand", {"ports", "--api=jack"}, nullptr, MidiApiChoice::Jack},
        {"variable", {"ports"}, "jack", MidiApiChoice::Jack},
        {"option over variable", {"--api", "alsa", "ports"}, "jack", MidiApiChoice::Alsa},
        {"option over unknown variable", {"--api", "jack", "ports"}, "oss", MidiApiChoice::Jack},
    };
    for (const Case& test : cases) {
        const MidiApiVariable variable(test.variable);
        // Without the reset, a run that never asked for a service could pass on the value left by
        // the case before.
        requestedApi.reset();
        const ToolRun run = Run(test.args);
        EXPECT_EQ(run.status, ExitOk) << test.name << ": " << run.err;
        // An empty optional equals no service, so this also fails when the run asked for none.
        EXPECT_EQ(requestedApi, test.service) << test.name;
    }
}

TEST_F(ToolTest, AnUnknownMidiServiceIsRefusedBeforeAnyServiceOpens) {
    struct Case {
        std::vector<std::string> args;
        const char* variable;
        std::string message;
    };
    // Names are matched by exact case, so \"ALSA\" is refused. An empty option is an error too,
    // unlike an empty variable, and does not fall back to the valid \"jack\" in the environment.
    // The message starts with whichever source, option or variable, held the bad name.
    const std::vector<Case> cases{
        {{"--api", "ALSA", "ports"},
         nullptr,
         "quorvane-cli: --api: unknown MIDI API \"ALSA\": choose alsa or jack\n"},
        {{"--api", "", "identify"},
         "jack",
         "quorvane-cli: --api: unknown MIDI API \"\": choose alsa or jack\n"},
        {{"ports"},
         "pipewire",
         "quorvane-cli: QUORVANE_MIDI_API: unknown MIDI API \"pipewire\": choose alsa or jack\n"},
    };
    for (const Case& test : cases) {
        const MidiApiVariable variable(test.variable);
        requestedApi.reset();
        const ToolRun run = Run(test.args);
        EXPECT_EQ(run.status, ExitUsage) << test.message;
        EXPECT_EQ(run.err, test.message);
        EXPECT_EQ(run.out, "");
        // The name is checked before the backend is made, so the factory must not have been called
        // at all.
        EXPECT_FALSE(requestedApi.has_value()) << test.message;
    }
}

TEST_F(ToolTest, PortsListsBothDirections) {
    // The outputs come first in this initialiser and the inputs second, each as a count and its
    // names, while the tool lists the inputs first. Numbering starts at 0 again for each
    // direction.
    ports = {{2, {"Synth Out", "Loopback Out"}}, {1, {"Loopback In"}}};
    const ToolRun run = Run({"ports"});
    EXPECT_EQ(run.status, ExitOk);
    EXPECT_EQ(run.out, "MIDI Input Devices:\n  0  Loopback In\n"
                       "MIDI Output Devices:\n  0  Synth Out\n  1  Loopback Out\n");
}

TEST_F(ToolTest, PortProblemsNameThePortsThatExist) {
    // Each direction has a single port, number 0, so input 4 does not exist; the error is followed
    // by both lists to choose from.
    const ToolRun missing = Run({"--in", "4", "--out", "0", "identify"});
    EXPECT_EQ(missing.status, ExitPort);
    EXPECT_EQ(missing.err, "There is no input port 4.\nMIDI Input Devices:\n  0  Loopback In\n"
                           "MIDI Output Devices:\n  0  Loopback Out\n");

    // Here the port exists but cannot be opened, which gives another message and no list, with the
    // same exit status.
    refusals.openInput = true;
    const ToolRun refused = Run({"identify"});
    EXPECT_EQ(refused.status, ExitPort);
    EXPECT_EQ(refused.err, "Unable to open MIDI In and/or Out.\n");

    // For the `ports` subcommand the finding goes to standard output, where the list would have
    // been; for `identify` below, the same text is an error.
    ports = {{0, {}}, {0, {}}};
    const ToolRun none = Run({"ports"});
    EXPECT_EQ(none.status, ExitPort);
    EXPECT_EQ(none.out, "No MIDI interfaces found\n");

    // Said once, not again as the list of ports.
    for (const LoopbackPorts& without :
         {LoopbackPorts{{0, {}}, {0, {}}}, LoopbackPorts{{1, {"Loopback Out"}}, {0, {}}}}) {
        // The second setup has an output but no input, and still counts as having no interfaces,
        // since identify needs both directions.
        ports = without;
        const ToolRun noPorts = Run({"identify"});
        EXPECT_EQ(noPorts.status, ExitPort);
        EXPECT_EQ(noPorts.err, "No MIDI interfaces found\n");
    }
}

// The version shown is the one the tool goes by, as the reading of the note priority shows.
TEST(IdentifyTest, ShowsTheIdentityAndTheVersionTheToolGoesBy) {
    // `identity` is what the board is built with, `identityReply` whether it answers the request
    // properly, and `readsNotePriority` whether the version found is at least 1.40.
    struct Case {
        const char* name;
        std::string identity;
        bool identityReply;
        std::string shown;
        bool readsNotePriority;
    };
    // The second identity needs its explicit length of 16, as a string made from the bare literal
    // would end at the leading NUL. It is shown as blank, yet the version behind it is still read
    // as 1.41. Without a proper reply the version is unknown, but identify still succeeds.
    const std::vector<Case> cases{
        {"Identity", "QUORVANE FW 1.39", true, "Identity: [QUORVANE FW 1.39]\nFirmware: 1.39\n",
         false},
        {"IdentityStartingWithNul", std::string("\0UORVANE FW 1.41", 16), true,
         "Identity: [ ]\nFirmware: 1.41\n", true},
        {"NoIdentityReply", "QUORVANE FW 1.41", false, "Identity: [ ]\nFirmware: unknown\n", false},
    };
    for (const Case& c : cases) {
        // The identity is given at construction, so each case builds its own board.
        sim::BoardSimulator board({c.identity});
        sim::Faults faults;
        faults.wrongReply = !c.identityReply;
        board.setFaults(faults);
        // The factory holds the board by reference, which works because both live in the same loop
        // round and the board is declared first. The requested service is ignored.
        const BackendFactory makeBackend = [&board](rtmidi::MidiApiChoice) {
            return std::make_unique<LoopbackBackend>(board);
        };
        const auto run = [&makeBackend](std::vector<std::string> args) {
            std::ostringstream out;
            std::ostringstream err;
            Console console{out, err};
            // The tool expects the program name as the first argument, as in argv.
            args.insert(args.begin(), "quorvane-cli");
            // The order matters: a braced list is evaluated from left to right, so the tool has
            // run before the two streams are read. Parentheses would not promise that.
            return ToolRun{RunTool(args, makeBackend, console), out.str(), err.str()};
        };
        const ToolRun identify = run({"--port", "loopback", "identify"});
        EXPECT_EQ(identify.status, ExitOk) << c.name << identify.err;
        EXPECT_EQ(identify.out, c.shown) << c.name;
        if (c.identityReply) {
            // This drops what identify sent, so that only the reads of the settings run are
            // judged.
            board.clearReceived();
            EXPECT_EQ(run({"-q", "settings", "get"}).status, ExitOk) << c.name;
            board.waitIdle();
            const std::vector<int> read = Parameters(board.received(), 0x21);
            // The version is not only shown but acted on: 1.39 must give the nine reads, 1.41 the
            // ten that include parameter 17.
            EXPECT_EQ(read, c.readsNotePriority ? kMainParameters : kMainParametersBefore140)
                << c.name;
        }
    }
}

TEST_F(ToolTest, SettingsGetShowsTheTable) {
    // These values carry more bits than the settings use. The low four bits of 0x1F are 15, shown
    // one higher as channel 16; the low seven of 0xFF are 127; the low two of 0x06 are 2.
    board.setParameter(6, 0x1F);  // channel 16
    board.setParameter(8, 0xFF);  // delay 127
    board.setParameter(17, 0x06); // priority 2
    // Parameter 4 is the arpeggiator gate time. The board starts with 1 there, so the 0 in the
    // table shows that the value was really read.
    board.setParameter(4, 0);
    const ToolRun run = Run({"settings", "get"});
    EXPECT_EQ(run.status, ExitOk) << run.err;
    EXPECT_EQ(run.out, "MIDI channel            16\n"
                       "MIDI delay              127\n"
                       "Arpeggiator gate time   0    50%\n"
                       "Arpeggiator end notes   0    Play Once\n"
                       "Arpeggiator down mode   0    Up/Down\n"
                       "Sequence tie            1    Enabled\n"
                       "Sequence stop mode      0    Normal\n"
                       "LFO1 clock start mode   0    Sync to User\n"
                       "MIDI clock rate         0    OFF - LFO is clock source\n"
                       "MIDI note priority      2    Lowest Note\n"
                       "All values successfully received.\n");
    // The reads follow the parameter numbers, not the order of the rows in the table.
    EXPECT_EQ(Parameters(Received(), 0x21), kMainParameters);
}

TEST_F(ToolTest, BeforeFirmware140TheNotePriorityIsNeitherReadNorWritten) {
    // 1.39 is the last version below the limit of 1.40.
    board.setFirmwareVersionText("1.39");
    const ToolRun get = Run({"-q", "settings", "get"});
    EXPECT_EQ(get.status, ExitOk);
    EXPECT_TRUE(Contains(get.out, "MIDI note priority      -    (firmware before 1.40)\n"))
        << get.out;
    EXPECT_EQ(Parameters(Received(), 0x21), kMainParametersBefore140);

    const std::string file = folder.Path("settings.ini");
    // The file sets only the note priority, by the key as the file format spells it. The keys it
    // lacks get defaults, so the put still writes nine parameters, and leaves out just the one the
    // file names.
    WriteText(file, "[MAIN_SETTINGS]\r\nMidiNotePrioity=3\r\n");
    board.clearReceived();
    EXPECT_EQ(Run({"settings", "put", file}).status, ExitOk);
    EXPECT_EQ(Parameters(Received(), 0x22), kMainParametersBefore140);
}

TEST_F(ToolTest, SettingsRoundTripThroughAFile) {
    const std::string file = folder.Path("backup.ini");
    // The board counts channels from 0 and the file from 1, so the 9 stored here becomes
    // MidiChannel=10.
    board.setParameter(6, 9);  // channel 10
    board.setParameter(7, 5);  // clock rate
    board.setParameter(17, 1); // highest note
    const ToolRun saved = Run({"settings", "get", "--ini", file});
    ASSERT_EQ(saved.status, ExitOk) << saved.err;
    // With --ini the values go to the file, and only the closing line is printed, not the table.
    EXPECT_EQ(saved.out, "All values successfully received.\n");
    // The whole file is compared, so the key order, the spelling of the keys and the CR LF line
    // ends are all fixed by this test.
    EXPECT_EQ(ReadText(file), "[MAIN_SETTINGS]\r\nClockStartMode=0\r\nArpEndNotes=0\r\n"
                              "ArpGateTime=1\r\nArpDownMode=0\r\nSequenceTie=1\r\n"
                              "SequenceStopMode=0\r\nMidiChannel=10\r\nMidiClockRate=5\r\n"
                              "MidiDelay=10\r\nMidiNotePrioity=1\r\n");
    // The table before the change is kept as the reference for the end of the round trip.
    const std::string before = Run({"settings", "get"}).out;

    // Clearing the parameters makes the put prove itself: any value that was not 0 before and is
    // not written back would differ in the last comparison.
    for (const int parameter : kMainParameters) {
        board.setParameter(static_cast<std::size_t>(parameter), 0);
    }
    const ToolRun put = Run({"settings", "put", file});
    EXPECT_EQ(put.status, ExitOk) << put.err;
    EXPECT_EQ(put.out, "All values successfully written.\n");
    EXPECT_EQ(Run({"settings", "get"}).out, before);
}

// A file that is no settings file is refused before the board is reached.
TEST_F(ToolTest, SettingsPutRefusesWhatIsNoSettingsFile) {
    const std::string noSuchFile = folder.Path("missing.ini");
    const std::string directory = folder.Root().string();
    const std::string empty = folder.Path("empty.ini");
    WriteText(empty, "");
    const std::string random = folder.Path("random.ini");
    // Bytes that are no text must lead to the same orderly refusal as an empty file.
    WriteBytes(random, {0x00, 0xFF, 0x5B, 0x0A, 0x3D, 0x80, 0x13});
    const std::string otherSection = folder.Path("other.ini");
    // A known key under another section does not count; the section is looked for first.
    WriteText(otherSection, "[Other]\r\nMidiDelay=20\r\n");
    const std::string noKey = folder.Path("nokey.ini");
    // The section alone is not enough. One known key is, as other tests here put files that hold a
    // single setting.
    WriteText(noKey, "[MAIN_SETTINGS]\r\nComment=mine\r\n");
    // On Linux /proc/self/mem can be opened, but reading it from the start fails, which tests an
    // error in the middle of reading rather than at opening.
    const std::vector<std::pair<std::string, std::string>> cases{
        {noSuchFile, "Cannot read " + noSuchFile + ": there is no such file."},
        {directory, "Cannot read " + directory + ": it is a directory."},
        {"/proc/self/mem", "Cannot read /proc/self/mem: reading it failed."},
        {empty, empty + " is not a settings file: it has no MAIN_SETTINGS section."},
        {random, random + " is not a settings file: it has no MAIN_SETTINGS section."},
        {otherSection, otherSection + " is not a settings file: it has no MAIN_SETTINGS section."},
        {noKey, noKey + " is not a settings file: its MAIN_SETTINGS section holds none of the ten "
                        "settings."},
    };
    for (const auto& [file, error] : cases) {
        const ToolRun run = Run({"settings", "put", file});
        EXPECT_EQ(run.status, ExitFile) << file;
        EXPECT_EQ(run.err, error + "\n");
        EXPECT_EQ(run.out, "") << file;
    }
    EXPECT_TRUE(Received().empty()) << "a refused file reached the board";
}

TEST_F(ToolTest, SettingsPutTellsWhatTheFileRulesChangedWhenVerbose) {
    const std::string file = folder.Path("partial.ini");
    // Section and key names are matched whatever their case, and plain LF line ends are accepted.
    // Channel 17 is beyond 16 and becomes 1, \"half\" is no number and gives the default 1, and
    // the delay of 20 is taken as it is.
    WriteText(file, "[main_settings]\nMidiChannel=17\nMIDIDELAY=20\nArpGateTime=half\n");
    // Nine of the ten settings are changed or filled in; the delay is the one left alone.
    const std::vector<std::string> adjustments{
        "ClockStartMode is missing; the default 0 is used.",
        "ArpEndNotes is missing; the default 0 is used.",
        "ArpGateTime=half is not a number; the default 1 is used.",
        "ArpDownMode is missing; the default 0 is used.",
        "SequenceTie is missing; the default 1 is used.",
        "SequenceStopMode is missing; the default 0 is used.",
        "MidiChannel=17 is out of range; 1 is used.",
        "MidiClockRate is missing; the default 0 is used.",
        "MidiNotePrioity is missing; the default 0 is used."};

    // The same adjustments are made without --verbose, but silently and with a successful exit.
    const ToolRun quiet = Run({"settings", "put", file});
    EXPECT_EQ(quiet.status, ExitOk) << quiet.err;
    EXPECT_EQ(quiet.err, "");
    // The board works through what it was sent on its own time, so its state is read only once it
    // is idle.
    board.waitIdle();
    EXPECT_EQ(board.parameter(8), 20) << "the delay the file holds";

    const ToolRun verbose = Run({"--verbose", "settings", "put", file});
    EXPECT_EQ(verbose.status, ExitOk) << verbose.err;
    for (const std::string& adjustment : adjustments) {
        // Each line is looked for on its own, because verbose output may hold other lines too and
        // their order is not part of this test.
        EXPECT_TRUE(Contains(verbose.err, adjustment + "\n")) << adjustment;
    }
    EXPECT_FALSE(Contains(verbose.err, "MidiDelay")) << verbose.err;
}

TEST_F(ToolTest, SettingsFileProblems) {
    // The tool does not create the folder for the user; saving into one that is missing is a file
    // error.
    const std::string unwritable = folder.Path("no-such-folder/backup.ini");
    const ToolRun save = Run({"settings", "get", "--ini", unwritable});
    EXPECT_EQ(save.status, ExitFile);
    EXPECT_EQ(save.err, "Unable to write to " + unwritable + ": there is no such folder.\n");
}

TEST_F(ToolTest, DacGetShowsTheRouting) {
    // Parameter 12 is the pitchbend source, 11 the range and 14 the key velocity source; the rows
    // not set here show what the board starts with.
    board.setParameter(12, 4);
    board.setParameter(11, 9); // more than the range box holds
    board.setParameter(14, 7); // no DAC
    const ToolRun run = Run({"dac", "get"});
    EXPECT_EQ(run.status, ExitOk) << run.err;
    // The two values out of range are treated differently: the range of 9 is shown as its limit,
    // 5, while the source number 7 is kept as it is and only its name becomes OFF.
    EXPECT_EQ(run.out, "Pitchbend           4    DAC4 (n/c)\n"
                       "Mod Wheel/LFO2      2    DAC2 (Cutoff)\n"
                       "Key Velocity        7    OFF\n"
                       "Manual Control 1    3    DAC3 (Res)\n"
                       "Manual Control 2    0    OFF\n"
                       "Range (Semitones)   5\n"
                       "All values successfully received.\n");
}

TEST_F(ToolTest, DacPutWritesTheRouting) {
    // DACs 1 to 4 each get one source, so the check for conflicts has nothing to refuse.
    const ToolRun run = Run({"dac", "put", "--pitchbend", "2", "--modwheel", "0", "--velocity", "1",
                             "--manual1", "4", "--manual2", "3", "--range", "5"});
    EXPECT_EQ(run.status, ExitOk) << run.err;
    EXPECT_EQ(run.out, "All values successfully written.\n");
    board.waitIdle();
    // The parameters are listed as pitchbend, range, mod wheel, velocity, manual 1 and manual 2,
    // to match 2, 5, 0, 1, 4, 3. The outer parentheses keep the macro from splitting its arguments
    // at the commas inside the braces.
    EXPECT_EQ((std::vector<int>{board.parameter(12), board.parameter(11), board.parameter(13),
                                board.parameter(14), board.parameter(15), board.parameter(16)}),
              (std::vector<int>{2, 5, 0, 1, 4, 3}));
}

TEST_F(ToolTest, DacConflictIsRefusedBeforeAnyPortOpens) {
    refusals.openOutput = true; // the conflict is reported, not the port
    // Two DACs are doubly assigned, DAC2 by pitchbend and velocity and DAC4 by mod wheel and
    // manual 1. Only DAC2 is reported.
    const ToolRun run = Run({"dac", "put", "--pitchbend", "2", "--modwheel", "4", "--velocity", "2",
                             "--manual1", "4", "--manual2", "0", "--range", "2"});
    EXPECT_EQ(run.status, ExitUsage);
    EXPECT_EQ(run.err, "Aborted. Only assign one source to DAC2.\n");
    EXPECT_TRUE(Received().empty());
}

TEST_F(ToolTest, SequenceBackupAndRestore) {
    // The fourth byte is the command. This one, 0x25, marks the dump as the board holds it for
    // sequence 2.
    const Bytes dump{0xF0, 0x7D, 0x23, 0x25, 0x10, 0x20, 0x30, 0xF7};
    board.setSequence(2, dump);
    const std::string file = folder.Path("seq.syx");

    const ToolRun get = Run({"sequence", "get", "2", file});
    EXPECT_EQ(get.status, ExitOk) << get.err;
    EXPECT_EQ(get.out, "Sequence 2 read successfully and saved to " + file + ".\n");
    // Saving changes the command from 0x25 to 0x26 and nothing else, since a file must hold a
    // command that the reader accepts for writing.
    EXPECT_EQ(ReadBytes(file), (Bytes{0xF0, 0x7D, 0x23, 0x26, 0x10, 0x20, 0x30, 0xF7}));

    // The file came from sequence 2 and goes to sequence 1, so it is not tied to the place it was
    // read from.
    const ToolRun put = Run({"sequence", "put", "1", file});
    EXPECT_EQ(put.status, ExitOk) << put.err;
    EXPECT_EQ(put.out, "Sequence 1 written OK.\n");
    board.waitIdle();
    // The command byte follows the target: stored as sequence 1 the dump has 0x23, though the file
    // said 0x26. The data bytes arrive unchanged.
    EXPECT_EQ(board.sequence(1), (Bytes{0xF0, 0x7D, 0x23, 0x23, 0x10, 0x20, 0x30, 0xF7}));
}

TEST_F(ToolTest, SequenceFilesTheReaderRejectsAreNotSent) {
    const std::string wrong = folder.Path("wrong.syx");
    // 0x25 is what the board's own dump carries, so a raw dump that was never converted is refused
    // as a file.
    WriteBytes(wrong, {0xF0, 0x7D, 0x23, 0x25, 0xF7});
    const ToolRun rejected = Run({"sequence", "put", "2", wrong});
    EXPECT_EQ(rejected.status, ExitFile);
    EXPECT_EQ(rejected.err, wrong + ": Not command 0x24 or 0x26.\n");

    const ToolRun missing = Run({"sequence", "put", "2", folder.Path("missing.syx")});
    EXPECT_EQ(missing.status, ExitFile);
    EXPECT_EQ(missing.err,
              "Cannot read " + folder.Path("missing.syx") + ": there is no such file.\n");
    EXPECT_TRUE(Received().empty());
}

// A small upgrade file: `count` firmware data messages.
Bytes UpgradeFile(int count) {
    Bytes file;
    for (int i = 0; i < count; ++i) {
        // The counter makes each message different, so a lost or swapped one shows when the bytes
        // are compared. It must stay below 0x80 to be a MIDI data byte, which limits `count` to
        // 128.
        const Bytes message{0xF0, 0x7D, 0x21, static_cast<std::uint8_t>(i), 0x01, 0x02, 0xF7};
        file.insert(file.end(), message.begin(), message.end());
    }
    return file;
}

// One firmware data message of `length` bytes (at least 4), F0 to F7.
Bytes FirmwareMessage(std::size_t length) {
    Bytes message(length, 0x01);
    message[0] = 0xF0;
    message[1] = 0x7D;
    message[2] = 0x21;
    // With a length of 3 this would overwrite the 0x21 just set, and a shorter message would
    // already have been written past its end; hence the minimum of 4.
    message.back() = 0xF7;
    return message;
}

// The pieces follow each other without any separator, as the messages in an upgrade file do.
Bytes Joined(const std::vector<Bytes>& pieces) {
    Bytes joined;
    for (const Bytes& piece : pieces) {
        joined.insert(joined.end(), piece.begin(), piece.end());
    }
    return joined;
}

// The order is kept, so the result checks the sequence of the messages as well as their lengths.
std::vector<std::size_t> Sizes(const std::vector<Bytes>& messages) {
    std::vector<std::size_t> sizes;
    for (const Bytes& message : messages) {
        sizes.push_back(message.size());
    }
    return sizes;
}

TEST_F(ToolTest, FirmwareUploadAfterStartingTheBootloader) {
    const std::string file = folder.Path("upgrade.syx");
    WriteBytes(file, UpgradeFile(3));

    // The upload works only on a board that is already in its bootloader, so this run has to come
    // first.
    const ToolRun bootloader = Run({"bootloader"});
    EXPECT_EQ(bootloader.status, ExitOk) << bootloader.err;
    EXPECT_EQ(bootloader.out, "");
    board.waitIdle();
    // An assertion that ends the test, because an upload to a board outside the bootloader could
    // only fail for that reason.
    ASSERT_TRUE(board.inBootloader());

    const ToolRun upload = Run({"firmware", "upload", file});
    EXPECT_EQ(upload.status, ExitOk) << upload.err;
    EXPECT_EQ(upload.out, "Success! \n");
    // What will be sent, then the bar; no question, as stdin is no terminal.
    const std::string summary =
        file +
        ": 3 messages, 21 bytes, 7 ms on the wire at DIN MIDI speed\n  3 messages of 7 bytes\n";
    // rfind with position 0 looks only at the start, so this means \"begins with\". It must end
    // the test on failure, since the substr below relies on the summary being there. The time is
    // 21 bytes at 3125 bytes a second, 6.72 ms, rounded to 7.
    ASSERT_EQ(upload.err.rfind(summary, 0), 0U) << upload.err;
    const std::string bar = upload.err.substr(summary.size());
    // One line, full, written once the upload is over: the stream is no terminal.
    EXPECT_EQ(bar.rfind("[##############################]  3 messages sent", 0), 0U) << bar;
    // At a terminal a bar would be redrawn in place with carriage returns; in a log that would be
    // clutter, so there is one line and no carriage return.
    EXPECT_EQ(std::count(bar.begin(), bar.end(), '\n'), 1) << bar;
    EXPECT_EQ(bar.find('\r'), std::string::npos) << bar;
    board.waitIdle();
    // The messages are put end to end again so that the upload can be compared with the file byte
    // by byte.
    Bytes uploaded;
    for (const Bytes& message : board.firmwareMessages()) {
        uploaded.insert(uploaded.end(), message.begin(), message.end());
    }
    EXPECT_EQ(uploaded, UpgradeFile(3));
}

// The check reports what the upload then sends: the same messages, the same summary.
TEST_F(ToolTest, FirmwareCheckTellsWhatTheUploadSends) {
    struct Case {
        const char* name;
        Bytes file;
        std::vector<std::size_t> sent;
        std::string summary;
    };
    // MIDI at DIN speed takes 0.32 ms a byte, so 7, 30 and 12 bytes give 2.24, 9.6 and 3.84 ms,
    // rounded to whole ones. In the last case the three trailing bytes are left out of the count:
    // 12, not 15. The grouping affects only the summary; the sizes sent keep the file's order.
    const std::vector<Case> cases{
        {"one message",
         FirmwareMessage(7),
         {7},
         "1 message, 7 bytes, 2 ms on the wire at DIN MIDI speed\n  1 message of 7 bytes\n"},
        {"equal sizes grouped in order of first appearance",
         Joined({FirmwareMessage(9), FirmwareMessage(7), FirmwareMessage(9), FirmwareMessage(5)}),
         {9, 7, 9, 5},
         "4 messages, 30 bytes, 10 ms on the wire at DIN MIDI speed\n"
         "  2 messages of 9 bytes, 1 of 7 bytes, 1 of 5 bytes\n"},
        {"what follows the last message is not sent",
         Joined({FirmwareMessage(6), FirmwareMessage(6), {0xF7, 0x0D, 0x0A}}),
         {6, 6},
         "2 messages, 12 bytes, 4 ms on the wire at DIN MIDI speed\n  2 messages of 6 bytes\n"},
    };
    const std::string file = folder.Path("upgrade.syx");
    for (const Case& c : cases) {
        WriteBytes(file, c.file);
        // The upload of the previous round did ask for a service, so the record is cleared before
        // the check is judged.
        requestedApi.reset();
        const ToolRun check = Run({"firmware", "check", file});
        EXPECT_EQ(check.status, ExitOk) << c.name << ": " << check.err;
        EXPECT_EQ(check.out, file + ": " + c.summary) << c.name;
        EXPECT_FALSE(requestedApi.has_value()) << c.name << ": the check opened the MIDI service";

        // The check needs no board, but the upload that follows does, and in this state.
        board.enterBootloader();
        const ToolRun upload = Run({"firmware", "upload", file});
        EXPECT_EQ(upload.status, ExitOk) << c.name << ": " << upload.err;
        // The check prints the summary as its result, on standard output; the upload prints the
        // same text on the error stream, before its progress bar.
        EXPECT_EQ(upload.err.rfind(check.out, 0), 0U) << c.name << ": " << upload.err;
        board.waitIdle();
        EXPECT_EQ(Sizes(board.firmwareMessages()), c.sent) << c.name;
    }

    // Seconds for a full-sized file; the summary is the result, so --quiet keeps it.
    std::vector<Bytes> messages(20, FirmwareMessage(2048));
    // 20 times 2048 plus 517 is 41477 bytes, or about 13273 ms, which is long enough to be given
    // as 13.3 s.
    messages.push_back(FirmwareMessage(517));
    WriteBytes(file, Joined(messages));
    EXPECT_EQ(Run({"-q", "firmware", "check", file}).out,
              file + ": 21 messages, 41477 bytes, 13.3 s on the wire at DIN MIDI speed\n"
                     "  20 messages of 2048 bytes, 1 of 517 bytes\n");
}

TEST_F(ToolTest, FirmwareFilesTheReaderRejects) {
    const std::string wrong = folder.Path("wrong.syx");
    // Complete from F0 to F7, but with 0x22 where firmware data has 0x21.
    WriteBytes(wrong, {0xF0, 0x7D, 0x22, 0x00, 0xF7});
    const std::string unterminated = folder.Path("unterminated.syx");
    // The first message is whole and the second has no F7. The file is refused as a whole, rather
    // than sent up to the break.
    WriteBytes(unterminated, {0xF0, 0x7D, 0x21, 0x00, 0xF7, 0xF0, 0x7D, 0x21, 0x01});
    const std::string missing = folder.Path("missing.syx");
    // Well-formed as far as the reader reads, and one message beyond its limit.
    const std::string tooLarge = folder.Path("large.syx");
    // The limit of 4194304 bytes is 2048 messages of 2048 bytes; the one added makes 4196352.
    WriteBytes(tooLarge,
               Joined(std::vector<Bytes>(kFirmwareFileSizeMax / 2048 + 1, FirmwareMessage(2048))));
    const std::vector<std::pair<std::string, std::string>> cases{
        {wrong, wrong + ": Wrong file type."},
        {unterminated, unterminated + ": Wrong file type."},
        {missing, "Cannot read " + missing + ": there is no such file."},
        {"/proc/self/mem", "Cannot read /proc/self/mem: reading it failed."},
        {tooLarge, tooLarge + " is not an upgrade file: it is larger than 4194304 bytes."},
    };
    // Both commands must refuse the same files in the same words, so that a file which passes the
    // check is not turned down by the upload.
    for (const char* command : {"check", "upload"}) {
        for (const auto& [file, error] : cases) {
            const ToolRun rejected = Run({"firmware", command, file});
            EXPECT_EQ(rejected.status, ExitFile) << command << ' ' << file;
            EXPECT_EQ(rejected.err, error + "\n") << command;
            EXPECT_EQ(rejected.out, "") << command << ' ' << file;
        }
    }
    // The loops do not clear the record, so this one check covers all ten runs.
    EXPECT_FALSE(requestedApi.has_value()) << "a refused file opened the MIDI service";
    EXPECT_TRUE(Received().empty());
}

// At a terminal the upload asks first; only y or yes sends, and --yes sends without asking.
TEST_F(ToolTest, FirmwareUploadAsksAtATerminal) {
    struct Case {
        const char* typed;
        bool yes;
        bool sent;
    };
    // Spaces around the answer and its case are ignored, but \"yess\" is not taken for yes. An
    // empty line and the end of the input both mean no. In the last case --yes wins, and the typed
    // \"n\" is never asked for.
    const std::vector<Case> cases{
        {"y\n", false, true},  {"yes\n", false, true}, {" YES \n", false, true},
        {"n\n", false, false}, {"\n", false, false},   {"yess\n", false, false},
        {"", false, false}, // the end of the input
        {"n\n", true, true},
    };
    const std::string file = folder.Path("upgrade.syx");
    WriteBytes(file, UpgradeFile(2));
    const std::string question = "Upload 2 messages to the board? [y/N] ";
    for (const Case& c : cases) {
        board.enterBootloader();
        // Cleared for each case, so that a cancelled upload is not blamed for the service an
        // earlier one opened.
        requestedApi.reset();
        // With input given here the tool takes itself to be at a terminal; the other upload tests
        // leave it unset and are not asked.
        terminalInput = c.typed;
        std::vector<std::string> args{"firmware", "upload", file};
        if (c.yes) {
            args.push_back("--yes");
        }
        const ToolRun run = Run(args);
        // The question must appear exactly when --yes is absent, whatever the answer is.
        EXPECT_EQ(Contains(run.err, question), !c.yes) << c.typed << ": " << run.err;
        board.waitIdle();
        if (c.sent) {
            EXPECT_EQ(run.status, ExitOk) << c.typed << ": " << run.err;
            EXPECT_EQ(board.firmwareMessages().size(), 2U) << c.typed;
        } else {
            EXPECT_EQ(run.status, ExitCancelled) << c.typed;
            EXPECT_TRUE(Contains(run.err, "Upload cancelled: nothing was sent.\n")) << run.err;
            // The answer is awaited before the MIDI service is opened, so a cancelled upload does
            // not occupy a port.
            EXPECT_FALSE(requestedApi.has_value()) << c.typed << ": the MIDI service was opened";
            EXPECT_TRUE(board.firmwareMessages().empty()) << c.typed;
        }
    }

    // With --quiet, the person asked still sees first what the question is about.
    terminalInput = "n\n";
    const ToolRun quiet = Run({"-q", "firmware", "upload", file});
    EXPECT_EQ(quiet.status, ExitCancelled);
    EXPECT_EQ(quiet.err.rfind(file + ": 2 messages, 14 bytes", 0), 0U) << quiet.err;
    // The summary is followed directly by the question, with nothing in between, even though
    // --quiet would otherwise hold the summary back.
    EXPECT_TRUE(Contains(quiet.err, "2 messages of 7 bytes\n" + question)) << quiet.err;
}

TEST_F(ToolTest, FactoryResetRestoresTheBoardsDefaults) {
    // Any value other than the default of 10 will do; it has to differ, or the reset would not
    // show.
    board.setParameter(8, 99);
    const ToolRun run = Run({"factory-reset"});
    EXPECT_EQ(run.status, ExitOk) << run.err;
    board.waitIdle();
    EXPECT_EQ(board.parameter(8), 10);
}

TEST_F(ToolTest, LiveMessagesGoOutOnTheChosenChannel) {
    // Without --channel the message goes out on channel 1, status byte 0xB0.
    EXPECT_EQ(Run({"cc", "74", "100"}).status, ExitOk);
    // 16383 is the largest 14-bit value, 127 times 128 plus 127, so both data bytes are 0x7F.
    // Channel 16 is sent as 15, which makes the status byte 0xEF.
    EXPECT_EQ(Run({"bend", "16383", "--channel", "16"}).status, ExitOk);
    // The note is ended by the same run, after a wait of 0, with a second note-on at velocity 0
    // rather than a note-off message. Channel 3 gives 0x92 for both.
    EXPECT_EQ(Run({"note", "60", "90", "--off-after", "0", "--channel", "3"}).status, ExitOk);
    EXPECT_EQ(Received(), (std::vector<Bytes>{
                              {0xB0, 74, 100}, {0xEF, 0x7F, 0x7F}, {0x92, 60, 90}, {0x92, 60, 0}}));
}

// One failure of each subcommand that talks to the board, and how the tool reports it.
struct FailureCase {
    std::vector<std::string> args;
    // An empty initialiser stands for a board that behaves normally.
    sim::Faults faults;
    bool inBootloader;
    int status;
    // The complete error output, not a part of it.
    std::string error;
};

TEST_F(ToolTest, FailuresOfTheBoardGiveTheirMessageAndStatus) {
    const std::string settingsFile = folder.Path("settings.ini");
    // One known key is enough for a valid file, so the failure below comes from the board.
    WriteText(settingsFile, "[MAIN_SETTINGS]\r\nMidiChannel=1\r\n");
    const std::string sequenceFile = folder.Path("seq.syx");
    // 0x24 is one of the two commands the reader accepts, so this file passes and the writing
    // itself is what fails.
    WriteBytes(sequenceFile, {0xF0, 0x7D, 0x23, 0x24, 0x01, 0xF7});
    const std::string upgradeFile = folder.Path("upgrade.syx");
    WriteBytes(upgradeFile, UpgradeFile(2));
    // A silent board cannot be told from a missing one, so such cases end with ExitNoBoard.
    const sim::Faults silent{.silent = true};
    // A wrong answer still shows that a board is there, so the run goes on and fails later, with
    // ExitBoard.
    const sim::Faults wrongReply{.wrongReply = true};
    const sim::Faults noAck{.noAcknowledgement = true};
    const std::string notFound = "Quorvane not found (could not read the version number).\n"
                                 "Reset the MIDI Interface and/or synth\n";
    // The upload appears twice: outside the bootloader with no fault set it ends in \"Burn
    // failed\", and inside it without acknowledgements in \"No acknowledge\".
    const std::vector<FailureCase> cases{
        {{"identify"}, silent, false, ExitNoBoard, notFound},
        {{"settings", "get"}, wrongReply, false, ExitBoard, "One or more values not read.\n"},
        {{"settings", "put", settingsFile},
         noAck,
         false,
         ExitBoard,
         "One or more values not written.\n"},
        {{"dac", "get"}, silent, false, ExitNoBoard, notFound},
        {{"dac", "put", "--pitchbend", "1", "--modwheel", "2", "--velocity", "0", "--manual1", "3",
          "--manual2", "0", "--range", "2"},
         noAck,
         false,
         ExitBoard,
         "One or more values not written.\n"},
        {{"sequence", "get", "1", folder.Path("out.syx")},
         wrongReply,
         false,
         ExitBoard,
         "Failure reading Sequence 1.\n"},
        {{"sequence", "put", "2", sequenceFile},
         noAck,
         false,
         ExitBoard,
         "Failure writing Sequence 2.\n"},
        {{"firmware", "upload", upgradeFile},
         {},
         false,
         ExitBoard,
         "Burn failed. Did you enable bootloader?\n"},
        {{"bootloader"}, noAck, false, ExitBoard, "Quorvane did not acknowledge command .\n"},
        {{"factory-reset"}, silent, false, ExitNoBoard, notFound},
        // Last: the bootloader answers nothing but firmware data.
        {{"firmware", "upload", upgradeFile},
         noAck,
         true,
         ExitBoard,
         "No acknowledge from keyboard. Did you enable bootloader?\n"},
    };
    for (const FailureCase& c : cases) {
        // The board is shared by all cases, so each one sets its own faults in place of the
        // previous ones.
        board.setFaults(c.faults);
        if (c.inBootloader) {
            board.enterBootloader();
        }
        // Quiet mode leaves out the upload's summary, so the error output can be compared as a
        // whole.
        std::vector<std::string> args{"-q"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun failed = Run(args);
        EXPECT_EQ(failed.status, c.status) << c.args[0] << ' ' << c.error;
        EXPECT_EQ(failed.err, c.error) << c.args[0];
        EXPECT_EQ(failed.out, "") << c.args[0];
    }
}

TEST_F(ToolTest, ARefusedLiveMessageIsReported) {
    // The port opens normally and only the sending fails, so the status is ExitBoard and not
    // ExitPort.
    refusals.send = true;
    const ToolRun run = Run({"note", "60", "100"});
    EXPECT_EQ(run.status, ExitBoard);
    EXPECT_EQ(run.err, "Value not written.\n");
}

} // namespace
} // namespace quorvane::cli
