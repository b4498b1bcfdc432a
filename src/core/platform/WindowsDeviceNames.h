#pragma once

#include <filesystem>
#include <string_view>
#include <windows.h>

namespace quorvane::platform {

// Whether the name is a device's rather than a file's: the system gives the reserved names (NUL,
// CON, COM1 and the like, with any extension and in any folder) and the names in its device
// space (such as pipes) full names that begin with two backslashes, a dot and a backslash.
inline bool IsDeviceName(const std::filesystem::path& path) {
    wchar_t full[MAX_PATH];
    const DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
    return length >= 4 && length < MAX_PATH && std::wstring_view(full, 4) == L"\\\\.\\";
}

} // namespace quorvane::platform
