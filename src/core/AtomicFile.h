#pragma once

#include <string>
#include <string_view>

namespace quorvane {

// Replaces the whole content of `fileName` with `bytes`, or creates the file. The bytes go into
// a new file beside the target, are flushed to the disc and then renamed over the target, so
// the target holds either its old content or the new one, never a part. An existing target
// keeps its permissions. False when anything failed; the target is then as it was.
bool WriteFileAtomically(const std::string& fileName, std::string_view bytes);

} // namespace quorvane
