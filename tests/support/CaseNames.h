#pragma once

#include <gtest/gtest.h>
#include <string>

namespace quorvane::testing {

// Names each case of a table test after its `name` field, so that test output and CTest show
// "Cases/Suite.Test/NameOfTheCase" instead of a number. Pass it as the last argument of
// INSTANTIATE_TEST_SUITE_P; the names must be valid test names: letters, digits and underscores.
struct CaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return std::string(info.param.name);
    }
};

} // namespace quorvane::testing
