#pragma once

#include "Messages.h"
#include "settings/DeviceSettings.h"

#include <optional>
#include <string>

namespace quorvane {

inline constexpr const char* kSettingsSection = "MAIN_SETTINGS";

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

} // namespace quorvane
