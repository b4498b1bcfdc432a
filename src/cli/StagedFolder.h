#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

namespace quorvane::cli {

// What stands under a folder name that is to receive a new folder.
enum class FolderTarget { Missing, Empty, NotEmpty, NotAFolder };

FolderTarget InspectFolderTarget(const std::filesystem::path& target);

// Whether a folder with content may be replaced: empty when it may, else why not, for the user.
using ReplaceCheck = std::function<std::string(const std::filesystem::path& folder)>;

enum class CommitOutcome {
    Done,     // the folder stands in the target's place
    HasFiles, // the target is a folder with content, and no check allowed its replacement
    Refused,  // the check refused the folder with content at the target
    Failed,   // the system refused a step
};

struct CommitResult {
    CommitOutcome outcome = CommitOutcome::Failed;
    std::string reason; // why, for Refused and Failed
};

// A new, hidden folder beside `target` that is filled first and then renamed into the target's
// place, so the target appears whole or not at all. Removed with its content unless committed.
class StagedFolder {
public:
    // Creates the folder, as readable as a folder that the user creates there; null, with the
    // reason in `error`, when it cannot be created.
    static std::unique_ptr<StagedFolder> Create(const std::filesystem::path& target,
                                                std::error_code& error);
    ~StagedFolder();
    StagedFolder(const StagedFolder&) = delete;
    StagedFolder& operator=(const StagedFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }

    // Puts the folder in the target's place. A missing or empty target is replaced at once,
    // whenever it appeared or was emptied. A folder with content is replaced only where
    // `mayReplace` is given: it is moved aside, judged there (so that what is judged is what
    // gets removed), put back when refused, and removed only once the new folder stands in its
    // place. Once it stands there, the folder that holds it is synced, so that the new name
    // lasts through a power cut. Unless Done, the target is as it was.
    CommitResult Commit(const ReplaceCheck& mayReplace = {});

private:
    StagedFolder(std::filesystem::path target, std::filesystem::path path);

    std::filesystem::path target_;
    std::filesystem::path path_;
    bool committed_ = false;
};

} // namespace quorvane::cli
