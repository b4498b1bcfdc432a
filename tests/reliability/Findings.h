#pragma once

// Noting what went against the rules as text. Only for the library's own sources: it brings in
// GoogleTest's printers, which the QtTest suites must not see.

#include "BoardOperations.h"

#include <gtest/gtest.h>
#include <string>

namespace quorvane::reliability {

// Notes `what` with both values when `actual` is not `expected`.
template <typename T>
void ExpectSame(Findings& findings, const T& actual, const T& expected, const std::string& what) {
    if (!(actual == expected)) {
        findings.push_back(what + ": " + testing::PrintToString(actual) + ", expected " +
                           testing::PrintToString(expected));
    }
}

} // namespace quorvane::reliability
