#pragma once

#include "Messages.h"
#include "settings/DeviceSettings.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {

inline constexpr const char* kSettingsSection = "MAIN_SETTINGS";

// A settings file is a few hundred bytes; no more than this is read of one. A larger file
// loads as one that cannot be read, and a save into it fails rather than drop what lies beyond.
inline constexpr std::size_t kSettingsFileSizeMax = 64 * 1024;

// Writes the ten main settings into the section "MAIN_SETTINGS" of the named profile file,
// creating the file when it does not exist and leaving everything else in it as it was. The
// file is replaced as a whole, so a failed save leaves it untouched. Returns nullopt on success,
// otherwise the error to show: "Unable to write to <file name>.".
[[nodiscard]] std::optional<Message> SaveSettingsFile(const std::string& fileName,
                                                      const DeviceSettings& settings);

// Reads the ten main settings from the named file into `settings` and brings them into range.
// A file that cannot be read, or lacks the section or a key, gives the defaults for what is
// missing. The DAC fields are not touched.
void LoadSettingsFile(const std::string& fileName, DeviceSettings& settings);

// What a load found, for a caller that acts on the settings at once (the command-line tool
// writes them to the board) and so must not take any file for a settings file.
struct SettingsFileReport {
    // Why the file is no settings file, as a sentence naming it; nullopt for a regular, readable
    // file whose "MAIN_SETTINGS" section holds at least one of the ten keys.
    std::optional<std::string> refusal;
    // One sentence for each key that is missing or whose value was not used as it stands (no
    // number, out of range), with the value used instead; none for a refused file.
    std::vector<std::string> adjustments;
};

// LoadSettingsFile, and what it found in the file.
SettingsFileReport LoadSettingsFileWithReport(const std::string& fileName,
                                              DeviceSettings& settings);

} // namespace quorvane
