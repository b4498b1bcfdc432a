#include "settings/SettingsFile.h"

#include "AtomicFile.h"
#include "settings/ProfileFile.h"

#include <array>
#include <cerrno>
#include <cstdio>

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

enum class ReadOutcome { Read, Missing, Failed };

// The whole file as bytes. A file that does not exist reads as missing; one that exists but
// cannot be read (a folder, say) fails.
ReadOutcome ReadWholeFile(const std::string& fileName, std::string& bytes) {
    std::FILE* file = std::fopen(fileName.c_str(), "rb");
    if (file == nullptr) {
        return errno == ENOENT ? ReadOutcome::Missing : ReadOutcome::Failed;
    }
    std::array<char, 16384> buffer;
    std::size_t count = 0;
    while ((count = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
        bytes.append(buffer.data(), count);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return failed ? ReadOutcome::Failed : ReadOutcome::Read;
}

std::uint8_t ReadKey(const ProfileText& profile, const SettingsKey& key) {
    const auto text = profile.Value(kSettingsSection, key.name);
    const auto number = text ? ParseProfileInteger(*text) : std::nullopt;
    if (!number) {
        return DeviceSettings{}.*key.field;
    }
    if (key.kind == KeyKind::Flag) {
        return *number != 0 ? 1 : 0;
    }
    return static_cast<std::uint8_t>(*number); // the field keeps the low eight bits
}

} // namespace

std::optional<Message> SaveSettingsFile(const std::string& fileName,
                                        const DeviceSettings& settings) {
    const Message failure{"Unable to write to " + fileName + ".", "Quorvane", MessageIcon::Error};
    std::string existing;
    if (ReadWholeFile(fileName, existing) == ReadOutcome::Failed) {
        return failure;
    }
    ProfileText profile(existing);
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
    std::string bytes;
    ReadWholeFile(fileName, bytes);
    const ProfileText profile(bytes);
    for (const SettingsKey& key : kKeys) {
        settings.*key.field = ReadKey(profile, key);
    }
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

} // namespace quorvane
