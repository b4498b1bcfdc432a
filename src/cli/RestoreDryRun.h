#pragma once

#include "BackupFiles.h"
#include "BackupParts.h"
#include "Commands.h"

#include <string>
#include <vector>

namespace quorvane::cli {

// `restore --dry-run`. With a board: reads what it holds of `parts` and lists each value and
// sequence that restoring `backup` from `folder` would change, or says that there is nothing to
// change. Without one (no ports, no answer): what the restore would write, as the checked folder
// tells it. Writes nothing to the board. The exit status.
int DryRunRestore(ToolContext& context, const BoardBackup& backup,
                  const std::vector<BackupPart>& parts, const std::string& folder);

} // namespace quorvane::cli
