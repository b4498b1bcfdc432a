#!/usr/bin/env bash
# Builds the soak program (release build in build/soak) and runs it: thousands of exchanges
# with the simulator program over a private JACK server while the simulator adds unrelated
# traffic. Prints lost and mismatched replies and the memory in use; fails when any reply was
# lost or mismatched or the memory grew.
#
# Usage: scripts/soak.sh [EXCHANGES [PERIOD]]   (defaults 10000 and 256 frames)
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$repo/scripts/install-deps.sh"
if [[ "${QUORVANE_NO_CCACHE:-0}" != 1 ]] && command -v ccache >/dev/null 2>&1; then
    export CMAKE_CXX_COMPILER_LAUNCHER=ccache
    export CCACHE_BASEDIR="$repo" CCACHE_NOHASHDIR=1
fi
cd "$repo"
# The soak program is built with the tests.
cmake --preset release -B build/soak -DQUORVANE_BUILD_TESTS=ON
cmake --build build/soak --target quorvane-soak
exec build/soak/soak/quorvane-soak "${1:-10000}" "${2:-256}"
