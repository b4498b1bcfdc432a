#include "BackupFiles.h"

#include "AtomicFile.h"
#include "FileMessages.h"
#include "RegularFile.h"
#include "Sha256.h"
#include "sequences/SequenceFile.h"
#include "settings/ProfileFile.h"
#include "settings/SettingsFile.h"

#include <array>

namespace quorvane::cli {

namespace {

namespace fs = std::filesystem;

// Manifests, settings and sequence files are all small; nothing larger belongs to a backup.
constexpr std::size_t kBackupFileSizeMax = 64 * 1024;

constexpr std::array<SlotNumber, 2> kSlots{SlotNumber::One, SlotNumber::Two};

std::optional<std::string> WriteSettings(const fs::path& file, const BoardBackup& backup) {
    const std::string name = file.string();
    if (const auto failure = SaveSettingsFile(name, backup.settings)) {
        return failure->text;
    }
    const FileContent saved = ReadRegularFile(name, kBackupFileSizeMax);
    ProfileText profile(saved.bytes);
    for (const DacValue& key : kDacValues) {
        profile.SetValue(kDacSection, key.name, std::to_string(backup.dac.*key.assignment));
    }
    if (saved.status != FileReadStatus::Read || !WriteFileAtomically(name, profile.Text())) {
        return WriteFailure(name);
    }
    return std::nullopt;
}

std::optional<DacAssignments> ReadDacSection(const std::string& text) {
    const ProfileText profile(text);
    DacAssignments dac;
    for (const DacValue& key : kDacValues) {
        const auto value = profile.Value(kDacSection, key.name);
        const auto number = value ? ParseProfileInteger(*value) : std::nullopt;
        if (!number || *number < 0 || *number > key.max) {
            return std::nullopt;
        }
        dac.*key.assignment = static_cast<std::uint8_t>(*number);
    }
    return dac;
}

} // namespace

std::string SequenceFileName(SlotNumber slot) {
    return "sequence" + std::to_string(static_cast<int>(slot)) + ".syx";
}

std::vector<std::string> BackupFileNames() {
    return {kSettingsFile, SequenceFileName(SlotNumber::One), SequenceFileName(SlotNumber::Two)};
}

std::optional<std::string> WriteBackupFiles(const fs::path& folder, const BoardBackup& backup,
                                            const Manifest& about) {
    if (auto failure = WriteSettings(folder / kSettingsFile, backup)) {
        return failure;
    }
    for (const SlotNumber slot : kSlots) {
        const std::string name = (folder / SequenceFileName(slot)).string();
        if (WriteSequenceFile(backup.sequences, slot, name) != 0) {
            return WriteFailure(name);
        }
    }
    Manifest manifest = about;
    manifest.files.clear();
    for (const std::string& file : BackupFileNames()) {
        const FileContent written = ReadRegularFile((folder / file).string(), kBackupFileSizeMax);
        if (written.status != FileReadStatus::Read) {
            return "Cannot read " + (folder / file).string() + " back.";
        }
        manifest.files.emplace_back(file, Sha256Hex(written.bytes));
    }
    const std::string name = (folder / kManifestFile).string();
    if (!WriteFileAtomically(name, ManifestJson(manifest))) {
        return WriteFailure(name);
    }
    return std::nullopt;
}

LoadedBackup LoadBackupFiles(const fs::path& folder) {
    LoadedBackup loaded;
    const std::string manifestName = (folder / kManifestFile).string();
    const FileContent manifestFile = ReadRegularFile(manifestName, kBackupFileSizeMax);
    if (manifestFile.status != FileReadStatus::Read) {
        loaded.error = "Cannot read " + manifestName + ": " +
                       std::string(ReadFailureReason(manifestFile.status)) + ".";
        return loaded;
    }
    const auto manifest = ParseManifest(manifestFile.bytes, BackupFileNames());
    if (!manifest) {
        loaded.error = manifestName + " is not a backup manifest.";
        return loaded;
    }
    loaded.manifest = *manifest;

    std::string settingsText;
    for (const std::string& file : BackupFileNames()) {
        const std::string name = (folder / file).string();
        const FileContent content = ReadRegularFile(name, kBackupFileSizeMax);
        if (content.status == FileReadStatus::Missing) {
            loaded.error = name + " is missing from the backup.";
            return loaded;
        }
        if (content.status != FileReadStatus::Read) {
            loaded.error =
                "Cannot read " + name + ": " + std::string(ReadFailureReason(content.status)) + ".";
            return loaded;
        }
        if (Sha256Hex(content.bytes) != manifest->Checksum(file)) {
            loaded.error = name +
                           " has changed since the backup: its SHA-256 differs from the one "
                           "in " +
                           std::string(kManifestFile) + ".";
            return loaded;
        }
        if (file == kSettingsFile) {
            settingsText = content.bytes;
        }
    }

    BoardBackup backup;
    backup.identity = manifest->identity;
    backup.firmware = manifest->firmware;
    const std::string settingsName = (folder / kSettingsFile).string();
    const SettingsFileReport report = LoadSettingsFileWithReport(settingsName, backup.settings);
    if (report.refusal) {
        loaded.error = *report.refusal;
        return loaded;
    }
    const auto dac = ReadDacSection(settingsText);
    if (!dac) {
        loaded.error = settingsName + " has no complete " + std::string(kDacSection) +
                       " section with values in range.";
        return loaded;
    }
    backup.dac = *dac;
    for (const SlotNumber slot : kSlots) {
        const std::string name = (folder / SequenceFileName(slot)).string();
        ReaderComplaint reader;
        if (ReadSequenceFile(backup.sequences, slot, name, reader) != 0) {
            loaded.error = ReadFailure(name, reader.complaint);
            return loaded;
        }
    }
    loaded.backup = std::move(backup);
    return loaded;
}

} // namespace quorvane::cli
