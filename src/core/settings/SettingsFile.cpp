#include "settings/SettingsFile.h"

#include "AtomicFile.h"
#include "RegularFile.h"
#include "settings/ProfileFile.h"

#include <algorithm>
#include <array>

namespace quorvane {

namespace {

enum class KeyKind { Flag, Integer };

struct SettingsKey {
    const char* name;
    KeyKind kind;
    std::uint8_t DeviceSettings::*field;
};

// The keys in the order in which they are written and read. A key that is missing or holds no
// integer reads as the field's start-up default. The note priority key is spelt
// "MidiNotePrioity" in every settings file.
constexpr std::array<SettingsKey, 10> kKeys{{
    {"ClockStartMode", KeyKind::Flag, &DeviceSettings::ClockStartMode},
    {"ArpEndNotes", KeyKind::Flag, &DeviceSettings::ArpEndNotes},
    {"ArpGateTime", KeyKind::Flag, &DeviceSettings::ArpGateTime},
    {"ArpDownMode", KeyKind::Flag, &DeviceSettings::ArpDownMode},
    {"SequenceTie", KeyKind::Flag, &DeviceSettings::SequenceTie},
    {"SequenceStopMode", KeyKind::Flag, &DeviceSettings::SequenceStopMode},
    {"MidiChannel", KeyKind::Integer, &DeviceSettings::MidiChannel},
    {"MidiClockRate", KeyKind::Integer, &DeviceSettings::MidiClockRate},
    {"MidiDelay", KeyKind::Integer, &DeviceSettings::MidiDelay},
    {"MidiNotePrioity", KeyKind::Integer, &DeviceSettings::NotePriority},
}};

std::uint8_t ReadKey(const std::optional<std::int32_t>& number, const SettingsKey& key) {
    if (!number) {
        return DeviceSettings{}.*key.field;
    }
    if (key.kind == KeyKind::Flag) {
        return *number != 0 ? 1 : 0;
    }
    return static_cast<std::uint8_t>(*number); // the field keeps the low eight bits
}

void ApplyRangeRules(DeviceSettings& settings) {
    const DeviceSettings defaults;
    if (settings.MidiChannel > kMidiChannelMax) {
        settings.MidiChannel = defaults.MidiChannel;
    }
    if (settings.MidiClockRate > kMidiClockRateMax) {
        settings.MidiClockRate = defaults.MidiClockRate;
    }
    if (settings.MidiDelay > kMidiDelayMax) {
        settings.MidiDelay = defaults.MidiDelay;
    }
    // A channel of 0 would become a wrong status byte on the wire, and a priority above 3
    // selects no choice on the page and reaches the board unchanged.
    if (settings.MidiChannel < kMidiChannelMin) {
        settings.MidiChannel = defaults.MidiChannel;
    }
    if (settings.NotePriority > kNotePriorityMax) {
        settings.NotePriority = defaults.NotePriority;
    }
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
    const bool anyKey = std::any_of(kKeys.begin(), kKeys.end(), [&profile](const SettingsKey& key) {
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
    for (const SettingsKey& key : kKeys) {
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
    std::array<std::optional<std::string>, kKeys.size()> texts;
    std::array<std::optional<std::int32_t>, kKeys.size()> numbers;
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        texts[i] = profile.Value(kSettingsSection, kKeys[i].name);
        numbers[i] = texts[i] ? ParseProfileInteger(*texts[i]) : std::nullopt;
        settings.*kKeys[i].field = ReadKey(numbers[i], kKeys[i]);
    }
    ApplyRangeRules(settings);

    SettingsFileReport report;
    report.refusal = Refusal(fileName, file.status, profile);
    if (report.refusal) {
        return report;
    }
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        const std::uint8_t used = settings.*kKeys[i].field;
        if (auto adjustment = Adjustment(kKeys[i], texts[i], numbers[i], used)) {
            report.adjustments.push_back(std::move(*adjustment));
        }
    }
    return report;
}

} // namespace quorvane
