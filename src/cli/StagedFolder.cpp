#include "StagedFolder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quorvane::cli {

namespace {

namespace fs = std::filesystem;

// A new empty folder beside `target` whose name tells what it is for; empty when none could be
// made, with errno telling why.
fs::path MakeSibling(const fs::path& target, const char* purpose) {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on "." + string.
    std::string hidden = ".";
    hidden += target.filename().string();
    hidden += '.';
    hidden += purpose;
    hidden += "-XXXXXX";
    std::string pattern = (folder / hidden).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        return {};
    }
    return fs::path(name.data());
}

// The mode that mkdir(0777) gives a folder: mkdtemp makes its folder 0700 whatever the umask,
// and the backup's folder should be as readable as the files in it. The umask can only be read by
// setting it, so it is put back at once; the tool creates no file at the same time.
mode_t UmaskedFolderMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0777 & ~mask;
}

// Syncs the folder that holds `target`, so that a rename into it is on the disk.
void SyncParentFolder(const fs::path& target) {
    const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const int fd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

} // namespace

FolderTarget InspectFolderTarget(const fs::path& target) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(target, error);
    if (status.type() == fs::file_type::not_found) {
        return FolderTarget::Missing;
    }
    if (status.type() != fs::file_type::directory) {
        return FolderTarget::NotAFolder;
    }
    return fs::is_empty(target, error) && !error ? FolderTarget::Empty : FolderTarget::NotEmpty;
}

std::unique_ptr<StagedFolder> StagedFolder::Create(const fs::path& target, std::error_code& error) {
    fs::path path = MakeSibling(target, "partial");
    if (path.empty() || chmod(path.c_str(), UmaskedFolderMode()) != 0) {
        error = std::error_code(errno, std::generic_category());
        if (!path.empty()) {
            rmdir(path.c_str());
        }
        return nullptr;
    }
    return std::unique_ptr<StagedFolder>(new StagedFolder(target, std::move(path)));
}

StagedFolder::StagedFolder(fs::path target, fs::path path)
    : target_(std::move(target)), path_(std::move(path)) {}

StagedFolder::~StagedFolder() {
    if (!committed_) {
        std::error_code error;
        fs::remove_all(path_, error);
    }
}

CommitResult StagedFolder::Commit(const ReplaceCheck& mayReplace) {
    // rename() replaces a missing target or an empty folder in one step, and refuses a folder
    // with content however late it appeared.
    if (std::rename(path_.c_str(), target_.c_str()) == 0) {
        committed_ = true;
        SyncParentFolder(target_);
        return {CommitOutcome::Done, {}};
    }
    if (errno != ENOTEMPTY && errno != EEXIST) {
        return {CommitOutcome::Failed, std::strerror(errno)};
    }
    if (!mayReplace) {
        return {CommitOutcome::HasFiles, {}};
    }
    const fs::path aside = MakeSibling(target_, "old");
    if (aside.empty()) {
        return {CommitOutcome::Failed, "no folder can be made beside it"};
    }
    if (std::rename(target_.c_str(), aside.c_str()) != 0) {
        const int error = errno;
        std::error_code ignored;
        fs::remove(aside, ignored);
        return {CommitOutcome::Failed, std::strerror(error)};
    }
    if (std::string why = mayReplace(aside); !why.empty()) {
        if (std::rename(aside.c_str(), target_.c_str()) != 0) {
            // Another folder took the name meanwhile; this one stays whole under the other name.
            why += "; it is kept as " + aside.string();
        }
        return {CommitOutcome::Refused, why};
    }
    if (std::rename(path_.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        std::rename(aside.c_str(), target_.c_str());
        return {CommitOutcome::Failed, std::strerror(error)};
    }
    committed_ = true;
    SyncParentFolder(target_);
    std::error_code error;
    fs::remove_all(aside, error);
    return {CommitOutcome::Done, {}};
}

} // namespace quorvane::cli
