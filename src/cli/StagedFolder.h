#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace quorvane::cli {

// What stands under a folder name that is to receive a new folder.
enum class FolderTarget { Missing, Empty, NotEmpty, NotAFolder };

FolderTarget InspectFolderTarget(const std::filesystem::path& target);

// A new, hidden folder beside `target` that is filled first and then renamed into the target's
// place, so the target appears whole or not at all. Removed with its content unless committed.
class StagedFolder {
public:
    // Creates the folder, with the mode that the umask gives a new folder; null, with the
    // reason in `error`, when it cannot be created.
    static std::unique_ptr<StagedFolder> Create(const std::filesystem::path& target,
                                                std::error_code& error);
    ~StagedFolder();
    StagedFolder(const StagedFolder&) = delete;
    StagedFolder& operator=(const StagedFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }

    // Puts the folder in the target's place. A missing or empty target is replaced at once; a
    // folder with content is first moved aside and removed only once the new one stands in its
    // place. Once it stands there, the folder that holds it is synced, so that the new name
    // lasts through a power cut. False when the target is as it was.
    bool Commit();

private:
    StagedFolder(std::filesystem::path target, std::filesystem::path path);

    std::filesystem::path target_;
    std::filesystem::path path_;
    bool committed_ = false;
};

} // namespace quorvane::cli
