/*
 * Checks a backup folder and reports on it using the file system alone. VerifyBackup loads through
 * LoadBackupFolder, lists the parts on the output stream and looks for a DAC routing conflict
 * last, so a backup whose files are intact can still end with a failure status.
 */
#include "BackupVerify.h"

#include "BackupParts.h"
#include "ExitCodes.h"
#include "platform/Utf8Path.h"
#include "settings/DacAssignments.h"

#include <filesystem>

namespace quorvane::cli {

LoadedBackup LoadBackupFolder(const std::string& name) {
    namespace fs = std::filesystem;
    // With an error code, status reports a failure through the file type instead of throwing. It
    // follows symbolic links, so a link to a folder is accepted.
    std::error_code error;
    const fs::file_type type = fs::status(platform::PathFromUtf8(name), error).type();
    if (type == fs::file_type::directory) {
        return LoadBackupFiles(platform::PathFromUtf8(name));
    }
    LoadedBackup refused;
    refused.error = type == fs::file_type::not_found
                        ? "Cannot read " + name + ": there is no such folder."
                        : name + " is not a folder.";
    return refused;
}

int VerifyBackup(Console& console, const std::string& name) {
    const LoadedBackup loaded = LoadBackupFolder(name);
    if (!loaded.backup) {
        console.err << loaded.error << '\n';
        return ExitFile;
    }
    const BoardBackup& backup = *loaded.backup;
    console.out << name << ": backup of [" << backup.identity << "], firmware " << backup.firmware
                << ", made " << loaded.manifest.date << " by " << loaded.manifest.tool << '\n';
    for (const BackupPart part : kBackupParts) {
        console.out << "  " << PartContents(part, backup) << '\n';
    }
    // Flushed so that the listing comes before a conflict message when both streams go to one
    // terminal.
    console.out << "Every file matches its SHA-256 in " << kManifestFile << ".\n" << std::flush;
    // A restore refuses such a routing, so the backup cannot be restored as it is.
    if (const auto conflict = FindDacConflict(backup.dac)) {
        console.err << "Its DAC routing cannot be restored: " << conflict->text << '\n';
        return ExitUsage;
    }
    return ExitOk;
}

} // namespace quorvane::cli
