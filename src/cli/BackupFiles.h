#pragma once

#include "Manifest.h"
#include "sequences/SequenceSlot.h"
#include "settings/DacAssignments.h"
#include "settings/DeviceSettings.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::cli {

// Everything a backup keeps of the board.
struct BoardBackup {
    std::string identity;
    std::string firmware;    // "1.41", or "unknown" when the board's identity was not recognised
    DeviceSettings settings; // the ten main settings
    DacAssignments dac;
    SequenceSlots sequences;
};

inline constexpr const char* kManifestFile = "backup.json";
inline constexpr const char* kSettingsFile = "settings.ini";
// The section of settings.ini that holds the DAC routing and the pitch-bend range. The editor's
// settings load ignores it and its save keeps it.
inline constexpr const char* kDacSection = "DAC_ASSIGNMENTS";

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

// Checks the manifest and every file's checksum, then loads the files. A missing or changed
// file refuses the whole backup.
LoadedBackup LoadBackupFiles(const std::filesystem::path& folder);

} // namespace quorvane::cli
