# The tests of the Windows build run under Wine. Its prefix is made once, at configure time, so
# that no test or test listing pays for the first start (a minute on a busy machine).
if(NOT EXISTS "${QUORVANE_WINEPREFIX}/system.reg")
    message(STATUS "Preparing the Wine prefix ${QUORVANE_WINEPREFIX}")
    file(MAKE_DIRECTORY "${QUORVANE_WINEPREFIX}")
    execute_process(COMMAND /usr/bin/env ${QUORVANE_WINE_ENVIRONMENT} wineboot --init
                    RESULT_VARIABLE booted)
    execute_process(COMMAND /usr/bin/env ${QUORVANE_WINE_ENVIRONMENT} wineserver --wait)
    if(NOT booted EQUAL 0)
        message(FATAL_ERROR "wineboot could not prepare ${QUORVANE_WINEPREFIX}")
    endif()
endif()

# Every test program starts under Wine in a second or more instead of milliseconds, so listing
# its tests gets a longer bound; and a test that GoogleTest skips is reported as skipped.
function(gtest_discover_tests)
    _gtest_discover_tests(${ARGV}
        DISCOVERY_TIMEOUT 120
        PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
endfunction()
