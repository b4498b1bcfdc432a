// The subcommands that back up everything the board holds into a folder, check such a folder
// and restore it: the main settings, the DAC routing with the pitch-bend range, and both
// sequences.
#include "BackupFiles.h"
#include "BackupFolderCheck.h"
#include "BackupParts.h"
#include "BackupVerify.h"
#include "Commands.h"
#include "ExitCodes.h"
#include "Interruption.h"
#include "RestoreDryRun.h"
#include "StagedFolder.h"
#include "VersionText.h"
#include "platform/Utf8Path.h"
#include "settings/DacAssignments.h"
#include "settings/SettingsTransfer.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <system_error>

namespace quorvane::cli {

namespace {

namespace fs = std::filesystem;

struct BackupOptions {
    std::string folder;
    bool force = false;
    bool dryRun = false;
    std::vector<std::string> only; // restore: the parts to restore by option name; empty: all
};

// "dir/" names the folder "dir".
fs::path FolderPath(const std::string& folder) {
    const fs::path path = platform::PathFromUtf8(folder);
    return path.has_filename() ? path : path.parent_path();
}

std::string UtcNow() {
    using namespace std::chrono;
    const auto now = floor<seconds>(system_clock::now());
    const auto today = floor<days>(now);
    const year_month_day date(today);
    const hh_mm_ss time(now - today);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

// Reads everything the backup keeps. ExitOk, or the failure's status once it has been printed;
// a read that failed because a signal stopped the sends is left to the caller to report.
int ReadBoard(MidiLink& link, Console& console, const Interruption& interruption,
              BoardBackup& backup) {
    backup.identity = link.DeviceIdentity();
    backup.firmware = FirmwareOf(link);
    backup.hasNotePriority = link.FirmwareVersion() >= kNotePriorityFirmware;
    for (const BackupPart part : kBackupParts) {
        if (const auto failure = ReadPart(link, part, backup)) {
            if (!interruption.Requested()) {
                PrintFailure(console, *failure);
            }
            return ExitBoard;
        }
    }
    return ExitOk;
}

// Says that a backup was stopped by a signal before anything was put in place.
int BackupInterrupted(Console& console, const Interruption& interruption,
                      const std::string& folder) {
    console.err << "Backup interrupted: nothing was saved, and " << folder << " is as it was.\n";
    return interruption.ExitStatus();
}

// Puts the staged backup in place of `folder`, which may have been created or filled while the
// board was read. ExitOk, or ExitFile once the reason has been printed.
int PutInPlace(StagedFolder& staged, Console& console, const BackupOptions& options) {
    const CommitResult result =
        staged.Commit(options.force ? ReplaceCheck(WhyNotABackup) : ReplaceCheck());
    switch (result.outcome) {
    case CommitOutcome::Done:
        return ExitOk;
    case CommitOutcome::HasFiles:
        console.err << "The backup is not saved: " << options.folder
                    << " was created or filled during the backup; give --force to replace it "
                       "with the backup.\n";
        break;
    case CommitOutcome::Refused:
        console.err << "The backup is not saved: " << options.folder
                    << " is not replaced, as it is not a backup folder: " << result.reason << ".\n";
        break;
    case CommitOutcome::Failed:
        console.err << "Unable to put the backup in place as " << options.folder << ": "
                    << result.reason << ".\n";
        break;
    }
    return ExitFile;
}

int Backup(ToolContext& context, const BackupOptions& options) {
    Console& console = context.console;
    // First, so that its handlers stand until the staged folder has been removed.
    Interruption interruption;
    const fs::path target = FolderPath(options.folder);
    switch (InspectFolderTarget(target)) {
    case FolderTarget::NotAFolder:
        console.err << options.folder << " exists and is not a folder.\n";
        return ExitFile;
    case FolderTarget::NotEmpty:
        if (!options.force) {
            console.err << options.folder
                        << " is not empty; give --force to replace it with the backup.\n";
            return ExitFile;
        }
        if (const std::string why = WhyNotABackup(target); !why.empty()) {
            console.err << options.folder
                        << " is not replaced, even with --force, as it is not a backup folder: "
                        << why << ".\n";
            return ExitFile;
        }
        break;
    default:
        break;
    }
    // Created before the board is reached, so that a place where nothing can be written costs
    // no exchange; removed again unless the backup is complete.
    std::error_code why;
    const std::unique_ptr<StagedFolder> staged = StagedFolder::Create(target, why);
    if (!staged) {
        console.err << "Unable to create a folder beside " << options.folder << ": "
                    << why.message() << ".\n";
        return ExitFile;
    }
    BoardSession session(interruption.Wrap(context.makeBackend), context.session, console);
    if (const int status = session.Open(true); status != ExitOk) {
        return status;
    }
    interruption.StopSendingOnSignal();
    BoardBackup backup;
    const int read = ReadBoard(session.link(), console, interruption, backup);
    if (interruption.Requested()) {
        return BackupInterrupted(console, interruption, options.folder);
    }
    if (read != ExitOk) {
        return read;
    }
    const Manifest about{backup.identity, backup.firmware, UtcNow(), ToolVersionText(), {}};
    if (const auto failure = WriteBackupFiles(staged->Path(), backup, about)) {
        console.err << *failure << '\n';
        return ExitFile;
    }
    // The last moment to stop: once in place, the backup is complete.
    if (interruption.Requested()) {
        return BackupInterrupted(console, interruption, options.folder);
    }
    if (const int status = PutInPlace(*staged, console, options); status != ExitOk) {
        return status;
    }
    if (!backup.hasNotePriority) {
        console.err << "Note: the board's firmware keeps no note priority (it does from 1.40 on); "
                       "the backup holds none.\n";
    }
    PrintSuccess(console, {"Backup of [" + backup.identity + "], firmware " + backup.firmware +
                               ", saved to " + options.folder + ".",
                           "Done!"});
    return ExitOk;
}

std::string Joined(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& name : names) {
        list += (list.empty() ? "" : ", ") + name;
    }
    return list.empty() ? "none" : list;
}

void PrintWriteFailure(Console& console, const std::vector<BackupPart>& parts, std::size_t failed,
                       const PartWrite& write) {
    const auto at = parts.begin() + static_cast<std::ptrdiff_t>(failed);
    console.err << "Restore failed: " << PartTitle(parts[failed])
                << " not written. Written: " << ListedTitles({parts.begin(), at})
                << ". Not written: " << ListedTitles({at, parts.end()}) << ".\n";
    // The values of the failed part went out one by one: which of them the board took.
    if (!write.unacknowledged.empty()) {
        console.err << "Of " << PartTitle(parts[failed])
                    << ", written: " << Joined(write.acknowledged)
                    << "; not acknowledged: " << Joined(write.unacknowledged) << ".\n";
    }
}

// Says how far a restore that a signal stopped had come: parts [0, written) are on the board,
// part `written` has been sent in part when `partly`, and with `checked` set the writing was
// over and parts [0, *checked) have been read back (any that differed has been reported).
int RestoreInterrupted(Console& console, const Interruption& interruption,
                       const std::vector<BackupPart>& parts, std::size_t written, bool partly,
                       std::optional<std::size_t> checked = std::nullopt) {
    const auto listed = [&parts](std::size_t from, std::size_t to) {
        return ListedTitles({parts.begin() + static_cast<std::ptrdiff_t>(from),
                             parts.begin() + static_cast<std::ptrdiff_t>(to)});
    };
    console.err << "Restore interrupted";
    if (checked) {
        console.err << " while reading back. Written: " << listed(0, parts.size())
                    << ". Read back: " << listed(0, *checked)
                    << ". Not read back: " << listed(*checked, parts.size()) << ".\n";
        return interruption.ExitStatus();
    }
    console.err << ". Written: " << listed(0, written) << '.';
    if (partly) {
        console.err << " Written in part: " << PartTitle(parts[written]) << '.';
        ++written;
    }
    console.err << " Not written: " << listed(written, parts.size()) << ".\n";
    return interruption.ExitStatus();
}

// Reads every part back. ExitOk when each holds what the backup holds; ExitBoard when one did
// not read back, once each has been reported; the interruption's status when a signal stopped it.
int ReadsBack(MidiLink& link, Console& console, const Interruption& interruption,
              const std::vector<BackupPart>& parts, const BoardBackup& backup) {
    bool verified = true;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const BackupPart part = parts[i];
        std::vector<std::string> changes;
        const ReadBack readBack =
            interruption.Requested() ? ReadBack::Failed : ReadPartBack(link, part, backup, changes);
        if (interruption.Requested()) {
            return RestoreInterrupted(console, interruption, parts, parts.size(), false, i);
        }
        switch (readBack) {
        case ReadBack::Same:
            continue;
        case ReadBack::Failed:
            console.err << "Verification failed: " << PartTitle(part)
                        << " could not be read back.\n";
            break;
        case ReadBack::Differs:
            console.err << "Verification failed: " << PartTitle(part)
                        << " did not read back as the backup holds it (the board's value -> "
                           "the backup's):\n";
            for (const std::string& change : changes) {
                console.err << "  " << change << '\n';
            }
            break;
        }
        verified = false;
    }
    return verified ? ExitOk : ExitBoard;
}

int Restore(ToolContext& context, const BackupOptions& options) {
    Console& console = context.console;
    Interruption interruption;
    const LoadedBackup loaded = LoadBackupFolder(options.folder);
    if (!loaded.backup) {
        console.err << loaded.error << '\n';
        return ExitFile;
    }
    const BoardBackup& backup = *loaded.backup;
    const std::vector<BackupPart> parts = ChosenParts(options.only);
    // The editor never writes two sources to one DAC.
    if (Includes(parts, BackupPart::Dac)) {
        if (const auto conflict = FindDacConflict(backup.dac)) {
            PrintFailure(console, *conflict);
            return ExitUsage;
        }
    }
    if (options.dryRun) {
        return DryRunRestore(context, backup, parts, options.folder);
    }
    BoardSession session(interruption.Wrap(context.makeBackend), context.session, console);
    session.settings() = backup.settings;
    if (const int status = session.Open(true); status != ExitOk) {
        return status;
    }
    interruption.StopSendingOnSignal();
    MidiLink& link = session.link();
    for (const std::string& warning : FirmwareWarnings(link, backup, parts)) {
        console.err << warning << '\n';
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (interruption.Requested()) {
            return RestoreInterrupted(console, interruption, parts, i, false);
        }
        const std::uint64_t sentBefore = interruption.SysExSent();
        const PartWrite write = WritePart(link, session.settings(), parts[i], backup);
        if (interruption.Requested()) {
            return RestoreInterrupted(console, interruption, parts, write.done ? i + 1 : i,
                                      !write.done && interruption.SysExSent() != sentBefore);
        }
        if (!write.done) {
            PrintWriteFailure(console, parts, i, write);
            return ExitBoard;
        }
    }
    if (const int status = ReadsBack(link, console, interruption, parts, backup);
        status != ExitOk) {
        return status;
    }
    PrintSuccess(console, {"Restored " + ListedTitles(parts) + " from " + options.folder +
                               "; all read back as the backup holds them.",
                           "Done!"});
    return ExitOk;
}

// A name that is empty names no folder at all; the board is not read for it.
std::string NamesAFolder(const std::string& name) {
    return name.empty() ? "the folder's name is empty" : "";
}

// Besides, the backup's folder is created under its name, which "/", "." and ".." cannot give.
std::string NamesANewFolder(const std::string& name) {
    const fs::path last = FolderPath(name).filename();
    if (!name.empty() && (last.empty() || last == "." || last == "..")) {
        return name + " names no new folder";
    }
    return NamesAFolder(name);
}

} // namespace

void AddBackupCommands(CLI::App& app, ToolContext& context) {
    auto options = std::make_shared<BackupOptions>();
    CLI::App* backup = app.add_subcommand(
        "backup", "Read the board's identity, main settings, DAC routing with the pitch-bend "
                  "range and both sequences, and save them into folder DIR: settings.ini (the "
                  "DAC routing in its DAC_ASSIGNMENTS section), sequence1.syx, sequence2.syx "
                  "and the manifest backup.json with a SHA-256 of each file. Nothing is written "
                  "unless every read succeeds. `backup verify DIR` checks a backup instead");
    CLI::Option* folder =
        backup->add_option("DIR", options->folder, "The folder to create (missing or empty)")
            ->check(NamesANewFolder);
    backup->add_flag("--force", options->force,
                     "Replace DIR when it holds an earlier backup (its manifest and nothing but "
                     "a backup's files)");

    auto verified = std::make_shared<std::string>();
    CLI::App* verify = backup->add_subcommand(
        "verify", "Check the backup in folder DIR as `restore` does (its manifest, each file's "
                  "SHA-256 and content) and show what it holds. Needs no board");
    verify->alias("show");
    verify->add_option("DIR", *verified, "The backup folder")->required()->check(NamesAFolder);
    SetAction(*verify, context,
              [&context, verified] { return VerifyBackup(context.console, *verified); });
    // `backup verify DIR` chooses both commands; `verify`'s action is the one to run then.
    backup->callback([&context, options, folder, verify] {
        if (verify->parsed()) {
            return;
        }
        if (folder->count() == 0) {
            throw CLI::RequiredError(folder->get_name());
        }
        context.action = [&context, options] { return Backup(context, *options); };
    });

    CLI::App* restore = app.add_subcommand(
        "restore", "Check the backup in folder DIR against its manifest (a missing or changed "
                   "file is refused), then write the main settings, the DAC routing and both "
                   "sequences (or the parts --only names) to the board and read them back. "
                   "Warns when the board's firmware differs from the backup's; the note "
                   "priority is written from firmware 1.40 on, when the backup holds one. A "
                   "settings value that is missing, not a whole number or out of range refuses "
                   "the backup, and so does a manifest of a newer format");
    restore->add_option("DIR", options->folder, "The backup folder")
        ->required()
        ->check(NamesAFolder);
    restore->add_flag("--dry-run", options->dryRun,
                      "Check the backup and send nothing. With a board, list each value and "
                      "sequence that the restore would change on it (the board's -> the "
                      "backup's); without one, show what would be written");
    std::vector<std::string> partNames;
    for (const BackupPart part : kBackupParts) {
        partNames.emplace_back(PartOptionName(part));
    }
    restore
        ->add_option("--only", options->only,
                     "Restore only these parts, separated by commas: settings, dac, "
                     "sequence1, sequence2")
        ->delimiter(',')
        ->check(CLI::IsMember(partNames));
    SetAction(*restore, context, [&context, options] { return Restore(context, *options); });
}

} // namespace quorvane::cli
