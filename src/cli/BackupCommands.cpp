// The subcommands that back up everything the board holds into a folder and restore it from
// one: the main settings, the DAC routing with the pitch-bend range, and both sequences.
#include "BackupFiles.h"
#include "BackupFolderCheck.h"
#include "Commands.h"
#include "ExitCodes.h"
#include "Interruption.h"
#include "StagedFolder.h"
#include "VersionText.h"
#include "sequences/SequenceMessages.h"
#include "sequences/SequenceTransfer.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsTransfer.h"
#include "settings/TransferMessages.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <functional>
#include <optional>

namespace quorvane::cli {

namespace {

namespace fs = std::filesystem;

struct BackupOptions {
    std::string folder;
    bool force = false;
    bool dryRun = false;
};

constexpr std::array<SlotNumber, 2> kSlots{SlotNumber::One, SlotNumber::Two};

// "dir/" names the folder "dir".
fs::path FolderPath(const std::string& folder) {
    fs::path path(folder);
    return path.has_filename() ? path : path.parent_path();
}

std::string FirmwareOf(MidiLink& link) {
    return link.DeviceIdentity().empty() ? "unknown" : VersionText(link.FirmwareVersion());
}

std::string UtcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

DacAssignments Routing(const DeviceSettings& settings, std::uint8_t range) {
    // A value the board should not hold is kept as OFF, as the CV/DAC page shows it and its
    // next write sends it.
    DacAssignments routing;
    for (const DacValue& source : kDacSources) {
        const std::uint8_t dac = settings.*source.field;
        routing.*source.assignment = dac <= source.max ? dac : std::uint8_t{DacOff};
    }
    routing.PitchbendRange = range;
    return routing;
}

// Reads everything the backup keeps. ExitOk, or the failure's status once it has been printed;
// a read that failed because a signal stopped the sends is left to the caller to report.
int ReadBoard(MidiLink& link, Console& console, const Interruption& interruption,
              BoardBackup& backup) {
    const auto fail = [&console, &interruption](const auto& outcome) {
        if (!interruption.Requested()) {
            PrintFailure(console, outcome);
        }
        return ExitBoard;
    };
    backup.identity = link.DeviceIdentity();
    backup.firmware = FirmwareOf(link);
    backup.hasNotePriority = link.FirmwareVersion() >= kNotePriorityFirmware;
    if (const int accumulator = ReadMainSettings(link, backup.settings); accumulator != 0) {
        return fail(ReadOutcome(accumulator));
    }
    DeviceSettings routing;
    std::uint8_t range = kPitchbendRangeDefault;
    if (const int accumulator = ReadDacAssignments(link, routing, range); accumulator != 0) {
        return fail(ReadOutcome(accumulator));
    }
    backup.dac = Routing(routing, range);
    for (const SlotNumber slot : kSlots) {
        if (GetSequence(backup.sequences, slot, link) != GetSequenceDone) {
            return fail(SequenceReadOutcome(slot, false));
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
    const std::unique_ptr<StagedFolder> staged = StagedFolder::Create(target);
    if (!staged) {
        console.err << "Unable to create a folder beside " << options.folder << ".\n";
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
    const Manifest about{backup.identity,
                         backup.firmware,
                         UtcNow(),
                         std::string("quorvane-cli ") + QUORVANE_VERSION,
                         {}};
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

void PrintPlan(std::ostream& out, const BoardBackup& backup, const std::string& folder) {
    out << "Dry run: nothing is sent. Restoring " << folder << " (backup of [" << backup.identity
        << "], firmware " << backup.firmware << ") would write:\n  main settings  ";
    for (const SettingsKey& key : kSettingsKeys) {
        if (key.field != &DeviceSettings::NotePriority) {
            out << key.name << '=' << static_cast<int>(backup.settings.*key.field) << ' ';
        } else if (backup.hasNotePriority) {
            out << key.name << '=' << static_cast<int>(backup.settings.*key.field) << '\n'
                << "                 (MidiNotePrioity only to firmware 1.40 and later)\n";
        } else {
            out << "\n                 (no MidiNotePrioity: the backup holds none, the board's "
                   "is left as it is)\n";
        }
    }
    out << "  DAC routing   ";
    for (const DacValue& key : kDacValues) {
        out << ' ' << key.name << '=' << static_cast<int>(backup.dac.*key.assignment);
    }
    out << '\n';
    for (const SlotNumber slot : kSlots) {
        out << "  sequence " << static_cast<int>(slot) << "     " << backup.sequences[slot].length
            << " bytes from " << SequenceFileName(slot) << '\n';
    }
}

// One part of a restore: how to write it and how to tell that the board holds it afterwards.
struct RestorePart {
    std::string name;
    std::function<bool()> write;
    std::function<bool()> readsBack;
};

// The board keeps a sequence with its own dump command in byte 3; the rest must be the same.
bool SameSequence(const SequenceSlot& board, const SequenceSlot& sent) {
    if (board.length != sent.length) {
        return false;
    }
    const std::size_t length = static_cast<std::size_t>(sent.length);
    return std::equal(board.data.begin(), board.data.begin() + 3, sent.data.begin()) &&
           std::equal(board.data.begin() + 4, board.data.begin() + length, sent.data.begin() + 4);
}

std::vector<RestorePart> RestoreParts(MidiLink& link, DeviceSettings& settings,
                                      const BoardBackup& backup) {
    std::vector<RestorePart> parts;
    parts.push_back({"the main settings",
                     [&link, &backup] {
                         return WriteMainSettings(link, backup.settings, backup.hasNotePriority) ==
                                0;
                     },
                     [&link, &backup] {
                         DeviceSettings board = backup.settings;
                         const bool read = ReadMainSettings(link, board) == 0;
                         // A note priority the backup does not hold is the board's own.
                         if (!backup.hasNotePriority) {
                             board.NotePriority = backup.settings.NotePriority;
                         }
                         return read && board == backup.settings;
                     }});
    parts.push_back({"the DAC routing",
                     [&link, &settings, &backup] {
                         return WriteDacAssignments(link, settings, backup.dac) == 0;
                     },
                     [&link, &backup] {
                         DeviceSettings board;
                         std::uint8_t range = 0;
                         return ReadDacAssignments(link, board, range) == 0 &&
                                Routing(board, range) == backup.dac;
                     }});
    for (const SlotNumber slot : kSlots) {
        parts.push_back({"sequence " + std::to_string(static_cast<int>(slot)),
                         [&link, &backup, slot] {
                             return SetSequence(backup.sequences, slot, link) == SetSequenceDone;
                         },
                         [&link, &backup, slot] {
                             SequenceSlots board;
                             return GetSequence(board, slot, link) == GetSequenceDone &&
                                    SameSequence(board[slot], backup.sequences[slot]);
                         }});
    }
    return parts;
}

std::string Listed(const std::vector<RestorePart>& parts, std::size_t from, std::size_t to) {
    std::string list;
    for (std::size_t i = from; i < to; ++i) {
        list += (i == from ? "" : ", ") + parts[i].name;
    }
    return list.empty() ? "nothing" : list;
}

// Says how far a restore that a signal stopped had come: parts [0, written) are on the board,
// part `written` has been sent in part when `partly`, and with `checked` set the writing was
// over and parts [0, *checked) have been read back (any that differed has been reported).
int RestoreInterrupted(Console& console, const Interruption& interruption,
                       const std::vector<RestorePart>& parts, std::size_t written, bool partly,
                       std::optional<std::size_t> checked = std::nullopt) {
    console.err << "Restore interrupted";
    if (checked) {
        console.err << " while reading back. Written: " << Listed(parts, 0, parts.size())
                    << ". Read back: " << Listed(parts, 0, *checked)
                    << ". Not read back: " << Listed(parts, *checked, parts.size()) << ".\n";
        return interruption.ExitStatus();
    }
    console.err << ". Written: " << Listed(parts, 0, written) << '.';
    if (partly) {
        console.err << " Written in part: " << parts[written].name << '.';
        ++written;
    }
    console.err << " Not written: " << Listed(parts, written, parts.size()) << ".\n";
    return interruption.ExitStatus();
}

int Restore(ToolContext& context, const BackupOptions& options) {
    Console& console = context.console;
    Interruption interruption;
    const LoadedBackup loaded = LoadBackupFiles(FolderPath(options.folder));
    if (!loaded.backup) {
        console.err << loaded.error << '\n';
        return ExitFile;
    }
    const BoardBackup& backup = *loaded.backup;
    // The editor never writes two sources to one DAC.
    if (const auto conflict = FindDacConflict(backup.dac)) {
        PrintFailure(console, *conflict);
        return ExitUsage;
    }
    if (options.dryRun) {
        PrintPlan(console.out, backup, options.folder);
        return ExitOk;
    }
    BoardSession session(interruption.Wrap(context.makeBackend), context.session, console);
    session.settings() = backup.settings;
    if (const int status = session.Open(true); status != ExitOk) {
        return status;
    }
    interruption.StopSendingOnSignal();
    MidiLink& link = session.link();
    if (const std::string firmware = FirmwareOf(link); firmware != backup.firmware) {
        console.err << "Warning: the board runs firmware " << firmware
                    << "; the backup was made from firmware " << backup.firmware << ".\n";
    }
    if (!backup.hasNotePriority) {
        if (link.FirmwareVersion() >= kNotePriorityFirmware) {
            console.err << "Note: the backup holds no note priority (its board's firmware "
                           "predates 1.40); the board's note priority is left as it is.\n";
        }
    } else if (link.FirmwareVersion() < kNotePriorityFirmware) {
        console.err << "Warning: the note priority is not written: the board's firmware keeps it "
                       "from 1.40 on.\n";
    }
    const std::vector<RestorePart> parts = RestoreParts(link, session.settings(), backup);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (interruption.Requested()) {
            return RestoreInterrupted(console, interruption, parts, i, false);
        }
        const std::uint64_t sentBefore = interruption.SysExSent();
        const bool written = parts[i].write();
        if (interruption.Requested()) {
            return RestoreInterrupted(console, interruption, parts, written ? i + 1 : i,
                                      !written && interruption.SysExSent() != sentBefore);
        }
        if (!written) {
            console.err << "Restore failed: " << parts[i].name
                        << " not written. Written: " << Listed(parts, 0, i)
                        << ". Not written: " << Listed(parts, i, parts.size()) << ".\n";
            return ExitBoard;
        }
    }
    bool verified = true;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool same = !interruption.Requested() && parts[i].readsBack();
        if (interruption.Requested()) {
            return RestoreInterrupted(console, interruption, parts, parts.size(), false, i);
        }
        if (!same) {
            console.err << "Verification failed: " << parts[i].name
                        << " did not read back as the backup holds it.\n";
            verified = false;
        }
    }
    if (!verified) {
        return ExitBoard;
    }
    PrintSuccess(console, {"Restored " + Listed(parts, 0, parts.size()) + " from " +
                               options.folder + "; all read back as the backup holds them.",
                           "Done!"});
    return ExitOk;
}

} // namespace

void AddBackupCommands(CLI::App& app, ToolContext& context) {
    auto options = std::make_shared<BackupOptions>();
    CLI::App* backup = app.add_subcommand(
        "backup", "Read the board's identity, main settings, DAC routing with the pitch-bend "
                  "range and both sequences, and save them into folder DIR: settings.ini (the "
                  "DAC routing in its DAC_ASSIGNMENTS section), sequence1.syx, sequence2.syx "
                  "and the manifest backup.json with a SHA-256 of each file. Nothing is written "
                  "unless every read succeeds");
    backup->add_option("DIR", options->folder, "The folder to create (missing or empty)")
        ->required();
    backup->add_flag("--force", options->force,
                     "Replace DIR when it holds an earlier backup (its manifest and nothing but "
                     "a backup's files)");
    SetAction(*backup, context, [&context, options] { return Backup(context, *options); });

    CLI::App* restore = app.add_subcommand(
        "restore", "Check the backup in folder DIR against its manifest (a missing or changed "
                   "file is refused), then write the main settings, the DAC routing and both "
                   "sequences to the board and read them back. Warns when the board's firmware "
                   "differs from the backup's; the note priority is written from firmware 1.40 "
                   "on, when the backup holds one. A settings value that is missing, not a whole "
                   "number or out of range refuses the backup, and so does a manifest of a newer "
                   "format");
    restore->add_option("DIR", options->folder, "The backup folder")->required();
    restore->add_flag("--dry-run", options->dryRun,
                      "Check the backup and show what would be written; send nothing");
    SetAction(*restore, context, [&context, options] { return Restore(context, *options); });
}

} // namespace quorvane::cli
