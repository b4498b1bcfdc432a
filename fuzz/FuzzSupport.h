#pragma once

#include "settings/DeviceSettings.h"

#include <string>
#include <string_view>

namespace quorvane::fuzz {

// Ends the run with a report when a property of the code under test does not hold, so that
// libFuzzer keeps the input that broke it.
[[noreturn]] void Fail(const char* condition, const char* file, int line);

#define FUZZ_CHECK(condition)                                                                      \
    ((condition) ? void(0) : ::quorvane::fuzz::Fail(#condition, __FILE__, __LINE__))

// A file of the given name in a folder of this process's own, removed when the process ends.
std::string ScratchPath(std::string_view name);

void WriteWholeFile(const std::string& path, std::string_view bytes);
std::string ReadWholeFile(const std::string& path);

// Checks that each of the ten main settings lies within its range.
void CheckMainSettingsInRange(const DeviceSettings& settings);

} // namespace quorvane::fuzz
