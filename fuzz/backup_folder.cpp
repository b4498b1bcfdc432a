// A backup folder from someone else: its manifest backup.json and its settings.ini, as a restore
// reads them before anything is sent.
//
// Input: the manifest's bytes up to the first form feed (which no valid JSON holds outside a
// string, and no string holds unescaped), then the settings file's bytes.
// Properties: neither reader crashes; an accepted manifest lists a 64-digit lower-case SHA-256
// for each file and is of this tool's major format; accepted settings are all within range; what
// either reader accepts is written back by its writer and read again as the same. A whole folder
// with those files (the checksums made to match) is accepted exactly when its settings are, and
// gives what the readers gave.

#include "BackupFiles.h"
#include "BackupSettings.h"
#include "FuzzSupport.h"
#include "Manifest.h"
#include "Sha256.h"

#include <algorithm>
#include <map>

namespace quorvane::fuzz {
namespace {

using cli::BackupSettings;
using cli::Manifest;

void CheckManifestTrusted(const Manifest& manifest) {
    const std::vector<std::string> names = cli::BackupFileNames();
    FUZZ_CHECK(manifest.files.size() == names.size());
    for (std::size_t i = 0; i < names.size() && i < manifest.files.size(); ++i) {
        const std::string& checksum = manifest.files[i].second;
        FUZZ_CHECK(manifest.files[i].first == names[i]);
        FUZZ_CHECK(checksum.size() == 64);
        FUZZ_CHECK(std::all_of(checksum.begin(), checksum.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        }));
    }
}

void CheckSettingsInRange(const BackupSettings& backup) {
    CheckMainSettingsInRange(backup.settings);
    for (const DacValue& value : kDacValues) {
        FUZZ_CHECK(backup.dac.*value.assignment <= value.max);
    }
}

// A sequence file as a backup holds it.
std::string Sequence(std::uint8_t command) {
    return std::string{'\xF0', '\x7D', '\x23', static_cast<char>(command), '\x01', '\xF7'};
}

// Reads the folder made of the given manifest (its checksums set to those of the files) and
// settings through the restore's own reading.
cli::LoadedBackup LoadFolder(Manifest manifest, const std::string& settings) {
    std::map<std::string, std::string> files{{cli::kSettingsFile, settings},
                                             {"sequence1.syx", Sequence(0x24)},
                                             {"sequence2.syx", Sequence(0x26)}};
    manifest.files.clear();
    for (const std::string& name : cli::BackupFileNames()) {
        manifest.files.emplace_back(name, Sha256Hex(files[name]));
    }
    files[cli::kManifestFile] = cli::ManifestJson(manifest);
    return cli::LoadBackupFiles("backup", [&files](const std::string& name) {
        const auto file = files.find(name.substr(name.find('/') + 1));
        return file == files.end() ? FileContent{}
                                   : FileContent{FileReadStatus::Read, file->second};
    });
}

} // namespace
} // namespace quorvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvane;
    using namespace quorvane::fuzz;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = std::min(input.find('\f'), input.size());
    const std::string_view manifestText = input.substr(0, split);
    const std::string settingsText(input.substr(std::min(split + 1, input.size())));

    const cli::ManifestReading manifest = cli::ParseManifest(manifestText, cli::BackupFileNames());
    if (manifest.manifest) {
        CheckManifestTrusted(*manifest.manifest);
        const cli::ManifestReading again =
            cli::ParseManifest(cli::ManifestJson(*manifest.manifest), cli::BackupFileNames());
        FUZZ_CHECK(again.manifest == manifest.manifest);
    } else {
        FUZZ_CHECK(!manifest.refusal.empty());
    }

    const cli::BackupSettingsReading settings = cli::ParseBackupSettings(settingsText);
    if (settings.settings) {
        CheckSettingsInRange(*settings.settings);
        const cli::BackupSettingsReading again =
            cli::ParseBackupSettings(cli::BackupSettingsText(*settings.settings));
        FUZZ_CHECK(again.settings == settings.settings);
    } else {
        FUZZ_CHECK(!settings.refusal.empty());
    }

    const Manifest about = manifest.manifest.value_or(Manifest{"Q", "1.41", "", "", {}});
    const cli::LoadedBackup loaded = LoadFolder(about, settingsText);
    FUZZ_CHECK(loaded.backup.has_value() == settings.settings.has_value());
    if (loaded.backup && settings.settings) {
        FUZZ_CHECK(loaded.backup->identity == about.identity);
        FUZZ_CHECK(loaded.backup->firmware == about.firmware);
        FUZZ_CHECK(loaded.backup->settings == settings.settings->settings);
        FUZZ_CHECK(loaded.backup->hasNotePriority == settings.settings->hasNotePriority);
        FUZZ_CHECK(loaded.backup->dac == settings.settings->dac);
    }
    return 0;
}
