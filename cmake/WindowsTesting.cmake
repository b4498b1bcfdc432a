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

# Wine's server and its services stay up while the tests run, so that each test program does not
# start them anew (3 s instead of 0.2 s); they are stopped after the last test. A server that Wine
# started on its own ends with its last program: it is waited for first. Neither the server nor
# the services keep an output stream of a test open, which CTest would wait for: they are started
# here, with their output elsewhere.
add_test(NAME wine.server.start
         COMMAND /usr/bin/env ${QUORVANE_WINE_ENVIRONMENT} sh -c
                 "exec >/dev/null 2>&1; wineserver --wait; wineserver --persistent && wineboot")
add_test(NAME wine.server.stop COMMAND /usr/bin/env ${QUORVANE_WINE_ENVIRONMENT} wineserver --kill)
set_tests_properties(wine.server.start PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(wine.server.stop PROPERTIES FIXTURES_CLEANUP wine)

# Every test program starts under Wine in a second or more instead of milliseconds, so listing
# its tests gets a longer bound; a test that GoogleTest skips is reported as skipped.
function(gtest_discover_tests)
    _gtest_discover_tests(${ARGV}
        DISCOVERY_TIMEOUT 120
        PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]" FIXTURES_REQUIRED wine)
endfunction()
