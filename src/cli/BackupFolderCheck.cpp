/*
 * Decides whether a folder counts as a backup by listing it once: the first entry that does not
 * belong ends the check with a reason, and a lacking manifest is reported only after the full
 * listing.
 */
#include "BackupFolderCheck.h"

#include "BackupFiles.h"
#include "platform/Utf8Path.h"

#include <algorithm>

namespace quorvane::cli {

std::string WhyNotABackup(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::vector<std::string> allowed = BackupFileNames();
    allowed.emplace_back(kManifestFile);
    bool hasManifest = false;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = platform::Utf8FromPath(entry->path().filename());
        if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) {
            return "it holds " + name + ", which a backup does not";
        }
        // symlink_status does not follow links, so a link named settings.ini is refused even when
        // it leads to a regular file.
        if (!fs::is_regular_file(entry->symlink_status(error))) {
            return "its " + name + " is not a regular file";
        }
        hasManifest = hasManifest || name == kManifestFile;
    }
    if (error) {
        return "its content cannot be listed (" + error.message() + ")";
    }
    return hasManifest ? std::string() : std::string("it has no ") + kManifestFile;
}

} // namespace quorvane::cli
