/*
 * Checks how the ten main settings are saved to and loaded from an INI file. The save cases
 * compare whole file texts, since a save must change the lines of its own keys and keep other
 * sections, comments and line endings. Failing saves must report the error and leave the old
 * target in place. The load cases start from settings that differ from the defaults, read one
 * value and compare the whole record; the report cases also check the refusal and the list of
 * adjusted values. Round trips at the end join saving and loading.
 */
#include "settings/SettingsFile.h"

#include "CaseNames.h"
#include "FileSizeLimit.h"
#include "MessagePrinter.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

#ifndef _WIN32
using test::FileSizeLimit;
#endif
using test::ReadText;
using test::TempFolder;
using test::WriteText;

// Every main setting away from its default, so that each key's line shows what was written.
DeviceSettings SampleSettings() {
    // The DAC fields are not named here and keep their defaults, because the file has no keys for
    // them.
    return {.MidiChannel = 16,
            .MidiDelay = 127,
            .ArpGateTime = 0,
            .ArpEndNotes = 7, // any value but 0 is written as 1
            .ArpDownMode = 1,
            .SequenceTie = 0,
            .SequenceStopMode = 1,
            .ClockStartMode = 1,
            .MidiClockRate = 15,
            .NotePriority = 3};
}

// This is the order in which a new section is written and in which missing keys are added to an
// existing one. The spelling MidiNotePrioity is part of the file format: a load case below shows
// that MidiNotePriority is not read, so changing it here or in the code would lose the value from
// existing files.
constexpr const char* kSampleSection = "[MAIN_SETTINGS]\r\n"
                                       "ClockStartMode=1\r\n"
                                       "ArpEndNotes=1\r\n"
                                       "ArpGateTime=0\r\n"
                                       "ArpDownMode=1\r\n"
                                       "SequenceTie=0\r\n"
                                       "SequenceStopMode=1\r\n"
                                       "MidiChannel=16\r\n"
                                       "MidiClockRate=15\r\n"
                                       "MidiDelay=127\r\n"
                                       "MidiNotePrioity=3\r\n";

// The sample section with LF line endings.
std::string SampleSectionLf() {
    std::string text = kSampleSection;
    // After an erase the index points at the LF that followed the CR, so the search goes on from
    // there without skipping a character.
    for (std::size_t at = 0; (at = text.find('\r', at)) != std::string::npos;) {
        text.erase(at, 1);
    }
    return text;
}

struct UpdateCase {
    const char* name;
    friend void PrintTo(const UpdateCase& c, std::ostream* out) { *out << c.name; }
    // A missing file and an empty one are separate cases, so the empty string cannot stand for
    // both.
    std::string before; // "<none>": the file does not exist
    std::string after;
};

class SettingsSaveTest : public ::testing::TestWithParam<UpdateCase> {};

TEST_P(SettingsSaveTest, ChangesOnlyTheLinesOfTheTenKeys) {
    const UpdateCase& c = GetParam();
    TempFolder folder;
    const std::string file = folder.Path("settings.ini");
    if (c.before != "<none>") {
        WriteText(file, c.before);
    }
    // An empty optional means that the save succeeded; a failure returns the message to show.
    EXPECT_EQ(SaveSettingsFile(file, SampleSettings()), std::nullopt);
    EXPECT_EQ(ReadText(file), c.after);
}

// Keys that are present are replaced where they stand; the others follow the section's last line
// that is not blank. In ReplacedLineKeepsItsOwnEnding the MidiDelay line keeps its LF, while the
// nine added lines take CR LF from the file's first line. The last case departs from that rule:
// its first line ends with a lone CR, but a lone CR written before the blank LF line would merge
// with it into one CR LF and the blank line would be lost, so the added lines end with CR LF.
INSTANTIATE_TEST_SUITE_P(
    ProfileRules, SettingsSaveTest,
    ::testing::Values(
        UpdateCase{"NewFile", "<none>", kSampleSection},
        UpdateCase{"EmptyFile", "", kSampleSection},
        // LF lines, a comment, other sections (one with a MidiChannel key of its own), the
        // section and two keys in odd case with blanks around them, an unknown key, and a last
        // section with CR LF: replaced and added lines end as the file's first line does.
        UpdateCase{"OtherSectionsCommentsOddCaseLfLines",
                   "; hand made\n[Other]\nMidiChannel=9\n\n[main_Settings]\n; tuned\n"
                   "  midichannel = 5\nUnknown=x\nMIDIDELAY=3\n\n[Tail]\r\nK=v",
                   "; hand made\n[Other]\nMidiChannel=9\n\n[main_Settings]\n; tuned\n"
                   "MidiChannel=16\nUnknown=x\nMidiDelay=127\nClockStartMode=1\n"
                   "ArpEndNotes=1\nArpGateTime=0\nArpDownMode=1\nSequenceTie=0\n"
                   "SequenceStopMode=1\nMidiClockRate=15\nMidiNotePrioity=3\n"
                   "\n[Tail]\r\nK=v"},
        UpdateCase{"LfFileWithAllKeysStaysLf",
                   "[MAIN_SETTINGS]\nClockStartMode=0\nArpEndNotes=0\nArpGateTime=1\n"
                   "ArpDownMode=0\nSequenceTie=1\nSequenceStopMode=0\nMidiChannel=1\n"
                   "MidiClockRate=0\nMidiDelay=10\nMidiNotePrioity=0\n",
                   SampleSectionLf()},
        UpdateCase{"ReplacedLineKeepsItsOwnEnding", "[MAIN_SETTINGS]\r\nMidiDelay=3\n",
                   "[MAIN_SETTINGS]\r\nMidiDelay=127\nClockStartMode=1\r\nArpEndNotes=1\r\n"
                   "ArpGateTime=0\r\nArpDownMode=1\r\nSequenceTie=0\r\nSequenceStopMode=1\r\n"
                   "MidiChannel=16\r\nMidiClockRate=15\r\nMidiNotePrioity=3\r\n"},
        UpdateCase{"MissingSectionAfterUnterminatedLastLine", "[Other]\r\nA=1",
                   std::string("[Other]\r\nA=1\r\n") + kSampleSection},
        UpdateCase{"MissingSectionInLfFile", "[Other]\nA=1", "[Other]\nA=1\n" + SampleSectionLf()},
        UpdateCase{"SectionIsLastAndUnterminated", "[ MAIN_SETTINGS ]\r\nMidiDelay=3",
                   "[ MAIN_SETTINGS ]\r\nMidiDelay=127\r\nClockStartMode=1\r\n"
                   "ArpEndNotes=1\r\nArpGateTime=0\r\nArpDownMode=1\r\nSequenceTie=0\r\n"
                   "SequenceStopMode=1\r\nMidiChannel=16\r\nMidiClockRate=15\r\n"
                   "MidiNotePrioity=3\r\n"},
        UpdateCase{"OnlyTheFirstOfTwoSectionsIsUpdated",
                   std::string(kSampleSection) + "[MAIN_SETTINGS]\r\nMidiDelay=4\r\n",
                   std::string(kSampleSection) + "[MAIN_SETTINGS]\r\nMidiDelay=4\r\n"},
        UpdateCase{"EmptySectionKeepsBlankLineBeforeNext", "[MAIN_SETTINGS]\r\n\r\n[X]\r\n",
                   std::string(kSampleSection) + "\r\n[X]\r\n"},
        // A lone CR ends a line: the header before it is the section, and no LF is added after
        // it (which would make it a CR LF and the section a second one).
        UpdateCase{"LoneCrEndsTheSectionHeader", "[main\nMidiChannel=0x10\r\n[MAIN_SETTINGS\r",
                   "[main\nMidiChannel=0x10\r\n[MAIN_SETTINGS\r" +
                       SampleSectionLf().substr(SampleSectionLf().find('\n') + 1)},
        UpdateCase{"LoneCrFileStaysLoneCr", "[MAIN_SETTINGS]\rMidiDelay=3\r",
                   "[MAIN_SETTINGS]\rMidiDelay=127\rClockStartMode=1\rArpEndNotes=1\r"
                   "ArpGateTime=0\rArpDownMode=1\rSequenceTie=0\rSequenceStopMode=1\r"
                   "MidiChannel=16\rMidiClockRate=15\rMidiNotePrioity=3\r"},
        UpdateCase{"LoneCrLineBeforeBlankLfLineEndsWithCrLf",
                   "[MAIN_SETTINGS]\rMidiDelay=3\r\n\n[X]\r",
                   "[MAIN_SETTINGS]\rMidiDelay=127\r\nClockStartMode=1\r\nArpEndNotes=1\r\n"
                   "ArpGateTime=0\r\nArpDownMode=1\r\nSequenceTie=0\r\nSequenceStopMode=1\r\n"
                   "MidiChannel=16\r\nMidiClockRate=15\r\nMidiNotePrioity=3\r\n\n[X]\r"}),
    testing::CaseName{});

// Spells out the defaults as literal text. The load tests take theirs from ResetMainSettings, so
// this is one of the places where a changed default shows up.
TEST(SettingsSave, StartUpDefaultsIntoNewFile) {
    TempFolder folder;
    const std::string file = folder.Path("MyHalvornSettings.ini");
    EXPECT_EQ(SaveSettingsFile(file, DeviceSettings{}), std::nullopt);
    EXPECT_EQ(ReadText(file), "[MAIN_SETTINGS]\r\nClockStartMode=0\r\nArpEndNotes=0\r\n"
                              "ArpGateTime=1\r\nArpDownMode=0\r\nSequenceTie=1\r\n"
                              "SequenceStopMode=0\r\nMidiChannel=1\r\nMidiClockRate=0\r\n"
                              "MidiDelay=10\r\nMidiNotePrioity=0\r\n");
}

// The message names the path just as the caller passed it, so the tests must pass the same string
// to both functions.
Message WriteError(const std::string& file) {
    return {"Unable to write to " + file + ".", "Quorvane", MessageIcon::Error};
}

TEST(SettingsSave, TargetThatIsAFolderIsReportedAndKept) {
    TempFolder folder;
    const std::string target = folder.Path("settings.ini");
    std::filesystem::create_directory(target);
    // With a file inside, the folder cannot be removed as an empty one and replaced by the
    // settings file; the checks below confirm that both are still there.
    WriteText(target + "/inside", "kept");

    EXPECT_EQ(SaveSettingsFile(target, SampleSettings()), WriteError(target));
    EXPECT_TRUE(std::filesystem::is_directory(target));
    EXPECT_EQ(ReadText(target + "/inside"), "kept");
}

// A save does not create the folder for its file; it reports the same error as for a target it
// cannot replace.
TEST(SettingsSave, MissingFolderIsReported) {
    TempFolder folder;
    const std::string target = folder.Path("no such folder/settings.ini");
    EXPECT_EQ(SaveSettingsFile(target, SampleSettings()), WriteError(target));
}

TEST(SettingsSave, WriteFailingPartWayLeavesOldFileIntact) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no file size limit per process to make a write fail part-way";
#else
    TempFolder folder;
    const std::string target = folder.Path("settings.ini");
    const std::string old = "[Other]\r\nA=1\r\n[MAIN_SETTINGS]\r\nMidiDelay=3\r\n";
    WriteText(target, old);

    std::optional<Message> result;
    {
        // The old file has 44 bytes, so even rewriting the same text would pass the limit of 40.
        // The inner block ends the limit before the checks run.
        const FileSizeLimit limit(40); // the new file is longer than the old one
        result = SaveSettingsFile(target, SampleSettings());
    }
    EXPECT_EQ(result, WriteError(target));
    EXPECT_EQ(ReadText(target), old);
    // The folder held one file before the save and must hold one afterwards. A default-constructed
    // iterator marks the end of the listing.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Root()), {}), 1)
        << "the partly written new file is left behind";
#endif
}

TEST(SettingsSave, KeepsPermissionsOfExistingFile) {
#ifdef _WIN32
    // GTEST_SKIP returns from the test, so the code below is still compiled on Windows but does
    // not run there.
    GTEST_SKIP() << "Windows files have no POSIX permission bits; the system's file replacement "
                    "keeps their attributes";
#endif
    TempFolder folder;
    const std::string target = folder.Path("settings.ini");
    WriteText(target, "");
    namespace fs = std::filesystem;
    // This is mode 0640. A file newly created under the common umask of 022 would get 0644, so
    // permissions that were not carried over to the saved file would show.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_EQ(SaveSettingsFile(target, SampleSettings()), std::nullopt);
    EXPECT_EQ(fs::status(target).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(SettingsSave, WritesThroughSymbolicLink) {
    TempFolder folder;
    const std::string real = folder.Path("real.ini");
    const std::string link = folder.Path("link.ini");
    WriteText(real, "");
    std::error_code error;
    // The overload with an error code does not throw when the system refuses the link, so the test
    // can skip instead of failing.
    std::filesystem::create_symlink(real, link, error);
    if (error) {
        // Windows gives symbolic links only to privileged users, and MinGW's library makes none.
        GTEST_SKIP() << "no symbolic link can be made here: " << error.message();
    }
    ASSERT_EQ(SaveSettingsFile(link, SampleSettings()), std::nullopt);
    // Replacing the file at the link's own path would turn the link into a plain file and leave
    // the real one empty. Both checks are needed to rule that out.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadText(real), kSampleSection);
}

// Every field away from its default, so that a load visibly sets each one.
DeviceSettings Untouched() {
    // Starts from the sample values so that a main setting a load forgets to reset keeps a value
    // that differs from its default.
    DeviceSettings settings = SampleSettings();
    settings.PitchbendDac = 4;
    settings.ModWheelDac = 3;
    settings.VelocityDac = 2;
    settings.Manual1Dac = 1;
    settings.Manual2Dac = 4;
    return settings;
}

// What a load gives when only `field` is read from the file: the defaults of the ten main
// settings, the DAC fields as they were.
DeviceSettings LoadedDefaults() {
    DeviceSettings settings = Untouched();
    // Takes the expected defaults from the same code that defines them, so the load cases need no
    // change when a default does.
    ResetMainSettings(settings);
    return settings;
}

struct LoadCase {
    const char* name;
    friend void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }
    std::string fileText;
    // A pointer to member lets one table cover fields of the same type; the test applies it to the
    // expected record.
    std::uint8_t DeviceSettings::*field;
    std::uint8_t expected;
};

class SettingsLoadTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(SettingsLoadTest, ReadsValueWithDefaultsAndRangeRules) {
    const LoadCase& c = GetParam();
    TempFolder folder;
    const std::string file = folder.Path("settings.ini");
    WriteText(file, c.fileText);
    DeviceSettings settings = Untouched();
    LoadSettingsFile(file, settings);

    DeviceSettings expected = LoadedDefaults();
    // Just this one field departs from the defaults. Comparing whole records then also catches a
    // value that lands in the wrong field, a main setting that was not reset and a DAC field that
    // was touched.
    expected.*c.field = c.expected;
    EXPECT_EQ(settings, expected);
}

std::string Section(const std::string& line) {
    return "[MAIN_SETTINGS]\r\n" + line + "\r\n";
}

// Wraps a line in a section of its own, for the cases where the value matters and the layout of
// the file does not.
LoadCase Key(const char* name, const std::string& line, std::uint8_t DeviceSettings::*field,
             std::uint8_t expected) {
    return {name, Section(line), field, expected};
}

// A value must be a whole decimal number that fits 32 bits, with blanks and one sign allowed;
// otherwise the default is used. For the numeric settings the low eight bits are kept first and
// the range is checked after that: channel 261 becomes 5 and delay 300 becomes 44, both in range,
// while channel -1 becomes 255 and falls back to 1. Channel 256 becomes 0 and is raised to 1. The
// on/off settings take a number other than 0 as 1, so ArpEndNotes=-3 gives 1.
INSTANTIATE_TEST_SUITE_P(
    Values, SettingsLoadTest,
    ::testing::Values(
        Key("Channel7", "MidiChannel=7", &DeviceSettings::MidiChannel, 7),
        Key("Channel17IsOutOfRange", "MidiChannel=17", &DeviceSettings::MidiChannel, 1),
        Key("Channel261KeepsLowBits", "MidiChannel=261", &DeviceSettings::MidiChannel, 5),
        Key("ChannelMinus1Is255ThenOutOfRange", "MidiChannel=-1", &DeviceSettings::MidiChannel, 1),
        Key("Channel0IsRaisedTo1", "MidiChannel=0", &DeviceSettings::MidiChannel, 1),
        Key("Channel256IsRaisedTo1", "MidiChannel=256", &DeviceSettings::MidiChannel, 1),
        Key("BlanksAndPlusSign", "MidiChannel = \t+7 ", &DeviceSettings::MidiChannel, 7),
        Key("LeadingZerosAreDecimal", "MidiChannel=010", &DeviceSettings::MidiChannel, 10),
        Key("HexadecimalIsNoNumber", "MidiChannel=0x10", &DeviceSettings::MidiChannel, 1),
        Key("TrailingTextIsNoNumber", "MidiChannel=7abc", &DeviceSettings::MidiChannel, 1),
        Key("EmptyValueIsNoNumber", "MidiChannel=", &DeviceSettings::MidiChannel, 1),
        Key("TwoSignsAreNoNumber", "MidiChannel=+-7", &DeviceSettings::MidiChannel, 1),
        Key("BeyondThirtyTwoBitsIsNoNumber", "MidiChannel=4294967297", &DeviceSettings::MidiChannel,
            1),
        Key("Delay128IsOutOfRange", "MidiDelay=128", &DeviceSettings::MidiDelay, 10),
        Key("Delay300KeepsLowBits", "MidiDelay=300", &DeviceSettings::MidiDelay, 44),
        Key("ClockRate16IsOutOfRange", "MidiClockRate=16", &DeviceSettings::MidiClockRate, 0),
        Key("ClockRate15", "MidiClockRate=15", &DeviceSettings::MidiClockRate, 15),
        Key("GateTime2IsSet", "ArpGateTime=2", &DeviceSettings::ArpGateTime, 1),
        Key("GateTime0", "ArpGateTime=0", &DeviceSettings::ArpGateTime, 0),
        Key("GateTimeNoNumberIsDefault", "ArpGateTime=half", &DeviceSettings::ArpGateTime, 1),
        Key("EndNotesNegativeIsSet", "ArpEndNotes=-3", &DeviceSettings::ArpEndNotes, 1),
        Key("SequenceTie0", "SequenceTie=0", &DeviceSettings::SequenceTie, 0),
        Key("StopMode1", "SequenceStopMode=1", &DeviceSettings::SequenceStopMode, 1),
        Key("DownMode1", "ArpDownMode=1", &DeviceSettings::ArpDownMode, 1),
        Key("ClockStartMode1", "ClockStartMode=1", &DeviceSettings::ClockStartMode, 1),
        Key("Priority2", "MidiNotePrioity=2", &DeviceSettings::NotePriority, 2),
        Key("Priority4IsOutOfRange", "MidiNotePrioity=4", &DeviceSettings::NotePriority, 0),
        Key("Priority259KeepsLowBits", "MidiNotePrioity=259", &DeviceSettings::NotePriority, 3),
        Key("CorrectedPriorityKeyIsNotRead", "MidiNotePriority=2", &DeviceSettings::NotePriority,
            0),
        Key("KeyInOddCase", "mIDIdELAY=20", &DeviceSettings::MidiDelay, 20),
        LoadCase{"SectionInOddCase", "[main_settings]\nMidiDelay=20\n", &DeviceSettings::MidiDelay,
                 20},
        LoadCase{"FirstOfTwoKeys", Section("MidiDelay=20\r\nMidiDelay=30"),
                 &DeviceSettings::MidiDelay, 20},
        LoadCase{"KeyOfAnotherSectionIsIgnored",
                 "[Other]\r\nMidiDelay=20\r\n[MAIN_SETTINGS]\r\n[Later]\r\nMidiDelay=30\r\n",
                 &DeviceSettings::MidiDelay, 10},
        LoadCase{"NoSection", "MidiDelay=20\r\n", &DeviceSettings::MidiDelay, 10},
        LoadCase{"LoneCrEndsLines", "[Other]\rMidiDelay=30\r[MAIN_SETTINGS]\rMidiDelay=20\r\r\n",
                 &DeviceSettings::MidiDelay, 20}),
    testing::CaseName{});

// The file's text followed by a comment line that brings it to `size` bytes.
std::string PaddedTo(std::string text, std::size_t size) {
    // The text has to end with a line break, or the semicolon would join its last line instead of
    // starting a comment. It also has to be shorter than the size asked for, because resize cuts a
    // string that is longer.
    text += ';';
    text.resize(size, '-');
    return text;
}

struct ReportCase {
    const char* name;
    friend void PrintTo(const ReportCase& c, std::ostream* out) { *out << c.name; }
    std::string fileText;
    // The report puts the full path in front of this text, and the test does the same when it
    // builds the expected refusal.
    std::string refusal; // what follows the file name; empty: a settings file
    std::vector<std::string> adjustments;
};

class SettingsReportTest : public ::testing::TestWithParam<ReportCase> {};

// Runs both load functions on the same file from the same starting settings. The reporting one may
// add information but must not end with other values than the plain one.
TEST_P(SettingsReportTest, TellsSettingsFilesFromOthersAndLoadsAsTheEditorDoes) {
    const ReportCase& c = GetParam();
    TempFolder folder;
    const std::string file = folder.Path("settings.ini");
    WriteText(file, c.fileText);
    DeviceSettings reported = Untouched();
    const SettingsFileReport report = LoadSettingsFileWithReport(file, reported);

    EXPECT_EQ(report.refusal,
              c.refusal.empty() ? std::nullopt : std::optional<std::string>(file + c.refusal));
    EXPECT_EQ(report.adjustments, c.adjustments);
    DeviceSettings loaded = Untouched();
    LoadSettingsFile(file, loaded);
    EXPECT_EQ(reported, loaded);
    if (report.refusal) {
        // A refused file still resets the ten main settings to their defaults; the old values do
        // not survive a refusal. The DAC fields do.
        EXPECT_EQ(loaded, LoadedDefaults());
    }
}

// The two refusals tell a file without the section from one whose section has none of the known
// keys. In the second case no key is listed as missing, since the refusal already says so.
const char* const kNoSection = " is not a settings file: it has no MAIN_SETTINGS section.";
const char* const kNoKey =
    " is not a settings file: its MAIN_SETTINGS section holds none of the ten settings.";

// Adjustments are listed in the order in which the keys are saved. A line is reported when the
// value used is not the number written: 300 is listed with the 44 that results, and ArpEndNotes=-3
// with 1, but +15 is not listed because it is read as 15. The size limit is inclusive: a file of
// exactly kSettingsFileSizeMax bytes loads, one byte more is refused even though it begins with a
// complete section. RandomBytes passes its length of 8 because the text starts with a zero byte,
// which would otherwise end the string at once.
INSTANTIATE_TEST_SUITE_P(
    Files, SettingsReportTest,
    ::testing::Values(
        ReportCase{"AllKeys", kSampleSection, "", {}},
        ReportCase{"OneKeyInOddCase",
                   "[main_settings]\nmididelay=20\n",
                   "",
                   {"ClockStartMode is missing; the default 0 is used.",
                    "ArpEndNotes is missing; the default 0 is used.",
                    "ArpGateTime is missing; the default 1 is used.",
                    "ArpDownMode is missing; the default 0 is used.",
                    "SequenceTie is missing; the default 1 is used.",
                    "SequenceStopMode is missing; the default 0 is used.",
                    "MidiChannel is missing; the default 1 is used.",
                    "MidiClockRate is missing; the default 0 is used.",
                    "MidiNotePrioity is missing; the default 0 is used."}},
        ReportCase{"ValuesNotUsedAsTheyStand",
                   "[MAIN_SETTINGS]\r\nClockStartMode=1\r\nArpEndNotes=-3\r\n"
                   "ArpGateTime=half\r\nArpDownMode=1\r\nSequenceTie=0\r\n"
                   "SequenceStopMode=1\r\nMidiChannel=17\r\nMidiClockRate=+15\r\n"
                   "MidiDelay=300\r\nMidiNotePrioity=3\r\n",
                   "",
                   {"ArpEndNotes=-3 is out of range; 1 is used.",
                    "ArpGateTime=half is not a number; the default 1 is used.",
                    "MidiChannel=17 is out of range; 1 is used.",
                    "MidiDelay=300 is out of range; 44 is used."}},
        ReportCase{"LargestFile", PaddedTo(kSampleSection, kSettingsFileSizeMax), "", {}},
        ReportCase{"EmptyFile", "", kNoSection, {}},
        ReportCase{"RandomBytes", std::string("\x00\xFF\x13=\x80\n\x7F[", 8), kNoSection, {}},
        ReportCase{"TextWithoutSection", "MidiDelay=20\r\n", kNoSection, {}},
        ReportCase{"SectionWithoutTheKeys",
                   "[Other]\r\nMidiDelay=20\r\n[MAIN_SETTINGS]\r\nMidiDelay2=1\r\n",
                   kNoKey,
                   {}},
        ReportCase{"TooLarge",
                   PaddedTo(kSampleSection, kSettingsFileSizeMax + 1),
                   " is not a settings file: it is larger than 65536 bytes.",
                   {}}),
    testing::CaseName{});

TEST(SettingsSave, FileTooLargeToKeepIsReportedAndKept) {
    TempFolder folder;
    const std::string target = folder.Path("settings.ini");
    // One byte over the limit. Saving keeps the file's other lines, so a file that is too large to
    // take in whole must be refused rather than cut down to the part that was read.
    const std::string old = PaddedTo("[Other]\r\n", kSettingsFileSizeMax + 1);
    WriteText(target, old);
    EXPECT_EQ(SaveSettingsFile(target, SampleSettings()), WriteError(target));
    EXPECT_EQ(ReadText(target), old);
}

// A missing file has the same effect as one without the section: the main settings go to their
// defaults and the DAC fields stay. The plain load gives no sign that the file was absent.
TEST(SettingsLoad, MissingFileLoadsDefaults) {
    TempFolder folder;
    DeviceSettings settings = Untouched();
    LoadSettingsFile(folder.Path("absent.ini"), settings);
    EXPECT_EQ(settings, LoadedDefaults());
}

TEST(SettingsLoad, RoundTripGivesTheSavedSettings) {
    // These three settings have defaults other than 0, namely 10, 1 and 1. Saving 0 for them shows
    // that a stored 0 is read back as a value and not taken for a missing key.
    const DeviceSettings lowest{.MidiDelay = 0, .ArpGateTime = 0, .SequenceTie = 0};
    for (const DeviceSettings& saved : {DeviceSettings{}, SampleSettings(), lowest}) {
        TempFolder folder;
        const std::string file = folder.Path("settings.ini");
        ASSERT_EQ(SaveSettingsFile(file, saved), std::nullopt);
        // The saved records keep the default DAC fields too.
        DeviceSettings loaded{.MidiDelay = 99};
        // The delay of 99 set before the load matches none of the saved records, which have 10,
        // 127 and 0, so it has to be overwritten for the comparison to hold.
        LoadSettingsFile(file, loaded);

        DeviceSettings expected = saved;
        // The sample's 7 is written as 1, so the record that comes back is not quite the one that
        // was saved; the other fields must match exactly.
        expected.ArpEndNotes = saved.ArpEndNotes != 0 ? 1 : 0;
        EXPECT_EQ(loaded, expected);
    }
}

} // namespace
} // namespace quorvane
