#include "settings/SettingsFile.h"

#include "AtomicFile.h"
#include "RegularFile.h"
#include "settings/ProfileFile.h"
#include "settings/SettingsKeys.h"

#include <algorithm>
#include <array>

namespace quorvane {

namespace {

// The value a key gives its field: the default when the key is missing, holds no integer or
// gives a value outside the field's range.
std::uint8_t ReadKey(const std::optional<std::int32_t>& number, const SettingsKey& key) {
    const std::uint8_t byDefault = DeviceSettings{}.*key.field;
    if (!number) {
        return byDefault;
    }
    if (key.kind == KeyKind::Flag) {
        return *number != 0 ? 1 : 0;
    }
    const auto value = static_cast<std::uint8_t>(*number); // the field keeps the low eight bits
    return value < key.min || value > key.max ? byDefault : value;
}

// Why a file that has been read as `status` and holds `profile` is no settings file.
std::optional<std::string> Refusal(const std::string& fileName, FileReadStatus status,
                                   const ProfileText& profile) {
    const auto notSettings = [&fileName](const std::string& reason) {
        return fileName + " is not a settings file: " + reason + ".";
    };
    switch (status) {
    case FileReadStatus::Read:
        break;
    case FileReadStatus::TooLarge:
        return notSettings("it is larger than " + std::to_string(kSettingsFileSizeMax) + " bytes");
    default:
        return "Cannot read " + fileName + ": " + std::string(ReadFailureReason(status)) + ".";
    }
    if (!profile.HasSection(kSettingsSection)) {
        return notSettings(std::string("it has no ") + kSettingsSection + " section");
    }
    const bool anyKey =
        std::any_of(kSettingsKeys.begin(), kSettingsKeys.end(), [&profile](const SettingsKey& key) {
            return profile.Value(kSettingsSection, key.name).has_value();
        });
    if (!anyKey) {
        return notSettings(std::string("its ") + kSettingsSection +
                           " section holds none of the ten settings");
    }
    return std::nullopt;
}

// What became of a key whose value was not used as the file gives it; nullopt when it was.
std::optional<std::string> Adjustment(const SettingsKey& key,
                                      const std::optional<std::string>& text,
                                      const std::optional<std::int32_t>& number,
                                      std::uint8_t used) {
    const std::string usedText = std::to_string(used);
    if (!text) {
        return std::string(key.name) + " is missing; the default " + usedText + " is used.";
    }
    const std::string entry = std::string(key.name) + "=" + *text;
    if (!number) {
        return entry + " is not a number; the default " + usedText + " is used.";
    }
    if (*number != used) {
        return entry + " is out of range; " + usedText + " is used.";
    }
    return std::nullopt;
}

} // namespace

std::optional<Message> SaveSettingsFile(const std::string& fileName,
                                        const DeviceSettings& settings) {
    const Message failure{"Unable to write to " + fileName + ".", "Quorvane", MessageIcon::Error};
    // The other sections and keys of an existing file are kept, so a file that cannot be read
    // whole cannot be saved into.
    const FileContent existing = ReadRegularFile(fileName, kSettingsFileSizeMax);
    if (existing.status != FileReadStatus::Read && existing.status != FileReadStatus::Missing) {
        return failure;
    }
    ProfileText profile(existing.bytes);
    for (const SettingsKey& key : kSettingsKeys) {
        const std::uint8_t value = settings.*key.field;
        const unsigned written = key.kind == KeyKind::Flag ? (value != 0 ? 1U : 0U) : value;
        profile.SetValue(kSettingsSection, key.name, std::to_string(written));
    }
    if (!WriteFileAtomically(fileName, profile.Text())) {
        return failure;
    }
    return std::nullopt;
}

void LoadSettingsFile(const std::string& fileName, DeviceSettings& settings) {
    // The editor's load never fails: whatever the file is, the page shows what was loaded.
    static_cast<void>(LoadSettingsFileWithReport(fileName, settings));
}

SettingsFileReport LoadSettingsFileWithReport(const std::string& fileName,
                                              DeviceSettings& settings) {
    const FileContent file = ReadRegularFile(fileName, kSettingsFileSizeMax);
    // Only a file read whole counts; anything else loads as a file without keys.
    const ProfileText profile(file.status == FileReadStatus::Read ? file.bytes : std::string());
    std::array<std::optional<std::string>, kSettingsKeys.size()> texts;
    std::array<std::optional<std::int32_t>, kSettingsKeys.size()> numbers;
    for (std::size_t i = 0; i < kSettingsKeys.size(); ++i) {
        texts[i] = profile.Value(kSettingsSection, kSettingsKeys[i].name);
        numbers[i] = texts[i] ? ParseProfileInteger(*texts[i]) : std::nullopt;
        settings.*kSettingsKeys[i].field = ReadKey(numbers[i], kSettingsKeys[i]);
    }

    SettingsFileReport report;
    report.refusal = Refusal(fileName, file.status, profile);
    if (report.refusal) {
        return report;
    }
    for (std::size_t i = 0; i < kSettingsKeys.size(); ++i) {
        const std::uint8_t used = settings.*kSettingsKeys[i].field;
        if (auto adjustment = Adjustment(kSettingsKeys[i], texts[i], numbers[i], used)) {
            report.adjustments.push_back(std::move(*adjustment));
        }
    }
    return report;
}

} // namespace quorvane
