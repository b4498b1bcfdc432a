#pragma once

#include "BackupFiles.h"
#include "Console.h"

#include <string>

namespace quorvane::cli {

// Loads the backup in the folder named `name` as restore and `backup verify` take it: a name
// that is no folder is refused first, then the manifest, the checksums and the files are checked.
LoadedBackup LoadBackupFolder(const std::string& name);

// `backup verify DIR`: checks the backup in folder `name` as a restore does and prints what it
// holds, without a board. The exit status.
int VerifyBackup(Console& console, const std::string& name);

} // namespace quorvane::cli
