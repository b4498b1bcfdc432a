/*
 * Turns what was read from a board into the files of a backup folder, and such a folder back into
 * values. Writing stores the settings and both sequences first, reads each file back to take its
 * checksum, and puts the manifest down last. Loading goes the other way: the manifest is parsed
 * first, then each file must match its checksum before the bytes just checked are parsed. Both
 * directions stop at the first failure with a text for the user.
 */
#include "BackupFiles.h"

#include "AtomicFile.h"
#include "FileMessages.h"
#include "Sha256.h"
#include "platform/Utf8Path.h"
#include "sequences/SequenceFile.h"

#include <array>
#include <map>

namespace quorvane::cli {

namespace {

namespace fs = std::filesystem;

// Manifests, settings and sequence files are all small; nothing larger belongs to a backup.
constexpr std::size_t kBackupFileSizeMax = 64 * 1024;

constexpr std::array<SlotNumber, 2> kSlots{SlotNumber::One, SlotNumber::Two};

std::optional<std::string> WriteSettings(const fs::path& file, const BoardBackup& backup) {
    const std::string text =
        BackupSettingsText({backup.settings, backup.hasNotePriority, backup.dac});
    if (!WriteFileAtomically(platform::Utf8FromPath(file), text)) {
        return WriteFailure(platform::Utf8FromPath(file));
    }
    return std::nullopt;
}

} // namespace

std::string SequenceFileName(SlotNumber slot) {
    return "sequence" + std::to_string(static_cast<int>(slot)) + ".syx";
}

// WriteBackupFiles reads back and hashes each name listed here, and WhyNotABackup accepts no
// others besides the manifest. A name added here must therefore also be written by
// WriteBackupFiles, or the backup fails at the reading back.
std::vector<std::string> BackupFileNames() {
    return {kSettingsFile, SequenceFileName(SlotNumber::One), SequenceFileName(SlotNumber::Two)};
}

std::optional<std::string> WriteBackupFiles(const fs::path& folder, const BoardBackup& backup,
                                            const Manifest& about) {
    if (auto failure = WriteSettings(folder / kSettingsFile, backup)) {
        return failure;
    }
    for (const SlotNumber slot : kSlots) {
        const std::string name = platform::Utf8FromPath(folder / SequenceFileName(slot));
        if (WriteSequenceFile(backup.sequences, slot, name) != 0) {
            return WriteFailure(name);
        }
    }
    Manifest manifest = about;
    // The caller's entries are dropped, since the checksums can come only from the files just
    // written; the other fields of `about` are kept.
    manifest.files.clear();
    for (const std::string& file : BackupFileNames()) {
        // The checksum is taken from the file as read back, under the same size limit as loading
        // uses, so a file that could not be loaded again fails the backup now and not at the
        // restore.
        const FileContent written =
            ReadRegularFile(platform::Utf8FromPath(folder / file), kBackupFileSizeMax);
        if (written.status != FileReadStatus::Read) {
            return "Cannot read " + platform::Utf8FromPath(folder / file) + " back.";
        }
        manifest.files.emplace_back(file, Sha256Hex(written.bytes));
    }
    // Comes last, so that a new folder whose writing stopped halfway has no manifest and is
    // refused by LoadBackupFiles.
    const std::string name = platform::Utf8FromPath(folder / kManifestFile);
    if (!WriteFileAtomically(name, ManifestJson(manifest))) {
        return WriteFailure(name);
    }
    return std::nullopt;
}

LoadedBackup LoadBackupFiles(const fs::path& folder) {
    return LoadBackupFiles(folder, [](const std::string& fileName) {
        return ReadRegularFile(fileName, kBackupFileSizeMax);
    });
}

LoadedBackup LoadBackupFiles(const fs::path& folder, const BackupFileReader& read) {
    LoadedBackup loaded;
    const std::string manifestName = platform::Utf8FromPath(folder / kManifestFile);
    const FileContent manifestFile = read(manifestName);
    if (manifestFile.status != FileReadStatus::Read) {
        loaded.error = "Cannot read " + manifestName + ": " +
                       std::string(ReadFailureReason(manifestFile.status)) + ".";
        return loaded;
    }
    ManifestReading manifest = ParseManifest(manifestFile.bytes, BackupFileNames());
    if (!manifest.manifest) {
        loaded.error = manifestName + " " + manifest.refusal + ".";
        return loaded;
    }
    // From here on a refused folder still hands its manifest to the caller; whether the load
    // succeeded is told by `backup` alone.
    loaded.manifest = *manifest.manifest;

    // The bytes of each file as they were checked; only these are parsed.
    std::map<std::string, std::string> checked;
    for (const std::string& file : BackupFileNames()) {
        const std::string name = platform::Utf8FromPath(folder / file);
        FileContent content = read(name);
        if (content.status == FileReadStatus::Missing) {
            loaded.error = name + " is missing from the backup.";
            return loaded;
        }
        if (content.status != FileReadStatus::Read) {
            loaded.error =
                "Cannot read " + name + ": " + std::string(ReadFailureReason(content.status)) + ".";
            return loaded;
        }
        if (Sha256Hex(content.bytes) != loaded.manifest.Checksum(file)) {
            loaded.error = name +
                           " has changed since the backup: its SHA-256 differs from the one "
                           "in " +
                           std::string(kManifestFile) + ".";
            return loaded;
        }
        // The key is the plain file name, by which the parsing below fetches the bytes. As the
        // loop returns on any failure, each name has its entry afterwards and the lookups below
        // never insert an empty one.
        checked[file] = std::move(content.bytes);
    }

    // Filled as a local and moved into the result only at the end: when sequence 2 is refused
    // after sequence 1 was accepted, `loaded.backup` is still empty.
    BoardBackup backup;
    backup.identity = loaded.manifest.identity;
    backup.firmware = loaded.manifest.firmware;
    const BackupSettingsReading settings = ParseBackupSettings(checked[kSettingsFile]);
    if (!settings.settings) {
        loaded.error =
            platform::Utf8FromPath(folder / kSettingsFile) + ": " + settings.refusal + ".";
        return loaded;
    }
    backup.settings = settings.settings->settings;
    backup.hasNotePriority = settings.settings->hasNotePriority;
    backup.dac = settings.settings->dac;
    for (const SlotNumber slot : kSlots) {
        const std::string file = SequenceFileName(slot);
        ReaderComplaint reader;
        if (ReadSequenceBytes(backup.sequences, slot, checked[file], reader) != 0) {
            loaded.error = ReadFailure(platform::Utf8FromPath(folder / file), reader.complaint);
            return loaded;
        }
    }
    loaded.backup = std::move(backup);
    return loaded;
}

} // namespace quorvane::cli
