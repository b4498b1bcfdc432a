#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvane {

// Replaces the whole content of the file named `fileName` (UTF-8) with `bytes`, or creates the
// file, where an open of the file for writing would succeed: a target that is no regular file, or
// that the process may not open for writing (write-protected, say), is refused. The bytes go into
// a new file beside the target, are flushed to the disc and then put in the target's place in
// one step, so the target holds either its old content or the new one, never a part.
//
// On POSIX systems an existing target keeps its permissions, owner and group. The target is
// overwritten in place instead where a replace cannot be made although the target may be written
// (no file can be created in its folder, a folder with the sticky bit refuses the rename of
// another user's file, the target is mounted over its name), where the owner or group could not
// be kept, and where the target has further hard links that a rename would split from it; such a
// write reads the old content first and puts it back when a step fails, and is refused for a
// target the process may not read. On Windows the system's file replacement keeps the target's
// attributes and security settings; a read-only target is refused, as an open for writing is.
//
// False when anything failed; the target then holds its old content (unless, in place, writing
// it back failed too).
bool WriteFileAtomically(const std::string& fileName, std::string_view bytes);

} // namespace quorvane
