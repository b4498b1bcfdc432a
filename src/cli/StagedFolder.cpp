#include "StagedFolder.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace quorvane::cli {

namespace {

namespace fs = std::filesystem;

// A new empty folder beside `target` whose name tells what it is for; empty when none could be
// made.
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

std::unique_ptr<StagedFolder> StagedFolder::Create(const fs::path& target) {
    fs::path path = MakeSibling(target, "partial");
    if (path.empty()) {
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

bool StagedFolder::Commit() {
    // rename() replaces a missing target or an empty folder in one step.
    if (InspectFolderTarget(target_) != FolderTarget::NotEmpty) {
        committed_ = std::rename(path_.c_str(), target_.c_str()) == 0;
        return committed_;
    }
    const fs::path aside = MakeSibling(target_, "old");
    if (aside.empty()) {
        return false;
    }
    if (std::rename(target_.c_str(), aside.c_str()) != 0) {
        std::error_code error;
        fs::remove(aside, error);
        return false;
    }
    if (std::rename(path_.c_str(), target_.c_str()) != 0) {
        std::rename(aside.c_str(), target_.c_str());
        return false;
    }
    committed_ = true;
    std::error_code error;
    fs::remove_all(aside, error);
    return true;
}

} // namespace quorvane::cli
