// The subcommands that read the ten main settings from the board and write them to it.
#include "BoardStep.h"
#include "Commands.h"
#include "ExitCodes.h"
#include "FileMessages.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsTransfer.h"
#include "settings/TransferMessages.h"

#include <array>
#include <iomanip>
#include <string>

namespace quorvane::cli {

namespace {

// One record serves both subcommands: `get` fills iniFile, where empty means print the table, and
// `put` fills file.
struct SettingsOptions {
    std::string iniFile;
    std::string file;
};

// One row of the table: the setting, its field and what its values mean, where they name
// something.
struct SettingRow {
    const char* name;
    std::uint8_t DeviceSettings::*field;
    // Indexed by the setting's value. Slots without an initializer are null, which makes
    // PrintSettings() show the bare number.
    std::array<const char*, 4> meanings;
};

// The order here is the order of the printed table. A setting with more than four named values
// would need a larger `meanings` array.
constexpr std::array<SettingRow, 10> kRows{{
    {"MIDI channel", &DeviceSettings::MidiChannel, {}},
    {"MIDI delay", &DeviceSettings::MidiDelay, {}},
    {"Arpeggiator gate time", &DeviceSettings::ArpGateTime, {"50%", "100%"}},
    {"Arpeggiator end notes", &DeviceSettings::ArpEndNotes, {"Play Once", "Play Twice"}},
    {"Arpeggiator down mode", &DeviceSettings::ArpDownMode, {"Up/Down", "Down only"}},
    {"Sequence tie", &DeviceSettings::SequenceTie, {"Disabled", "Enabled"}},
    {"Sequence stop mode", &DeviceSettings::SequenceStopMode, {"Normal", "At Seq End only"}},
    {"LFO1 clock start mode", &DeviceSettings::ClockStartMode, {"Sync to User", "Sync to Clock"}},
    {"MIDI clock rate", &DeviceSettings::MidiClockRate, {"OFF - LFO is clock source"}},
    {"MIDI note priority",
     &DeviceSettings::NotePriority,
     {"Last Note", "Highest Note", "Lowest Note", "One Note"}},
}};

void PrintSettings(std::ostream& out, const DeviceSettings& settings, bool hasNotePriority) {
    for (const SettingRow& row : kRows) {
        // The longest names have 21 characters, so a width of 24 leaves at least three spaces
        // before the value. The width holds for the next output only, while std::left stays set on
        // the stream.
        out << std::left << std::setw(24) << row.name;
        // The row is recognised by its member pointer, not by its text, so the label can change
        // freely.
        if (row.field == &DeviceSettings::NotePriority && !hasNotePriority) {
            out << "-    (firmware before 1.40)\n";
            continue;
        }
        const std::uint8_t value = settings.*row.field;
        // Two cases give no meaning: a value past the array and a value whose slot is null. For
        // the gate time, 1 gives "100%", 2 hits a null slot and 9 lies outside the array; the last
        // two print as plain numbers.
        const char* meaning = value < row.meanings.size() ? row.meanings[value] : nullptr;
        if (meaning == nullptr) {
            out << static_cast<int>(value) << '\n';
        } else {
            // The cast matters: a std::uint8_t would be written to the stream as a character, not
            // as a number.
            out << std::setw(5) << static_cast<int>(value) << meaning << '\n';
        }
    }
}

// Reads into the session's own settings record, then either prints it or saves it. Both happen
// only after a complete read, so a failed one leaves no partial table and does not touch the
// settings file.
int GetSettings(ToolContext& context, const SettingsOptions& options) {
    BoardSession session(context.makeBackend, context.session, context.console);
    return RunBoardStep(session, context.console, true, [&context, &options, &session] {
        const int accumulator = ReadMainSettings(session.link(), session.settings());
        // Zero is the only value taken as success; any other is handed to ReadOutcome() to be put
        // into words.
        if (accumulator != 0) {
            return StepOutcome{false, ReadOutcome(accumulator)};
        }
        if (options.iniFile.empty()) {
            PrintSettings(context.console.out, session.settings(),
                          session.link().FirmwareVersion() >= kNotePriorityFirmware);
        } else if (SaveSettingsFile(options.iniFile, session.settings())) {
            // A true result from SaveSettingsFile() means failure. The message is printed here, so
            // the outcome carries no text of its own, just the exit status for file errors.
            context.console.err << WriteFailure(options.iniFile) << '\n';
            return StepOutcome{false, std::nullopt, ExitFile};
        }
        return StepOutcome{true, ReadOutcome(accumulator)};
    });
}

int PutSettings(ToolContext& context, const SettingsOptions& options) {
    // The editor loads the defaults from any file and shows them before anything is written;
    // a script writes at once, so it must not take the defaults of a file that is no settings
    // file to the board.
    DeviceSettings loaded;
    // The file is loaded and judged before a session exists, so a refused file ends the command
    // without any MIDI service being opened.
    const SettingsFileReport report = LoadSettingsFileWithReport(options.file, loaded);
    if (report.refusal) {
        context.console.err << *report.refusal << '\n';
        return ExitFile;
    }
    if (context.session.verbose) {
        for (const std::string& adjustment : report.adjustments) {
            context.console.err << adjustment << '\n';
        }
    }
    BoardSession session(context.makeBackend, context.session, context.console);
    // WriteMainSettings() takes its values from the session's record, so the loaded settings must
    // be in place before the step runs.
    session.settings() = loaded;
    return RunBoardStep(session, context.console, true, [&session] {
        const int accumulator = WriteMainSettings(session.link(), session.settings());
        return StepOutcome{accumulator == 0, WriteOutcome(accumulator)};
    });
}

} // namespace

void AddSettingsCommands(CLI::App& app, ToolContext& context) {
    // Parsing happens after this function has returned, and the parser then writes into these
    // strings. The actions therefore capture the shared pointer by value, which keeps the record
    // alive for as long as they exist.
    auto options = std::make_shared<SettingsOptions>();
    CLI::App* settings = app.add_subcommand(
        "settings", "Read the ten main settings from the board, or write them to it");
    // Exactly one of `get` and `put` has to follow; `settings` alone is a parse error.
    settings->require_subcommand(1);

    CLI::App* get = settings->add_subcommand(
        "get", "Read the main settings and show them as a table, or save them to a settings "
               "file. The note priority takes part from firmware 1.40 on");
    get->add_option("--ini", options->iniFile,
                    "Save them into this settings file instead (other sections and keys in it "
                    "are kept)");
    // `context` is captured by reference and read when the action runs, so it shows the option
    // values as they stand after parsing.
    SetAction(*get, context, [&context, options] { return GetSettings(context, *options); });

    CLI::App* put = settings->add_subcommand(
        "put", "Load a settings file and write its main settings to the board. A file without "
               "a MAIN_SETTINGS section holding at least one of the ten keys is refused; keys it "
               "lacks take their defaults (--verbose names them). The note priority takes part "
               "from firmware 1.40 on");
    put->add_option("FILE", options->file, "The settings file")->required();
    SetAction(*put, context, [&context, options] { return PutSettings(context, *options); });
}

} // namespace quorvane::cli
