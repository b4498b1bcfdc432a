/*
 * Shows what a restore would do, by one of two routes. If the session cannot be opened, PrintPlan
 * lists the contents of the backup. Otherwise each part is read from the board into a second
 * BoardBackup, and the differences PartChanges finds are gathered and printed at the end. Warnings
 * and failures go to the error stream, the result to the output stream.
 */
#include "RestoreDryRun.h"

#include "ExitCodes.h"

#include <ostream>

namespace quorvane::cli {

namespace {

// Leaves the line open, without a newline, because each caller finishes the sentence in its own
// way.
void PrintBackupName(std::ostream& out, const BoardBackup& backup, const std::string& folder) {
    out << "Dry run: nothing is sent. Restoring " << folder << " (backup of [" << backup.identity
        << "], firmware " << backup.firmware << ")";
}

// What a restore would write, from the folder alone.
void PrintPlan(std::ostream& out, const BoardBackup& backup, const std::string& folder,
               const std::vector<BackupPart>& parts) {
    PrintBackupName(out, backup, folder);
    out << " would write:\n";
    for (const BackupPart part : parts) {
        out << "  " << PartContents(part, backup) << '\n';
    }
    // The two notes concern settings only; when that part is not being restored, neither is
    // printed.
    if (Includes(parts, BackupPart::Settings) && backup.hasNotePriority) {
        out << "The note priority (MidiNotePrioity) is written only to firmware 1.40 and later.\n";
    } else if (Includes(parts, BackupPart::Settings)) {
        out << "The backup holds no note priority (MidiNotePrioity): the board's is left as it "
               "is.\n";
    }
}

} // namespace

int DryRunRestore(ToolContext& context, const BoardBackup& backup,
                  const std::vector<BackupPart>& parts, const std::string& folder) {
    Console& console = context.console;
    BoardSession session(context.makeBackend, context.session, console);
    // Open has said why there is no board.
    if (session.Open(true) != ExitOk) {
        console.err << "No board to compare with: the backup was checked without one.\n";
        PrintPlan(console.out, backup, folder, parts);
        // Having no board is not a failure here: the plan has been given, so the status is ExitOk.
        return ExitOk;
    }
    MidiLink& link = session.link();
    for (const std::string& warning : FirmwareWarnings(link, backup, parts)) {
        console.err << warning << '\n';
    }
    // Starts as the backup, so that what the board does not report counts as no change.
    BoardBackup board = backup;
    // Changes are held back until every part has been read, so a failure halfway prints no partial
    // list that could pass for the full one.
    std::vector<std::string> changes;
    for (const BackupPart part : parts) {
        // Must come before PartChanges, which would otherwise compare the backup with its own copy
        // and find nothing for this part.
        if (const auto failure = ReadPart(link, part, board)) {
            PrintFailure(console, *failure);
            return ExitBoard;
        }
        for (std::string& change : PartChanges(part, board, backup, link.FirmwareVersion())) {
            changes.push_back(std::move(change));
        }
    }
    PrintBackupName(console.out, backup, folder);
    if (changes.empty()) {
        console.out << ": nothing to change; the board holds " << ListedTitles(parts)
                    << " as the backup does.\n";
    } else {
        console.out << " would change on the board (the board's value -> the backup's):\n";
        for (const std::string& change : changes) {
            console.out << "  " << change << '\n';
        }
    }
    console.out << std::flush;
    return ExitOk;
}

} // namespace quorvane::cli
