/*
 * Builds a folder under a hidden temporary name and swaps it into place by renaming. Create()
 * makes the temporary folder, the caller fills it through Path(), and Commit() moves it to the
 * target. A target with content is first moved to a second hidden sibling, so that it can be put
 * back. The committed_ flag tells the destructor whether the temporary folder is still its own to
 * remove.
 */
#include "StagedFolder.h"

#include "platform/Files.h"
#include "platform/Utf8Path.h"

namespace quorvane::cli {

namespace {

namespace fs = std::filesystem;

// A new empty folder beside `target` whose name tells what it is for; empty when none could be
// made, with the reason in `error`.
fs::path MakeSibling(const fs::path& target, const char* purpose, std::error_code& error) {
    // For the target "backups/mon" and the purpose "partial" this asks for a folder in "backups"
    // with the name base ".mon.partial". A bare name has no parent path, so the current folder is
    // used.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    fs::path hidden = ".";
    hidden += target.filename();
    hidden += ".";
    hidden += purpose;
    return platform::MakeUniqueFolder(folder, hidden, error);
}

bool TargetHasContent(const std::error_code& error) {
    return error == std::errc::directory_not_empty;
}

} // namespace

// Links are not followed: a symbolic link to a folder counts as NotAFolder, and so does a status
// that cannot be read.
FolderTarget InspectFolderTarget(const fs::path& target) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(target, error);
    if (status.type() == fs::file_type::not_found) {
        return FolderTarget::Missing;
    }
    if (status.type() != fs::file_type::directory) {
        return FolderTarget::NotAFolder;
    }
    // A folder that cannot be listed counts as NotEmpty, so an error is not mistaken for an empty
    // folder.
    return fs::is_empty(target, error) && !error ? FolderTarget::Empty : FolderTarget::NotEmpty;
}

std::unique_ptr<StagedFolder> StagedFolder::Create(const fs::path& target, std::error_code& error) {
    fs::path path = MakeSibling(target, "partial", error);
    if (path.empty()) {
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not call it.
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
    // Trying the move first, instead of inspecting the target, lets the system decide at the
    // moment of the rename.
    const std::error_code moved = platform::MoveFolder(path_, target_);
    if (!moved) {
        committed_ = true;
        return {CommitOutcome::Done, {}};
    }
    if (!TargetHasContent(moved)) {
        return {CommitOutcome::Failed, moved.message()};
    }
    if (!mayReplace) {
        return {CommitOutcome::HasFiles, {}};
    }
    std::error_code error;
    const fs::path aside = MakeSibling(target_, "old", error);
    if (aside.empty()) {
        return {CommitOutcome::Failed, "no folder can be made beside it"};
    }
    // The empty folder just made is replaced by the target.
    if (error = platform::MoveFolder(target_, aside); error) {
        std::error_code ignored;
        // fs::remove deletes a folder only when it is empty, so this cannot take content with it.
        fs::remove(aside, ignored);
        return {CommitOutcome::Failed, error.message()};
    }
    if (std::string why = mayReplace(aside); !why.empty()) {
        if (platform::MoveFolder(aside, target_)) {
            // Another folder took the name meanwhile; this one stays whole under the other name.
            why += "; it is kept as " + platform::Utf8FromPath(aside);
        }
        return {CommitOutcome::Refused, why};
    }
    if (error = platform::MoveFolder(path_, target_); error) {
        // The old folder goes back under its name, since the new one did not get there.
        platform::MoveFolder(aside, target_);
        return {CommitOutcome::Failed, error.message()};
    }
    // Set before the old folder is deleted: the new one already stands, so a failed deletion still
    // counts as Done.
    committed_ = true;
    fs::remove_all(aside, error);
    return {CommitOutcome::Done, {}};
}

} // namespace quorvane::cli
