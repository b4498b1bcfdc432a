#pragma once

#include "BackupSettings.h"
#include "Manifest.h"
#include "RegularFile.h"
#include "sequences/SequenceSlot.h"
#include "settings/DacAssignments.h"
#include "settings/DeviceSettings.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::cli {

// Everything a backup keeps of the board.
struct BoardBackup {
    std::string identity;
    std::string firmware;    // "1.41", or "unknown" when the board's identity was not recognised
    DeviceSettings settings; // the ten main settings
    // False when the board's firmware (before 1.40) does not report a note priority: the backup
    // then holds none, and a restore writes none.
    bool hasNotePriority = true;
    DacAssignments dac;
    SequenceSlots sequences;
};

inline constexpr const char* kManifestFile = "backup.json";
inline constexpr const char* kSettingsFile = "settings.ini";

// "sequence1.syx" or "sequence2.syx".
std::string SequenceFileName(SlotNumber slot);

// The files a backup folder holds besides its manifest.
std::vector<std::string> BackupFileNames();

// Writes the files and the manifest into the existing `folder`. The error to print on failure.
std::optional<std::string> WriteBackupFiles(const std::filesystem::path& folder,
                                            const BoardBackup& backup, const Manifest& about);

struct LoadedBackup {
    std::optional<BoardBackup> backup; // null when the folder was refused
    Manifest manifest;
    std::string error; // why it was refused, naming the file
};

// Reads one file of a backup folder, named with its path: ReadRegularFile with the limit of a
// backup's files, unless a test puts something between.
using BackupFileReader = std::function<FileContent(const std::string& fileName)>;

// Checks the manifest and every file's checksum, then loads the files from the very bytes that
// were checked, so that a file changed in between is never taken. Each file is read once. A
// missing or changed file, and a settings value that cannot be trusted, refuse the whole backup.
LoadedBackup LoadBackupFiles(const std::filesystem::path& folder);
LoadedBackup LoadBackupFiles(const std::filesystem::path& folder, const BackupFileReader& read);

} // namespace quorvane::cli
