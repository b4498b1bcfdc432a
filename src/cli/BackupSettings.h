#pragma once

#include "settings/DacSources.h"
#include "settings/DeviceSettings.h"

#include <optional>
#include <string>
#include <string_view>

namespace quorvane::cli {

// The section of a backup's settings.ini that holds the DAC routing and the pitch-bend range.
// The editor's settings load ignores it and its save keeps it.
inline constexpr const char* kDacSection = "DAC_ASSIGNMENTS";

// What a backup's settings file holds.
struct BackupSettings {
    DeviceSettings settings; // the ten main settings; its DAC fields are not used
    // False when the board did not report a note priority (firmware before 1.40): the file then
    // has no MidiNotePrioity key, and a restore leaves the board's own value as it is.
    bool hasNotePriority = true;
    DacAssignments dac;

    bool operator==(const BackupSettings&) const = default;
};

// The text of a backup's settings.ini: the main settings in the section "MAIN_SETTINGS" as the
// editor saves them (without the note priority key when there is none), then the DAC routing.
std::string BackupSettingsText(const BackupSettings& backup);

struct BackupSettingsReading {
    std::optional<BackupSettings> settings;
    std::string refusal; // why not: "MidiChannel=99 is out of range (1 to 16)"
};

// Reads the text of a backup's settings.ini strictly, since a restore writes it to the board:
// every key but the note priority must be there, and each value must be a whole number within
// its range (0 or 1 for a switch). Unlike the editor's load, nothing is replaced by a default.
BackupSettingsReading ParseBackupSettings(std::string_view text);

} // namespace quorvane::cli
