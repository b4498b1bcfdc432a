/*
 * Converts a backup's settings to settings.ini text and back. Both directions walk the same two
 * tables, kSettingsKeys and kDacValues, whose member pointers tie each key to the field it fills,
 * so writing and reading stay in step when a table changes. Reading stops at the first refusal and
 * then hands back no settings, not even those already read.
 */
#include "BackupSettings.h"

#include "settings/ProfileFile.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"

namespace quorvane::cli {

namespace {

// Compares the member pointer rather than the key's name, so the spelling in the file plays no
// part.
bool IsNotePriority(const SettingsKey& key) {
    return key.field == &DeviceSettings::NotePriority;
}

// The value of `key` in `section` if it is a whole number in min..max; otherwise why not.
std::optional<std::uint8_t> ReadValue(const ProfileText& profile, const char* section,
                                      const char* key, int min, int max, std::string& refusal) {
    const auto text = profile.Value(section, key);
    if (!text) {
        refusal = std::string(key) + " is missing from the section " + section;
        return std::nullopt;
    }
    const std::string entry = std::string(key) + "=" + *text;
    const auto number = ParseProfileInteger(*text);
    if (!number) {
        refusal = entry + " is not a whole number";
        return std::nullopt;
    }
    if (*number < min || *number > max) {
        refusal =
            entry + " is out of range (" + std::to_string(min) + " to " + std::to_string(max) + ")";
        return std::nullopt;
    }
    // The range check makes this cast lossless as long as the tables keep min and max within 0 to
    // 255; unchecked, 300 would become 44.
    return static_cast<std::uint8_t>(*number);
}

} // namespace

std::string BackupSettingsText(const BackupSettings& backup) {
    ProfileText profile;
    for (const SettingsKey& key : kSettingsKeys) {
        if (IsNotePriority(key) && !backup.hasNotePriority) {
            continue;
        }
        profile.SetValue(kSettingsSection, key.name, std::to_string(backup.settings.*key.field));
    }
    for (const DacValue& key : kDacValues) {
        profile.SetValue(kDacSection, key.name, std::to_string(backup.dac.*key.assignment));
    }
    return profile.Text();
}

BackupSettingsReading ParseBackupSettings(std::string_view text) {
    const ProfileText profile(text);
    // Checked before any key, so that a missing section is reported as such and not as its first
    // missing key.
    for (const char* section : {kSettingsSection, kDacSection}) {
        if (!profile.HasSection(section)) {
            return {std::nullopt, std::string("it has no ") + section + " section"};
        }
    }
    BackupSettings backup;
    std::string refusal;
    for (const SettingsKey& key : kSettingsKeys) {
        // Only an absent key is excused: one that is present but malformed or out of range is
        // still refused below.
        if (IsNotePriority(key) && !profile.Value(kSettingsSection, key.name)) {
            backup.hasNotePriority = false;
            continue;
        }
        const auto value =
            ReadValue(profile, kSettingsSection, key.name, key.min, key.max, refusal);
        if (!value) {
            return {std::nullopt, refusal};
        }
        backup.settings.*key.field = *value;
    }
    for (const DacValue& key : kDacValues) {
        const auto value = ReadValue(profile, kDacSection, key.name, 0, key.max, refusal);
        if (!value) {
            return {std::nullopt, refusal};
        }
        backup.dac.*key.assignment = *value;
    }
    return {backup, {}};
}

} // namespace quorvane::cli
