// backup, backup verify and restore in-process on the simulated board: the round trip, the
// parts a restore chooses, its dry run, the refusals before anything is sent, and what failures
// part-way leave behind.
#include "BackupFiles.h"
#include "CaseNames.h"
#include "ExitCodes.h"
#include "Sha256.h"
#include "ToolFixture.h"
#include "VersionText.h"
#include "link/ForwardingBackend.h"
#include "platform/Utf8Path.h"

#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace quorvane::cli {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::ReadBytes;
using test::ReadText;

// Plain substring search, used by the tests where the tool's text holds parts they cannot fix,
// such as a version, or where one line of a longer output matters. An empty `part` is found in any
// text, so a caller has to pass something.
bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// `text` with its first `from` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    // A `from` that is missing is reported with EXPECT, as ASSERT needs a function that returns
    // void. The text then comes back unchanged, so the calling test runs on with an unedited file
    // and tends to fail a second time further down; the first message names the real cause.
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from << " not in\n" << text;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Records the checksums of the files of backup `dir` as they are now, as a person who edits a
// backup by hand and updates its manifest would.
void Rehash(const std::string& dir) {
    // Reading the manifest through ParseManifest and writing it through ManifestJson keeps its
    // other members as they were. The ASSERT below leaves this helper alone, not the test that
    // called it.
    const ManifestReading reading =
        ParseManifest(ReadText(dir + "/backup.json"), BackupFileNames());
    ASSERT_TRUE(reading.manifest) << reading.refusal;
    Manifest manifest = *reading.manifest;
    // The binding is a reference, so each new checksum goes straight into the copied manifest. The
    // data files must already hold their edited text here; a file changed after this call would be
    // refused for its checksum again.
    for (auto& [file, checksum] : manifest.files) {
        checksum = Sha256Hex(ReadText(dir + "/" + file));
    }
    test::WriteText(dir + "/backup.json", ManifestJson(manifest));
}

// Byte 3 is the command, 0x22 for a parameter write, and byte 4 the parameter's number, 17 for the
// note priority. The size is checked first, as shorter messages such as the five bytes of an empty
// sequence have F7 at index 4 and others could end sooner.
bool WritesNotePriority(const std::vector<std::vector<std::uint8_t>>& received) {
    return std::any_of(received.begin(), received.end(), [](const auto& message) {
        return message.size() > 4 && message[3] == 0x22 && message[4] == 17;
    });
}

// The loopback service with a board that falls silent from its `answered`+1st SysEx message on,
// as a board that is switched off or unplugged in the middle of a run.
class FallsSilent final : public ForwardingBackend {
public:
    // The base only keeps the reference to `loopback_` until the member exists.
    FallsSilent(sim::BoardSimulator& board, std::size_t answered)
        : ForwardingBackend(loopback_), board_(board), loopback_(board), answered_(answered) {}

    bool sendSysEx(std::span<const std::uint8_t> message) override {
        // The count is compared before it is raised, so `answered` messages get through first.
        // With `answered` 1, the first message sees 0 and is answered; the second sees 1 and sets
        // the fault before it is forwarded, so it already meets a silent board. The comparison
        // holds once, and the fault stays on the board after that.
        if (sent_++ == answered_) {
            board_.setFaults({.silent = true});
        }
        return inner().sendSysEx(message);
    }

private:
    // The board belongs to the fixture and outlives this backend, and so does the fault set on it.
    // RunFallingSilent has to clear it before the next run.
    sim::BoardSimulator& board_;
    LoopbackBackend loopback_;
    std::size_t answered_;
    std::size_t sent_ = 0;
};

// The loopback service with a board on which `act` runs as the `at`th SysEx message is sent: a
// signal, or another program's doing in the middle of a run.
class ActsAtSend final : public ForwardingBackend {
public:
    ActsAtSend(sim::BoardSimulator& board, std::size_t at, std::function<void()> act)
        : ForwardingBackend(loopback_), loopback_(board), at_(at), act_(std::move(act)) {}

    bool sendSysEx(std::span<const std::uint8_t> message) override {
        // The count is raised before it is compared, so `at` counts from 1 and 0 would never act.
        // `act_` runs on the sending thread and is finished before the message goes on. The
        // message itself is still sent, which is why a signal at message 11 of a restore still
        // lets the last main setting reach the board.
        if (++sent_ == at_) {
            act_();
        }
        return inner().sendSysEx(message);
    }

private:
    LoopbackBackend loopback_;
    std::size_t at_;
    std::function<void()> act_;
    std::size_t sent_ = 0;
};

// The names in `folder`, sorted: what a run left there.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives names in no promised order, so they are sorted to be compared with
    // a fixed list. A backup sorts as backup.json, sequence1.syx, sequence2.syx, settings.ini.
    std::sort(names.begin(), names.end());
    return names;
}

// Both sequences are in the form the board sends them, with 0x23 or 0x25 in byte 3; the backup's
// files hold 0x24 and 0x26 there and the same bytes otherwise. Their lengths, 8 and 9 bytes, are
// quoted in the texts the dry-run and verify tests expect, so a change here has to be made there
// too.
const Bytes kSequence1{0xF0, 0x7D, 0x23, 0x23, 0x01, 0x02, 0x03, 0xF7};
const Bytes kSequence2{0xF0, 0x7D, 0x23, 0x25, 0x40, 0x50, 0x60, 0x70, 0xF7};

// The fixture gives each test a simulated board with known values and a folder of its own, and
// adds runs in which the board or the process is disturbed at a counted message. Those counts rest
// on the order of the tool's exchanges: 1 for the identity, 10 for the main settings, 6 for the
// DAC routing and 2 for the sequences. An exchange added or moved shifts the numbers in many
// tests.
class BackupTest : public ToolTest {
protected:
    // DryRunWithABoardListsWhatWouldChange calls this again before each of its cases, so it must
    // put back whatever those cases alter and must give the same board however often it runs.
    void SetUp() override {
        // The board counts channels from 0 and settings.ini from 1, so 9 here is MidiChannel=10 in
        // the file. The DAC numbers and the other values set here stand in the file as they are.
        board.setParameter(6, 9);  // channel 10
        board.setParameter(8, 99); // delay
        board.setParameter(17, 2); // lowest note
        board.setParameter(12, 4); // pitch bend on DAC4
        board.setParameter(13, 0); // mod wheel off
        board.setParameter(11, 5); // range
        board.setSequence(1, kSequence1);
        board.setSequence(2, kSequence2);
    }

    // Runs the tool on a board that stops answering after `answered` SysEx messages.
    ToolRun RunFallingSilent(std::vector<std::string> args, std::size_t answered) {
        // The arguments arrive without the program's name, which RunTool expects in front, as in
        // argv. Console sends the tool's two streams to strings, so that tests can compare them
        // exactly.
        std::ostringstream out;
        std::ostringstream err;
        Console console{out, err};
        args.insert(args.begin(), "quorvane-cli");
        // The chosen MIDI API is ignored, as the backend is the simulated one. The backend built
        // here starts its own count at zero, so `answered` is counted from the start of this run
        // and not from earlier messages to the same board.
        const BackendFactory makeBackend = [this, answered](rtmidi::MidiApiChoice) {
            return std::make_unique<FallsSilent>(board, answered);
        };
        const int status = RunTool(args, makeBackend, console);
        // The board is left to come to rest before the fault is lifted, so that nothing from this
        // run is handled with the fault already gone. Lifting it matters because the tests loop
        // over several cases on one board, and each needs a board that answers at first.
        board.waitIdle();
        board.setFaults({});
        return {status, out.str(), err.str()};
    }

    // Runs the tool with `act` run as its `at`th SysEx message is sent.
    ToolRun RunActingAt(std::vector<std::string> args, std::size_t at, std::function<void()> act) {
        std::ostringstream out;
        std::ostringstream err;
        Console console{out, err};
        args.insert(args.begin(), "quorvane-cli");
        // `act` is captured by reference, as it lives as long as this function runs; the backend
        // takes a copy of it. The actions tests pass in may refer to their own local variables for
        // the same reason.
        const BackendFactory makeBackend = [this, at, &act](rtmidi::MidiApiChoice) {
            return std::make_unique<ActsAtSend>(board, at, act);
        };
        const int status = RunTool(args, makeBackend, console);
        board.waitIdle();
        return {status, out.str(), err.str()};
    }

    // What `settings get` and `dac get` show of the board.
    std::string BoardState() { return Run({"settings", "get"}).out + Run({"dac", "get"}).out; }

    // Makes a backup into `name` in the test's folder and returns its path.
    std::string MakeBackup(const std::string& name = "backup") {
        // The path comes back even when the backup failed, as a function with a result cannot use
        // ASSERT. The run talks to the board and opens the MIDI service, so a test that checks for
        // silence or for an unopened service has to clear `board`'s received messages or reset
        // `requestedApi` after this call.
        const std::string dir = folder.Path(name);
        const ToolRun run = Run({"backup", dir});
        EXPECT_EQ(run.status, ExitOk) << run.err;
        return dir;
    }
};

TEST_F(BackupTest, BackupChangeTheBoardRestoreReadsBackTheSame) {
    const std::string before = BoardState();
    const std::string dir = MakeBackup();

    // The text is compared with its CRLF line ends, its order of keys and the spelling
    // MidiNotePrioity, since all of these belong to the file's format. ClockStartMode and
    // Manual1Dac are not set in SetUp, so their lines rest on what the board holds before it.
    const std::string settings = ReadText(dir + "/settings.ini");
    EXPECT_TRUE(Contains(settings, "[MAIN_SETTINGS]\r\nClockStartMode=0\r\n")) << settings;
    EXPECT_TRUE(Contains(settings, "MidiChannel=10\r\nMidiClockRate=0\r\nMidiDelay=99\r\n"
                                   "MidiNotePrioity=2\r\n[DAC_ASSIGNMENTS]\r\nPitchbendDac=4\r\n"
                                   "ModWheelDac=0\r\nVelocityDac=0\r\nManual1Dac=3\r\n"
                                   "Manual2Dac=0\r\nPitchbendRange=5\r\n"))
        << settings;
    // Sequence files as the editor saves them: the write command in byte 3.
    EXPECT_EQ(ReadBytes(dir + "/sequence1.syx"), (Bytes{0xF0, 0x7D, 0x23, 0x24, 1, 2, 3, 0xF7}));
    EXPECT_EQ(ReadBytes(dir + "/sequence2.syx"),
              (Bytes{0xF0, 0x7D, 0x23, 0x26, 0x40, 0x50, 0x60, 0x70, 0xF7}));
    const std::string manifest = ReadText(dir + "/backup.json");
    // The first elements are wrapped in std::string because a braced list in a range-for needs one
    // common type; plain literals beside the concatenated strings would not compile. The checksums
    // are worked out afresh from the files on disk, so this also shows that the manifest describes
    // what was really written.
    for (const std::string& member :
         {std::string("\"identity\": \"QUORVANE FW 1.41\""), std::string("\"firmware\": \"1.41\""),
          "\"settings.ini\": \"" + Sha256Hex(settings) + "\"",
          "\"sequence2.syx\": \"" + Sha256Hex(ReadText(dir + "/sequence2.syx")) + "\""}) {
        EXPECT_TRUE(Contains(manifest, member)) << member << '\n' << manifest;
    }
    EXPECT_TRUE(Contains(manifest, "\"tool\": \"quorvane-cli ")) << manifest;

    // Parameters 2 to 17 are the sixteen that a restore writes: ten main settings and six for the
    // DAC routing. With all of them at 1, a parameter that the restore forgot shows in BoardState,
    // unless the backup holds 1 for it as well, as it does for SequenceTie.
    for (std::size_t parameter = 2; parameter <= 17; ++parameter) {
        board.setParameter(parameter, 1);
    }
    // One replacement is shorter than the saved sequence and the other has no content at all, so
    // the restore has to bring back the length as well as the bytes.
    board.setSequence(1, {0xF0, 0x7D, 0x23, 0x23, 0x77, 0xF7});
    board.setSequence(2, {0xF0, 0x7D, 0x23, 0x25, 0xF7});
    // Had the changes not reached the board, the comparison after the restore would pass without
    // proving anything.
    ASSERT_NE(BoardState(), before);

    const ToolRun restore = Run({"restore", dir});
    EXPECT_EQ(restore.status, ExitOk) << restore.err;
    EXPECT_EQ(restore.err, "");
    EXPECT_TRUE(Contains(restore.out, "Restored the main settings, the DAC routing, sequence 1, "
                                      "sequence 2 from " +
                                          dir))
        << restore.out;
    EXPECT_EQ(BoardState(), before);
    // BoardState does not cover the sequences, so they are compared by themselves. The file held
    // 0x24 in byte 3, yet the board gives the sequence back with 0x23, as it was before the
    // backup.
    EXPECT_EQ(board.sequence(1), kSequence1);
    EXPECT_EQ(board.sequence(2), kSequence2);
}

// The folder's name goes to the system as given (on Windows as UTF-16), not through a code page.
TEST_F(BackupTest, AFolderWithANonAsciiNameIsMadeUnderThatNameAndRestoredFrom) {
    const std::string before = BoardState();
    const std::string dir = MakeBackup("Sicherung-Übung-日本");
    // The name is taken from the listing of the folder, not by opening the same string again: a
    // wrong conversion done the same way twice would find its own folder and go unnoticed. The
    // backup is the one entry there, so the first is the right one.
    const fs::directory_iterator made(folder.Root());
    ASSERT_NE(made, fs::directory_iterator());
    EXPECT_EQ(platform::Utf8FromPath(made->path().filename()), "Sicherung-Übung-日本");

    board.setParameter(8, 1);
    board.setSequence(1, {0xF0, 0x7D, 0x23, 0x23, 0x77, 0xF7});
    ASSERT_NE(BoardState(), before);
    const ToolRun restore = Run({"restore", dir});
    EXPECT_EQ(restore.status, ExitOk) << restore.err;
    EXPECT_EQ(BoardState(), before);
    EXPECT_EQ(board.sequence(1), kSequence1);
}

TEST_F(BackupTest, ABoardFallingSilentPartWayLeavesNoFolder) {
    // Identity 1, main settings 10, DAC routing 6, sequences 2.
    const std::vector<std::pair<std::size_t, std::string>> cases{
        {1, "One or more values not read.\n"},
        {11, "One or more values not read.\n"},
        {18, "Failure reading Sequence 2.\n"},
    };
    // With 1 answered, the first main setting gets no reply; with 11 the settings are complete and
    // the first DAC value fails; with 18 sequence 1 has arrived and sequence 2 fails. Each case
    // uses the same DIR, which works because the one before left nothing there.
    for (const auto& [answered, error] : cases) {
        const ToolRun run = RunFallingSilent({"-q", "backup", folder.Path("backup")}, answered);
        EXPECT_EQ(run.status, ExitBoard) << answered;
        EXPECT_EQ(run.err, error) << answered;
        EXPECT_TRUE(fs::is_empty(folder.Root())) << "left behind after " << answered;
    }
}

TEST_F(BackupTest, RestoreFailingPartWaySaysWhatWasWritten) {
    const std::string dir = MakeBackup();
    // Identity 1, main settings 10, DAC routing 6 (in the board's order), sequences 2.
    const std::vector<std::pair<std::size_t, std::string>> cases{
        {1 + 4,
         "Restore failed: the main settings not written. Written: nothing. Not written: the main "
         "settings, the DAC routing, sequence 1, sequence 2.\n"
         "Of the main settings, written: ClockStartMode, ArpEndNotes, ArpGateTime, SequenceTie; "
         "not acknowledged: MidiChannel, MidiClockRate, MidiDelay, ArpDownMode, "
         "SequenceStopMode, MidiNotePrioity.\n"},
        {1 + 10 + 2,
         "Restore failed: the DAC routing not written. Written: the main settings. Not written: "
         "the DAC routing, sequence 1, sequence 2.\n"
         "Of the DAC routing, written: PitchbendDac, PitchbendRange; not acknowledged: "
         "ModWheelDac, VelocityDac, Manual1Dac, Manual2Dac.\n"},
        {1 + 10 + 6,
         "Restore failed: sequence 1 not written. Written: the main settings, the DAC routing. "
         "Not written: sequence 1, sequence 2.\n"},
    };
    // The message after the answered ones is the first without an acknowledgement. With 1 + 4,
    // four settings are confirmed and MidiChannel is the fifth; with 1 + 10 + 2, PitchbendDac and
    // PitchbendRange are confirmed, as parameter 12 is written before 11. At 1 + 10 + 6 the
    // failure falls between parts, so no part needs its values listed.
    for (const auto& [answered, error] : cases) {
        const ToolRun run = RunFallingSilent({"-q", "restore", dir}, answered);
        EXPECT_EQ(run.status, ExitBoard) << answered;
        EXPECT_EQ(run.err, error) << answered;
    }
}

TEST_F(BackupTest, RestoreRefusesAMissingOrChangedFileBeforeSendingAnything) {
    const std::string original = MakeBackup();
    const std::vector<std::pair<std::string, std::function<void(const std::string&)>>> cases{
        {"settings.ini",
         [](const std::string& dir) { test::WriteText(dir + "/settings.ini", "[MAIN_SETTINGS]"); }},
        {"sequence2.syx", [](const std::string& dir) { fs::remove(dir + "/sequence2.syx"); }},
        {"sequence1.syx",
         [](const std::string& dir) {
             Bytes bytes = ReadBytes(dir + "/sequence1.syx");
             // The saved byte 0x01 becomes 0x00, still a valid MIDI data byte in a message of the
             // same length. The sequence stays well formed, so it is the checksum that has to give
             // the change away.
             bytes[4] ^= 0x01;
             test::WriteBytes(dir + "/sequence1.syx", bytes);
         }},
        {"backup.json", [](const std::string& dir) { fs::remove(dir + "/backup.json"); }},
    };
    // The backup above was itself read from the board, so its messages are dropped first. The
    // check after the loop then covers all the cases together: not even an identity request may go
    // out for a damaged backup.
    board.clearReceived();
    for (const auto& [file, tamper] : cases) {
        const std::string dir = folder.Path("copy-" + file);
        fs::copy(original, dir);
        tamper(dir);
        const ToolRun run = Run({"restore", dir});
        EXPECT_EQ(run.status, ExitFile) << file;
        EXPECT_TRUE(Contains(run.err, dir + "/" + file)) << run.err;
    }
    EXPECT_TRUE(Received().empty());
}

// What stands at DIR before a backup, and whether the backup takes its place.
struct FolderCase {
    // This name labels the case in the test's output, so it has to be unique and made of letters
    // and digits.
    const char* name;
    // GoogleTest finds this function by the type of its argument and prints the name in failure
    // messages, where it would otherwise dump the bytes of the struct.
    friend void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.name; }
    std::vector<std::pair<std::string, std::string>> files; // name, content; "/" ends a folder
    bool force;
    // An empty text doubles as the mark of success: both tests that use these rows branch on it. A
    // row that expects a refusal must therefore give its text.
    std::string error; // after "DIR"; empty when the backup replaces the folder
};

void MakeFolder(const std::string& dir,
                const std::vector<std::pair<std::string, std::string>>& files) {
    // Only the last folder of the path is created, so its parent must exist. An entry's name must
    // not be empty, as its last character is looked at to tell a folder from a file.
    fs::create_directory(dir);
    for (const auto& [name, content] : files) {
        if (name.back() == '/') {
            fs::create_directory(dir + "/" + name);
        } else {
            test::WriteText(dir + "/" + name, content);
        }
    }
}

// The four names make this an earlier backup in the tool's eyes, though the manifest is a bare {}
// and the other files are empty: the forced case expects it to be replaced. The {} also serves as
// a mark, as a manifest that still reads so afterwards was not replaced. This must stay above
// kFolderCases, which copies it while the file's globals are set up in order.
const std::vector<std::pair<std::string, std::string>> kEarlierBackup{
    {"backup.json", "{}"}, {"settings.ini", ""}, {"sequence1.syx", ""}, {"sequence2.syx", ""}};

// Takes the list by value, so kEarlierBackup itself stays as it is for the other rows. The added
// file holds "mine", which the tests expect to find untouched after a refusal.
std::vector<std::pair<std::string, std::string>>
With(std::vector<std::pair<std::string, std::string>> files, std::string name) {
    files.emplace_back(std::move(name), "mine");
    return files;
}

// Both BackupFolderTest tests run over these rows. The one in which the folder appears late builds
// its own text from what follows the first ": " in `error`, so a refusal with force has to keep
// the form "reason: detail", with no earlier colon and space.
const FolderCase kFolderCases[] = {
    {"FilesWithoutForce",
     {{"mine.txt", "keep"}},
     false,
     " is not empty; give --force to replace it with the backup.\n"},
    {"EarlierBackupWithoutForce", kEarlierBackup, false,
     " is not empty; give --force to replace it with the backup.\n"},
    {"OtherFilesWithForce",
     {{"mine.txt", "keep"}},
     true,
     " is not replaced, even with --force, as it is not a backup folder: it holds mine.txt, "
     "which a backup does not.\n"},
    {"BackupWithMoreFilesWithForce", With(kEarlierBackup, "notes.txt"), true,
     " is not replaced, even with --force, as it is not a backup folder: it holds notes.txt, "
     "which a backup does not.\n"},
    {"NoManifestWithForce",
     {{"settings.ini", "keep"}},
     true,
     " is not replaced, even with --force, as it is not a backup folder: it has no "
     "backup.json.\n"},
    {"FolderInPlaceOfAFileWithForce",
     {{"backup.json", "{}"}, {"sequence1.syx/", ""}},
     true,
     " is not replaced, even with --force, as it is not a backup folder: its sequence1.syx is "
     "not a regular file.\n"},
    {"EarlierBackupWithForce", kEarlierBackup, true, ""},
    {"EmptyWithoutForce", {}, false, ""},
};

// The parameter comes from WithParamInterface, as BackupTest is already a fixture of its own; the
// board, the folder and the run helpers are inherited unchanged.
class BackupFolderTest : public BackupTest, public ::testing::WithParamInterface<FolderCase> {};

// Only an empty folder, or with --force an earlier backup, gives way to a backup; anything else
// is refused before the board is read, and left as it was.
TEST_P(BackupFolderTest, ReplacesOnlyAnEmptyFolderOrWithForceAnEarlierBackup) {
    const FolderCase& c = GetParam();
    const std::string dir = folder.Path("dir");
    MakeFolder(dir, c.files);
    std::vector<std::string> args{"backup", dir};
    if (c.force) {
        args.push_back("--force");
    }
    const ToolRun run = Run(args);
    if (c.error.empty()) {
        EXPECT_EQ(run.status, ExitOk) << run.err;
        EXPECT_EQ(Names(dir), (std::vector<std::string>{"backup.json", "sequence1.syx",
                                                        "sequence2.syx", "settings.ini"}));
        // A successful run has to leave a manifest of its own. For the row with an earlier backup
        // this proves the replacement, since the names of the files are the same before and after.
        EXPECT_NE(ReadText(dir + "/backup.json"), "{}");
    } else {
        EXPECT_EQ(run.status, ExitFile);
        EXPECT_EQ(run.err, dir + c.error);
        // The refusal has to come before the MIDI exchanges, so that a person is not made to wait
        // for a whole reading of the board to learn that DIR is taken.
        EXPECT_TRUE(Received().empty());
        for (const auto& [name, content] : c.files) {
            if (name.back() != '/') {
                EXPECT_EQ(ReadText(dir + "/" + name), content) << name;
            }
        }
    }
    // Nothing staged or moved aside is left beside it.
    EXPECT_EQ(Names(folder.Root()), std::vector<std::string>{"dir"});
}

// This one instantiation serves both TEST_P bodies, also the one further down, as GoogleTest
// combines them when it starts. The eight rows thus make sixteen tests.
INSTANTIATE_TEST_SUITE_P(Folders, BackupFolderTest, ::testing::ValuesIn(kFolderCases),
                         testing::CaseName{});

TEST_F(BackupTest, AFileIsNotReplacedEvenWithForce) {
    const std::string file = folder.Path("file");
    test::WriteText(file, "keep");
    EXPECT_EQ(Run({"backup", "--force", file}).status, ExitFile);
    EXPECT_EQ(ReadText(file), "keep");
}

// A folder that another program (an overlapping backup, a person) makes at DIR while the board
// is read: the final step judges it as the first one would have.
TEST_P(BackupFolderTest, AFolderAppearingDuringTheBackupIsJudgedAtTheEnd) {
    const FolderCase& c = GetParam();
    const std::string dir = folder.Path("dir");
    std::vector<std::string> args{"-q", "backup", dir};
    if (c.force) {
        args.push_back("--force");
    }
    // The 5th message reads a main setting.
    const ToolRun run = RunActingAt(args, 5, [&] { MakeFolder(dir, c.files); });
    // At the start of the run DIR did not exist, so the first check had nothing to object to. The
    // empty folder and, with force, the earlier backup still give way at the end.
    if (c.error.empty()) {
        EXPECT_EQ(run.status, ExitOk) << run.err;
        EXPECT_NE(ReadText(dir + "/backup.json"), "{}");
    } else {
        EXPECT_EQ(run.status, ExitFile);
        // The late refusal words things differently, so its text is put together here. With force,
        // the detail is cut out of the row's text: from "...not a backup folder: it holds
        // mine.txt, ..." it takes "it holds mine.txt, ...", the 2 skipping the colon and the
        // space. Without force, each refused row gets the same sentence, whatever the folder
        // holds.
        const std::string error =
            c.force ? "The backup is not saved: " + dir +
                          " is not replaced, as it is not a "
                          "backup folder: " +
                          c.error.substr(c.error.find(": ") + 2)
                    : "The backup is not saved: " + dir +
                          " was created or filled during the backup; give --force to replace it "
                          "with the backup.\n";
        EXPECT_EQ(run.err, error);
        for (const auto& [name, content] : c.files) {
            if (name.back() != '/') {
                EXPECT_EQ(ReadText(dir + "/" + name), content) << name;
            }
        }
    }
    // By now the whole board has been read into a staged folder; a refusal at this point must
    // clear that away as well, leaving just the folder that the other program made.
    EXPECT_EQ(Names(folder.Root()), std::vector<std::string>{"dir"});
}

// Ctrl-C or SIGTERM at any point of the reading: the staged folder is removed, the run says so
// and ends with 128 and the signal's number.
TEST_F(BackupTest, ASignalDuringTheBackupLeavesNothing) {
    // Identity 1 (the session opening), main settings 2-11, DAC routing 12-17, sequences 18-19.
    const std::vector<std::pair<std::size_t, int>> cases{
        {1, SIGINT}, {5, SIGINT}, {14, SIGTERM}, {18, SIGINT}, {19, SIGTERM}};
    // raise runs the handler on the sending thread before it returns, so the signal lands at
    // exactly the counted message. RunTool must have its handlers in place by the first message;
    // otherwise the signal would end the test program itself. Message 19 is the last read: even
    // with all exchanges made, an interrupted backup is not saved.
    for (const auto& [at, signal] : cases) {
        SCOPED_TRACE("signal " + std::to_string(signal) + " at message " + std::to_string(at));
        const std::string dir = folder.Path("backup");
        const auto started = std::chrono::steady_clock::now();
        const ToolRun run = RunActingAt({"-q", "backup", dir}, at, [signal] { raise(signal); });
        // SIGINT is 2 and SIGTERM 15, so the expected statuses are 130 and 143, as a shell reports
        // programs ended by these signals.
        EXPECT_EQ(run.status, 128 + signal);
        EXPECT_EQ(run.err,
                  "Backup interrupted: nothing was saved, and " + dir + " is as it was.\n");
        EXPECT_TRUE(fs::is_empty(folder.Root()));
        // The sends stop: no exchange waits out its reply window after the signal.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    }
}

// A restore stopped by a signal says which parts reached the board, which only in part, and
// which not at all.
TEST_F(BackupTest, ASignalDuringTheRestoreSaysWhatWasWritten) {
    const std::string dir = MakeBackup();
    const std::string all = "the main settings, the DAC routing, sequence 1, sequence 2";
    // Identity 1, main settings 2-11, DAC routing 12-17, sequences 18-19, then the read-back.
    const std::vector<std::pair<std::size_t, std::string>> cases{
        {1, "Written: nothing. Not written: " + all + "."},
        {5, "Written: nothing. Written in part: the main settings. Not written: the DAC routing, "
            "sequence 1, sequence 2."},
        {11, "Written: the main settings. Not written: the DAC routing, sequence 1, sequence 2."},
        {18, "Written: the main settings, the DAC routing, sequence 1. Not written: sequence 2."},
        {25, "while reading back. Written: " + all + ". Read back: nothing. Not read back: " + all +
                 "."},
        {32, "while reading back. Written: " + all +
                 ". Read back: the main settings. Not read "
                 "back: the DAC routing, sequence 1, sequence 2."},
    };
    // The message at which the signal comes is still sent. At 5, the fourth of ten settings goes
    // out, so the part is written in part; at 11 the tenth goes out and the part counts as
    // written. Messages 1 to 19 do the writing, so 25 falls among the ten settings read back, and
    // 32 after them, among the DAC routing.
    for (const auto& [at, summary] : cases) {
        SCOPED_TRACE("SIGINT at message " + std::to_string(at));
        const ToolRun run = RunActingAt({"-q", "restore", dir}, at, [] { raise(SIGINT); });
        EXPECT_EQ(run.status, 130);
        // A summary that begins with "while" carries on the sentence and is joined by a space; the
        // others start a sentence of their own and need the full stop first.
        EXPECT_EQ(run.err, "Restore interrupted" + std::string(summary[0] == 'w' ? " " : ". ") +
                               summary + "\n");
    }
}

TEST_F(BackupTest, DryRunWithoutABoardShowsWhatWouldBeWritten) {
    const std::string dir = MakeBackup();
    // The silent board still records what it is sent, which lets the test count the requests
    // below. The fault is not lifted afterwards, so the second dry run finds no board either.
    board.setFaults({.silent = true});
    board.clearReceived();
    const ToolRun run = Run({"restore", "--dry-run", dir});
    EXPECT_EQ(run.status, ExitOk) << run.err;
    EXPECT_TRUE(Contains(run.err, "No board to compare with: the backup was checked without "
                                  "one.\n"))
        << run.err;
    // The character after each value is part of the check: a space means that more values follow
    // on the line, a line feed that the value ends it. It also keeps MidiChannel=10 from matching
    // a longer number.
    for (const char* part : {"MidiChannel=10 ", "MidiNotePrioity=2\n", "PitchbendDac=4 ",
                             "PitchbendRange=5\n", "sequence 2     9 bytes from sequence2.syx\n"}) {
        EXPECT_TRUE(Contains(run.out, part)) << part << '\n' << run.out;
    }
    // Only the identity requests that found no board: the first and its two repeats.
    EXPECT_EQ(Received().size(), 3U);

    const ToolRun sequence = Run({"restore", "--dry-run", "--only", "sequence1", dir});
    EXPECT_TRUE(Contains(sequence.out, "would write:\n  sequence 1     8 bytes from "
                                       "sequence1.syx\n"))
        << sequence.out;
    EXPECT_FALSE(Contains(sequence.out, "MidiChannel")) << sequence.out;
}

TEST_F(BackupTest, AnOlderFirmwareIsWarnedOfAndGetsNoNotePriority) {
    const std::string dir = MakeBackup();
    board.setFirmwareVersionText("1.39");
    board.clearReceived();
    const ToolRun run = Run({"restore", dir});
    EXPECT_EQ(run.status, ExitOk) << run.err;
    EXPECT_TRUE(Contains(run.err, "the board runs firmware 1.39; the backup was made from "
                                  "firmware 1.41.\n"))
        << run.err;
    // The backup was made on firmware 1.41 and holds MidiNotePrioity=2, so there is a value that
    // could have been sent. It must be held back without making the restore fail.
    EXPECT_FALSE(WritesNotePriority(Received()));
}

TEST_F(BackupTest, ABoardBefore140GetsNoNotePriorityInventedAndRestoreSaysSo) {
    board.setFirmwareVersionText("1.39");
    const std::string dir = folder.Path("backup");
    const ToolRun backup = Run({"backup", dir});
    EXPECT_EQ(backup.status, ExitOk) << backup.err;
    EXPECT_EQ(backup.err, "Note: the board's firmware keeps no note priority (it does from 1.40 "
                          "on); the backup holds none.\n");
    const std::string settings = ReadText(dir + "/settings.ini");
    EXPECT_FALSE(Contains(settings, "MidiNotePrioity")) << settings;
    // The delay is followed directly by the next section, which shows that the line for the note
    // priority is left out altogether and not written empty or with a default.
    EXPECT_TRUE(Contains(settings, "MidiDelay=99\r\n[DAC_ASSIGNMENTS]")) << settings;

    board.setFirmwareVersionText("1.41");
    board.setParameter(17, 3);
    // The channel is moved away from the saved 9 so that the dry run has a real difference to
    // list; otherwise its output would be "nothing to change" and the missing note priority would
    // prove little.
    board.setParameter(6, 0);
    board.clearReceived();
    const ToolRun dryRun = Run({"restore", "--dry-run", dir});
    EXPECT_EQ(dryRun.status, ExitOk) << dryRun.err;
    // The board's priority differs from every value the backup could have held: no change.
    EXPECT_TRUE(Contains(dryRun.out, "would change on the board")) << dryRun.out;
    EXPECT_FALSE(Contains(dryRun.out, "MidiNotePrioity")) << dryRun.out;
    EXPECT_TRUE(Contains(dryRun.err, "Note: the backup holds no note priority")) << dryRun.err;

    const ToolRun run = Run({"restore", dir});
    EXPECT_EQ(run.status, ExitOk) << run.err;
    EXPECT_TRUE(Contains(run.err, "Note: the backup holds no note priority (its board's firmware "
                                  "predates 1.40); the board's note priority is left as it is.\n"))
        << run.err;
    EXPECT_FALSE(WritesNotePriority(Received()));
    // The board keeps the 3 it was given after the backup. A restore that filled the gap with the
    // simulator's earlier 2, or with a default of 0, would be caught here.
    EXPECT_EQ(board.parameter(17), 3);
    EXPECT_EQ(board.parameter(6), 9); // the rest of the settings was restored
}

TEST_F(BackupTest, ABackupWithoutManifestFormatAsEarlierVersionsWroteItRestores) {
    const std::string dir = MakeBackup();
    const std::string manifest = ReadText(dir + "/backup.json");
    // The manifest's own text is not under any checksum, so this edit needs no Rehash. The match
    // includes the indent, the comma and the line end, so that what remains is still valid JSON.
    test::WriteText(dir + "/backup.json", Replaced(manifest, "  \"format\": \"1.1\",\n", ""));
    board.setParameter(6, 0);
    const ToolRun run = Run({"restore", dir});
    EXPECT_EQ(run.status, ExitOk) << run.err;
    EXPECT_EQ(board.parameter(6), 9);
}

TEST_F(BackupTest, AManifestOfANewerFormatIsRefusedBeforeSendingAnything) {
    const std::string dir = MakeBackup();
    const std::string manifest = ReadText(dir + "/backup.json");
    // The quotes are part of the pattern, so that it matches a whole value and not part of a
    // longer version number. The first number decides: 1.1 is read, as 1.x is, and 2.0 is refused.
    test::WriteText(dir + "/backup.json", Replaced(manifest, "\"1.1\"", "\"2.0\""));
    board.clearReceived();
    const ToolRun run = Run({"restore", dir});
    EXPECT_EQ(run.status, ExitFile);
    EXPECT_EQ(run.err, dir + "/backup.json is of backup format 2.0, newer than the 1.x this "
                             "quorvane-cli reads: restore it with a newer quorvane-cli.\n");
    EXPECT_TRUE(Received().empty());
}

// Hand edits of settings.ini with the manifest updated to match: restore writes to the board, so
// it takes no value it cannot trust, where the editor's load would use a default instead.
TEST_F(BackupTest, RestoreRefusesSettingsValuesItCannotTrustAndSendsNothing) {
    const std::string original = MakeBackup();
    const std::string settings = ReadText(original + "/settings.ini");
    struct Edit {
        // `from` must occur in the settings.ini that the fixture's board gives, or Replaced
        // reports it; a changed value in SetUp therefore has to be followed here. An empty `to`
        // removes the text, line end included.
        const char* from;
        const char* to;
        const char* reason;
    };
    const std::vector<Edit> edits{
        {"MidiChannel=10", "MidiChannel=99", "MidiChannel=99 is out of range (1 to 16)"},
        {"MidiChannel=10", "MidiChannel=0", "MidiChannel=0 is out of range (1 to 16)"},
        // Its low eight bits would give 10.
        {"MidiChannel=10", "MidiChannel=266", "MidiChannel=266 is out of range (1 to 16)"},
        {"MidiChannel=10", "MidiChannel=0x0A", "MidiChannel=0x0A is not a whole number"},
        {"MidiDelay=99", "MidiDelay=abc", "MidiDelay=abc is not a whole number"},
        {"MidiDelay=99", "MidiDelay=", "MidiDelay= is not a whole number"},
        {"MidiDelay=99", "MidiDelay=128", "MidiDelay=128 is out of range (0 to 127)"},
        {"MidiDelay=99\r\n", "", "MidiDelay is missing from the section MAIN_SETTINGS"},
        {"ClockStartMode=0", "ClockStartMode=2", "ClockStartMode=2 is out of range (0 to 1)"},
        {"SequenceTie=1", "SequenceTie=-1", "SequenceTie=-1 is out of range (0 to 1)"},
        {"MidiClockRate=0", "MidiClockRate=16", "MidiClockRate=16 is out of range (0 to 15)"},
        {"MidiNotePrioity=2", "MidiNotePrioity=4", "MidiNotePrioity=4 is out of range (0 to 3)"},
        {"MidiNotePrioity=2", "MidiNotePrioity=low", "MidiNotePrioity=low is not a whole number"},
        {"PitchbendDac=4", "PitchbendDac=5", "PitchbendDac=5 is out of range (0 to 4)"},
        {"PitchbendRange=5", "PitchbendRange=6", "PitchbendRange=6 is out of range (0 to 5)"},
        {"Manual1Dac=3\r\n", "", "Manual1Dac is missing from the section DAC_ASSIGNMENTS"},
        {"[DAC_ASSIGNMENTS]", "[DAC]", "it has no DAC_ASSIGNMENTS section"},
        {"[MAIN_SETTINGS]", "[MAIN]", "it has no MAIN_SETTINGS section"},
    };
    board.clearReceived();
    for (std::size_t i = 0; i < edits.size(); ++i) {
        const Edit& edit = edits[i];
        const std::string dir = folder.Path("edit" + std::to_string(i));
        fs::copy(original, dir);
        // Each edit starts from the text read at the top, so they do not add up. The file must be
        // written before Rehash: with the old checksum the restore would stop at the changed file
        // and never come to judge the value.
        test::WriteText(dir + "/settings.ini", Replaced(settings, edit.from, edit.to));
        Rehash(dir);
        const ToolRun run = Run({"restore", dir});
        EXPECT_EQ(run.status, ExitFile) << edit.to;
        EXPECT_EQ(run.err, dir + "/settings.ini: " + edit.reason + ".\n");
    }
    EXPECT_TRUE(Received().empty());
}

// The files are checked and parsed from one reading each: a file replaced after its checksum
// was checked is never taken.
TEST_F(BackupTest, RestoreParsesTheBytesItChecked) {
    const std::string dir = MakeBackup();
    const std::string settings = ReadText(dir + "/settings.ini");
    std::map<std::string, int> reads;
    // The reader passed in stands between the loader and the disk, which lets the test swap a file
    // at the very moment its first reading is done.
    const LoadedBackup loaded = LoadBackupFiles(dir, [&](const std::string& name) {
        ++reads[name];
        // The content is taken before the file is overwritten, so the first reading gives the true
        // bytes. Any second one would give channel 3, or a sequence of 6 bytes, and show in the
        // checks below.
        FileContent content = ReadRegularFile(name, 64 * 1024);
        if (name == dir + "/settings.ini") {
            test::WriteText(name, Replaced(settings, "MidiChannel=10", "MidiChannel=3"));
        } else if (name == dir + "/sequence1.syx") {
            test::WriteBytes(name, {0xF0, 0x7D, 0x23, 0x24, 0x55, 0xF7});
        }
        return content;
    });
    ASSERT_TRUE(loaded.backup) << loaded.error;
    EXPECT_EQ(loaded.backup->settings.MidiChannel, 10);
    EXPECT_EQ(loaded.backup->sequences[SlotNumber::One].length, 8);
    // Comparing the whole map proves two things at once: each of the four files was read exactly
    // once, and no other name was asked for.
    EXPECT_EQ(reads, (std::map<std::string, int>{{dir + "/backup.json", 1},
                                                 {dir + "/settings.ini", 1},
                                                 {dir + "/sequence1.syx", 1},
                                                 {dir + "/sequence2.syx", 1}}));
}

// The parameter writes (0x22) and sequence writes (0x24, 0x26) the board received, by number and
// command, in order.
std::vector<int> Writes(const std::vector<Bytes>& received) {
    std::vector<int> writes;
    for (const Bytes& message : received) {
        // Reads carry other commands and are passed over, so the list shows just what could change
        // the board. The values written are not kept; tests that care about them look at the
        // board.
        if (message.size() > 4 && message[1] == 0x7D && message[3] == 0x22) {
            writes.push_back(message[4]);
        } else if (message.size() > 3 && message[1] == 0x7D &&
                   (message[3] == 0x24 || message[3] == 0x26)) {
            // A parameter's number fits in one byte, so moving the command up by eight bits keeps
            // the two kinds apart: 0x24 becomes 9216, where an unshifted 0x24 would read as
            // parameter 36.
            writes.push_back(message[3] << 8);
        }
    }
    return writes;
}

// These are the orders in which the restore writes, not sorted lists, and the tests compare them
// as they stand. The note priority, 17, comes last of the main settings, and the pitch bend's DAC,
// 12, goes before its range, 11.
const std::vector<int> kSettingsWrites{2, 3, 4, 5, 6, 7, 8, 9, 10, 17};
const std::vector<int> kDacWrites{12, 11, 13, 14, 15, 16};
const int kSequence1Write = 0x24 << 8;
const int kSequence2Write = 0x26 << 8;

// Takes whole lists, so a single write is passed in braces of its own, as {kSequence2Write}, which
// makes a list of one element.
std::vector<int> Concatenated(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The list given to --only selects parts but does not order them: "sequence2,settings,sequence2"
// writes the settings first and then sequence 2, once. The board already holds what the backup
// does, so the expected writes also show that a restore sends its values without first looking for
// differences.
TEST_F(BackupTest, OnlyTheChosenPartsAreRestored) {
    struct Case {
        const char* only;
        std::vector<int> writes;
        const char* restored;
    };
    const std::vector<Case> cases{
        {"settings", kSettingsWrites, "the main settings"},
        {"dac", kDacWrites, "the DAC routing"},
        {"sequence2", {kSequence2Write}, "sequence 2"},
        {"sequence2,settings,sequence2", Concatenated({kSettingsWrites, {kSequence2Write}}),
         "the main settings, sequence 2"},
        {"sequence1,dac", Concatenated({kDacWrites, {kSequence1Write}}),
         "the DAC routing, sequence 1"},
    };
    const std::string dir = MakeBackup();
    for (const Case& c : cases) {
        board.clearReceived();
        const ToolRun run = Run({"restore", dir, "--only", c.only});
        EXPECT_EQ(run.status, ExitOk) << c.only << ": " << run.err;
        EXPECT_TRUE(Contains(run.out, std::string("Restored ") + c.restored + " from " + dir +
                                          "; all read back"))
            << run.out;
        EXPECT_EQ(Writes(Received()), c.writes) << c.only;
    }

    // A part that is not one, and an empty list, are refused before anything is sent.
    board.clearReceived();
    // One unknown name refuses the whole list, so "settings,bootloader" does not restore the
    // settings first. The empty list is an error too, and is not taken to mean all parts.
    for (const char* only : {"firmware", "settings,bootloader", ""}) {
        const ToolRun run = Run({"restore", dir, "--only", only});
        EXPECT_EQ(run.status, ExitUsage) << only;
        EXPECT_TRUE(Contains(run.err, "--only")) << only << ": " << run.err;
    }
    EXPECT_TRUE(Received().empty());
}

TEST_F(BackupTest, DryRunWithABoardListsWhatWouldChange) {
    const std::string dir = MakeBackup();
    struct Case {
        const char* name;
        std::function<void(sim::BoardSimulator&)> change;
        std::vector<std::string> only;
        std::string result;
    };
    // The first line of the output is the same in each case; `result` holds what follows it, so
    // the two together are compared with the whole output and an extra line would fail the test.
    const std::string header = "Dry run: nothing is sent. Restoring " + dir +
                               " (backup of [QUORVANE FW 1.41], firmware 1.41)";
    const std::vector<Case> cases{
        {"unchanged",
         [](sim::BoardSimulator&) {},
         {},
         ": nothing to change; the board holds the main settings, the DAC routing, sequence 1, "
         "sequence 2 as the backup does.\n"},
        {"values and sequences",
         [](sim::BoardSimulator& b) {
             b.setParameter(8, 50); // delay
             b.setParameter(17, 0); // note priority
             b.setParameter(12, 1); // pitch bend on DAC1
             b.setParameter(11, 2); // range
             // One byte differs from the saved sequence, 0x7F in place of 0x02, at the same
             // length, which gives "1 of its 8 bytes differ". Sequence 2 below has another length,
             // and then the two lengths are reported in place of a count.
             b.setSequence(1, {0xF0, 0x7D, 0x23, 0x23, 0x01, 0x7F, 0x03, 0xF7});
             b.setSequence(2, {0xF0, 0x7D, 0x23, 0x25, 0xF7});
         },
         {},
         " would change on the board (the board's value -> the backup's):\n"
         "  MidiDelay: 50 -> 99\n  MidiNotePrioity: 0 -> 2\n  PitchbendDac: 1 -> 4\n"
         "  PitchbendRange: 2 -> 5\n  sequence 1: 1 of its 8 bytes differ\n"
         "  sequence 2: 5 bytes -> 9 bytes\n"},
        {"only the parts chosen are compared",
         [](sim::BoardSimulator& b) {
             // Both changes lie outside the parts that this case chooses, so the dry run has to
             // report no difference although the board as a whole no longer matches the backup.
             b.setParameter(8, 50);
             b.setSequence(2, {0xF0, 0x7D, 0x23, 0x25, 0xF7});
         },
         {"--only", "dac,sequence1"},
         ": nothing to change; the board holds the DAC routing, sequence 1 as the backup does.\n"},
    };
    for (const Case& c : cases) {
        SetUp(); // the board as the backup found it
        c.change(board);
        board.waitIdle();
        const std::string before = BoardState();
        board.clearReceived();
        std::vector<std::string> args{"restore", "--dry-run", dir};
        args.insert(args.end(), c.only.begin(), c.only.end());
        const ToolRun run = Run(args);
        EXPECT_EQ(run.status, ExitOk) << c.name << ": " << run.err;
        EXPECT_EQ(run.err, "") << c.name;
        EXPECT_EQ(run.out, header + c.result) << c.name;
        // The absence of writes is checked twice, in different ways: here by the messages the
        // board received, and in the next line by what it holds.
        EXPECT_TRUE(Writes(Received()).empty()) << c.name << ": something was written";
        EXPECT_EQ(BoardState(), before) << c.name;
    }
}

TEST_F(BackupTest, DryRunOnAnOlderFirmwareLeavesTheNotePriorityOut) {
    const std::string dir = MakeBackup();
    board.setFirmwareVersionText("1.39");
    // The board now holds 0 where the backup has 2. On firmware 1.39 this must not be listed as a
    // change, since a restore would not write it.
    board.setParameter(17, 0);
    const ToolRun run = Run({"restore", "--dry-run", dir});
    EXPECT_EQ(run.status, ExitOk) << run.err;
    EXPECT_TRUE(Contains(run.out, ": nothing to change;")) << run.out;
    EXPECT_EQ(run.err, "Warning: the board runs firmware 1.39; the backup was made from firmware "
                       "1.41.\nWarning: the note priority is not written: the board's firmware "
                       "keeps it from 1.40 on.\n");
}

TEST_F(BackupTest, DryRunWhoseBoardFallsSilentFails) {
    const std::string dir = MakeBackup();
    // The board answers the identity request and three settings, then stops. Unlike a board that
    // is absent from the start, which a dry run does without, one that fails during the comparison
    // is an error, and nothing has been printed by then that could pass for a result.
    const ToolRun run = RunFallingSilent({"restore", "--dry-run", dir}, 1 + 3);
    EXPECT_EQ(run.status, ExitBoard);
    EXPECT_EQ(run.err, "One or more values not read.\n");
    EXPECT_EQ(run.out, "");
}

// The loopback service with a board that is told a MIDI delay one lower than the tool sends: it
// acknowledges the write, and holds another value.
class LowersTheDelay final : public ForwardingBackend {
public:
    // The base is handed a reference to a member that is not built yet, as in the other backends
    // here; it must not be used before the constructor is done.
    explicit LowersTheDelay(sim::BoardSimulator& board)
        : ForwardingBackend(loopback_), loopback_(board) {}

    bool sendSysEx(std::span<const std::uint8_t> message) override {
        Bytes sent(message.begin(), message.end());
        // The command 0x22 and parameter 8 pick out the write of the delay; the later read has
        // another command and passes unchanged, so the board honestly reports what it holds. Byte
        // 6 carries the value, and 99 arrives as 98. The delay in use must be above 0, as the byte
        // would otherwise wrap to 0xFF.
        if (sent.size() == 8 && sent[3] == 0x22 && sent[4] == 8) {
            sent[6] = static_cast<std::uint8_t>(sent[6] - 1);
        }
        return inner().sendSysEx(sent);
    }

private:
    LoopbackBackend loopback_;
};

TEST_F(BackupTest, AReadBackThatFailsIsToldFromOneThatDiffers) {
    const std::string dir = MakeBackup();
    // Every write acknowledged (1 + 10 + 6 + 2 messages), then no reply to the reads.
    const ToolRun failed =
        RunFallingSilent({"-q", "restore", dir, "--only", "settings,sequence2"}, 1 + 10 + 1);
    // Here two parts are chosen, so the writes end at message 1 + 10 + 1 = 12 and the first
    // request of the read-back is the one left unanswered. The check goes on after the first part
    // fails, so both parts are named.
    EXPECT_EQ(failed.status, ExitBoard);
    EXPECT_EQ(failed.err, "Verification failed: the main settings could not be read back.\n"
                          "Verification failed: sequence 2 could not be read back.\n");

    // RunTool is called directly, as the fixture's helpers each bring a backend of their own. The
    // backup's 99 reaches the board as 98 and is acknowledged, so it is the read-back that finds
    // the difference.
    std::ostringstream out;
    std::ostringstream err;
    Console console{out, err};
    const BackendFactory lowers = [this](rtmidi::MidiApiChoice) {
        return std::make_unique<LowersTheDelay>(board);
    };
    const int status = RunTool({"quorvane-cli", "restore", dir}, lowers, console);
    EXPECT_EQ(status, ExitBoard);
    EXPECT_EQ(err.str(), "Verification failed: the main settings did not read back as the backup "
                         "holds it (the board's value -> the backup's):\n  MidiDelay: 98 -> 99\n");
}

TEST_F(BackupTest, VerifyShowsABackupWithoutABoard) {
    const std::string dir = MakeBackup();
    const std::string manifest = ReadText(dir + "/backup.json");
    for (const char* command : {"verify", "show"}) {
        // Making the backup opened the MIDI service and left its mark here. It is cleared before
        // each command, so that a value found afterwards can only come from that command.
        requestedApi.reset();
        const ToolRun run = Run({"backup", command, dir});
        EXPECT_EQ(run.status, ExitOk) << command << ": " << run.err;
        EXPECT_EQ(run.err, "");
        // rfind from position 0 can match only at the very start, so this asks whether the output
        // begins with the text. It stops after the first two digits of the year, as the time of
        // the backup differs with each run.
        EXPECT_EQ(run.out.rfind(dir + ": backup of [QUORVANE FW 1.41], firmware 1.41, made 20", 0),
                  0U)
            << run.out;
        for (const std::string& part :
             {" by " + ToolVersionText() + "\n", std::string(" MidiDelay=99 "),
              std::string(" MidiNotePrioity=2\n"), std::string(" PitchbendRange=5\n"),
              std::string("  sequence 1     8 bytes from sequence1.syx\n"),
              std::string("Every file matches its SHA-256 in backup.json.\n")}) {
            EXPECT_TRUE(Contains(run.out, part)) << part << '\n' << run.out;
        }
        EXPECT_FALSE(requestedApi.has_value()) << command << " opened the MIDI service";
    }

    Bytes sequence = ReadBytes(dir + "/sequence1.syx");
    sequence[4] ^= 0x01;
    test::WriteBytes(dir + "/sequence1.syx", sequence);
    const ToolRun changed = Run({"backup", "verify", dir});
    EXPECT_EQ(changed.status, ExitFile);
    EXPECT_TRUE(Contains(changed.err, dir + "/sequence1.syx has changed")) << changed.err;
    // A backup that fails the check prints none of its contents, so a script that reads the output
    // cannot take damaged values for good ones.
    EXPECT_EQ(changed.out, "");
}

TEST_F(BackupTest, WhatIsNoBackupFolderIsNamedAsSuch) {
    const std::string file = folder.Path("file");
    test::WriteText(file, "");
    const std::string missing = folder.Path("missing");
    const std::vector<std::vector<std::string>> commands{
        {"restore"}, {"restore", "--dry-run"}, {"backup", "verify"}};
    // A file in place of the folder and a folder that is missing get different messages, and each
    // command that reads a backup gives the same ones. With the service unopened at the end, all
    // of them are shown to look at DIR first.
    for (const auto& command : commands) {
        for (const auto& [dir, error] :
             {std::pair{file, file + " is not a folder.\n"},
              std::pair{missing, "Cannot read " + missing + ": there is no such folder.\n"}}) {
            std::vector<std::string> args = command;
            args.push_back(dir);
            const ToolRun run = Run(args);
            EXPECT_EQ(run.status, ExitFile) << args.back();
            EXPECT_EQ(run.err, error);
        }
    }
    EXPECT_FALSE(requestedApi.has_value());
}

TEST_F(BackupTest, ANameThatGivesNoNewFolderIsRefusedBeforeTheBoardIsRead) {
    const fs::path before = fs::current_path();
    // The names are relative, so the test moves into its own empty folder: whatever a wrong run
    // staged would land there and be found by the check at the end. "sub/.." leads back to the
    // same folder, although no sub exists.
    fs::current_path(folder.Root());
    for (const std::string name : {"", ".", "..", "/", "sub/.."}) {
        const ToolRun run = Run({"backup", name});
        EXPECT_EQ(run.status, ExitUsage) << '"' << name << '"';
        EXPECT_TRUE(Contains(run.err, name.empty() ? "DIR: the folder's name is empty"
                                                   : "DIR: " + name + " names no new folder"))
            << run.err;
    }
    // The checks in the loop are EXPECTs, which do not leave the test, so this line is reached
    // after a failed check as well. The working folder has to be put back before the temporary one
    // is removed, and for the tests that run after this one.
    fs::current_path(before);
    EXPECT_FALSE(requestedApi.has_value());
    EXPECT_TRUE(fs::is_empty(folder.Root())) << "something staged was left behind";
    EXPECT_EQ(Run({"restore", ""}).status, ExitUsage);
    EXPECT_EQ(Run({"backup", "verify", ""}).status, ExitUsage);
}

TEST_F(BackupTest, AFolderThatCannotBeCreatedSaysWhy) {
    test::WriteText(folder.Path("file"), "");
    const std::vector<std::pair<std::string, std::string>> cases{
        {folder.Path("missing/backup"), "No such file or directory"},
        {folder.Path("file/backup"), "Not a directory"},
    };
    // The backup is staged beside DIR, so it is DIR's parent that has to be a folder that exists.
    // The two cases give it a parent that is missing and one that is a regular file, and the
    // system's own reason is passed on.
    for (const auto& [dir, reason] : cases) {
        const ToolRun run = Run({"backup", dir});
        EXPECT_EQ(run.status, ExitFile) << dir;
        EXPECT_EQ(run.err, "Unable to create a folder beside " + dir + ": " + reason + ".\n");
    }
    EXPECT_FALSE(requestedApi.has_value());
}

#ifndef _WIN32
// Sets the process's umask while it lives, and puts the old one back after.
class Umask {
public:
    // umask sets the new mask and returns the old one in a single call, which is how the old value
    // is saved. The mask belongs to the whole process, so it also holds for files that other
    // threads create meanwhile.
    explicit Umask(mode_t mask) : saved_(umask(mask)) {}
    ~Umask() { umask(saved_); }
    // A copy would put the old mask back a second time, possibly after another mask had been set.
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t saved_;
};

mode_t ModeOf(const std::string& path) {
    // The word struct is needed, as stat is also the name of the function called below.
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    // The mask drops the bits for the type of file and keeps the permissions with the set-ID and
    // sticky bits, so that a stray one of those would show up too.
    return status.st_mode & 07777;
}
#endif

TEST_F(BackupTest, TheBackupFolderFollowsTheUmaskAsItsFilesDo) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no umask: a new folder takes the security settings its parent "
                    "passes on, as the backup's files do";
#else
    const std::vector<mode_t> masks{022, 077, 002, 0};
    for (const mode_t mask : masks) {
        std::string dir;
        {
            // The object needs a name, since an unnamed one would be gone at the end of its own
            // statement, before the backup is made. The block ends its life right after, so the
            // new mask covers the backup and nothing else.
            const Umask umask(mask);
            dir = MakeBackup("backup" + std::to_string(mask));
        }
        // New folders start from 0777 and new files from 0666, less the bits of the mask: 022
        // gives 0755 and 0644, 077 gives 0700 and 0600. The mask 0 shows that the tool does not
        // narrow the rights of its staged folder for good.
        EXPECT_EQ(ModeOf(dir), 0777 & ~mask) << std::oct << mask;
        EXPECT_EQ(ModeOf(dir + "/settings.ini"), 0666 & ~mask) << std::oct << mask;
    }
#endif
}

TEST_F(BackupTest, TheManifestNamesTheToolAsItsVersionOptionDoes) {
    const ToolRun version = Run({"--version"});
    EXPECT_EQ(version.status, ExitOk);
    // This has to be asked before MakeBackup, which opens the service itself.
    EXPECT_FALSE(requestedApi.has_value());
    ASSERT_EQ(version.out.rfind("quorvane-cli ", 0), 0U) << version.out;
    const std::string dir = MakeBackup();
    // Cuts the line end off the version's output. The ASSERT above has made sure that the output
    // is not empty, so the subtraction cannot wrap round.
    const std::string tool = version.out.substr(0, version.out.size() - 1);
    EXPECT_TRUE(Contains(ReadText(dir + "/backup.json"), "\"tool\": \"" + tool + "\""));
}

} // namespace
} // namespace quorvane::cli
