// The settings file: loading arbitrary bytes, and saving into an arbitrary existing file.
//
// Input: ten bytes that choose the settings to save, then the existing file's bytes.
// Properties: a load gives every main setting within its range and leaves the DAC fields alone;
// a save succeeds, changes nothing in the file but the first line of each of the ten keys in the
// first "MAIN_SETTINGS" section (adding the section at the end when there is none, with the
// file's own line ending), and loads back as what was saved. A file too large to be read whole
// is not saved into.

#include "FuzzSupport.h"
#include "settings/DacSources.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"

#include <algorithm>
#include <array>
#include <fuzzer/FuzzedDataProvider.h>
#include <optional>
#include <vector>

namespace quorvane::fuzz {
namespace {

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&](char x, char y) { return lower(x) == lower(y); });
}

// The file's lines, each with its own line ending (CR LF, LF or a lone CR; the last line may
// have none).
std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        auto length = text.size();
        const auto end = text.find_first_of("\r\n");
        if (end != std::string_view::npos) {
            length = text.substr(end, 2) == "\r\n" ? end + 2 : end + 1;
        }
        lines.emplace_back(text.substr(0, length));
        text.remove_prefix(length);
    }
    return lines;
}

bool HasLineEnding(std::string_view line) {
    return !line.empty() && (line.back() == '\n' || line.back() == '\r');
}

std::string_view Content(std::string_view line) {
    while (HasLineEnding(line)) {
        line.remove_suffix(1);
    }
    return line;
}

std::optional<std::string_view> SectionName(std::string_view line) {
    const std::string_view trimmed = Trim(Content(line));
    if (trimmed.empty() || trimmed.front() != '[') {
        return std::nullopt;
    }
    const std::string_view inner = trimmed.substr(1);
    return Trim(inner.substr(0, inner.find(']')));
}

std::optional<std::string_view> KeyName(std::string_view line) {
    const std::string_view content = Content(line);
    const auto equals = content.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    return Trim(content.substr(0, equals));
}

// The lines with the first line of each of the ten keys in the first "MAIN_SETTINGS" section
// taken out; `hadSection` tells whether there was such a section.
std::vector<std::string> WithoutSettingsKeys(std::string_view text, bool& hadSection) {
    std::vector<std::string> lines = Lines(text);
    const auto header = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        const auto name = SectionName(line);
        return name && SameIgnoringCase(*name, kSettingsSection);
    });
    hadSection = header != lines.end();
    if (!hadSection) {
        return lines;
    }
    std::vector<std::string> kept(lines.begin(), header + 1);
    std::array<bool, kSettingsKeys.size()> seen{};
    auto line = header + 1;
    for (; line != lines.end() && !SectionName(*line); ++line) {
        const auto key = KeyName(*line);
        const auto which = std::find_if(kSettingsKeys.begin(), kSettingsKeys.end(),
                                        [&](const SettingsKey& settingsKey) {
                                            return key && SameIgnoringCase(*key, settingsKey.name);
                                        });
        const auto index = static_cast<std::size_t>(which - kSettingsKeys.begin());
        if (which != kSettingsKeys.end() && !seen[index]) {
            seen[index] = true;
            continue;
        }
        kept.push_back(*line);
    }
    kept.insert(kept.end(), line, lines.end());
    return kept;
}

// The line ending of the lines that a save adds: that of the file's first line that has one,
// CR LF when none has.
std::string LineEnding(std::string_view text) {
    const std::vector<std::string> lines = Lines(text);
    const auto first = std::find_if(lines.begin(), lines.end(),
                                    [](const std::string& line) { return HasLineEnding(line); });
    if (first == lines.end()) {
        return "\r\n";
    }
    return first->substr(Content(*first).size());
}

// The save may end a last line that had no line ending, and append the section.
bool OnlyTheKeysChanged(std::string_view before, std::string_view after) {
    bool sectionBefore = false;
    bool sectionAfter = false;
    std::vector<std::string> old = WithoutSettingsKeys(before, sectionBefore);
    std::vector<std::string> now = WithoutSettingsKeys(after, sectionAfter);
    if (!sectionAfter) {
        return false;
    }
    if (!sectionBefore) {
        if (now.empty() || Content(now.back()) != "[" + std::string(kSettingsSection) + "]") {
            return false;
        }
        now.pop_back();
    }
    if (!old.empty() && !HasLineEnding(old.back()) && now.size() == old.size() &&
        now.back() == old.back() + LineEnding(before)) {
        now.back() = old.back();
    }
    return old == now;
}

DeviceSettings SettingsToSave(FuzzedDataProvider& input) {
    DeviceSettings settings;
    const auto flag = [&] { return input.ConsumeIntegralInRange<std::uint8_t>(0, 1); };
    settings.ClockStartMode = flag();
    settings.ArpEndNotes = flag();
    settings.ArpGateTime = flag();
    settings.ArpDownMode = flag();
    settings.SequenceTie = flag();
    settings.SequenceStopMode = flag();
    settings.MidiChannel =
        input.ConsumeIntegralInRange<std::uint8_t>(kMidiChannelMin, kMidiChannelMax);
    settings.MidiClockRate = input.ConsumeIntegralInRange<std::uint8_t>(0, kMidiClockRateMax);
    settings.MidiDelay = input.ConsumeIntegralInRange<std::uint8_t>(0, kMidiDelayMax);
    settings.NotePriority = input.ConsumeIntegralInRange<std::uint8_t>(0, kNotePriorityMax);
    return settings;
}

// DAC fields that no load may touch: 0xA1, 0xA2 and so on.
DeviceSettings WithMarkedDacFields() {
    DeviceSettings settings;
    std::uint8_t mark = 0xA1;
    for (const DacValue& source : kDacSources) {
        settings.*source.field = mark++;
    }
    return settings;
}

// `settings` with the DAC fields of `from`.
DeviceSettings WithDacFieldsOf(DeviceSettings settings, const DeviceSettings& from) {
    for (const DacValue& source : kDacSources) {
        settings.*source.field = from.*source.field;
    }
    return settings;
}

void CheckDacFieldsKept(const DeviceSettings& settings) {
    const DeviceSettings marked = WithMarkedDacFields();
    FUZZ_CHECK(WithDacFieldsOf(marked, settings) == marked);
}

} // namespace
} // namespace quorvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvane;
    using namespace quorvane::fuzz;
    FuzzedDataProvider input(data, size);
    const DeviceSettings toSave = SettingsToSave(input);
    const std::string existing = input.ConsumeRemainingBytesAsString();
    const std::string path = ScratchPath("settings.ini");
    WriteWholeFile(path, existing);

    DeviceSettings loaded = WithMarkedDacFields();
    LoadSettingsFile(path, loaded);
    CheckMainSettingsInRange(loaded);
    CheckDacFieldsKept(loaded);

    // A save into a file too large to be read whole would lose what lies beyond.
    if (existing.size() > kSettingsFileSizeMax) {
        FUZZ_CHECK(SaveSettingsFile(path, toSave).has_value());
        FUZZ_CHECK(ReadWholeFile(path) == existing);
        return 0;
    }
    FUZZ_CHECK(!SaveSettingsFile(path, toSave));
    const std::string saved = ReadWholeFile(path);
    FUZZ_CHECK(OnlyTheKeysChanged(existing, saved));

    DeviceSettings reloaded = WithMarkedDacFields();
    LoadSettingsFile(path, reloaded);
    CheckDacFieldsKept(reloaded);
    FUZZ_CHECK(reloaded == WithDacFieldsOf(toSave, reloaded));
    return 0;
}
