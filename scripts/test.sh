#!/usr/bin/env bash
# Installs what is missing, then configures, builds and tests the CMake
# workflow presets debug, asan-ubsan, tsan and windows (the Windows cross-build,
# tested under Wine) in turn, runs each fuzz target for a minute and checks the
# Debian package. Naming presets as arguments
# (e.g. `scripts/test.sh debug`) runs only those workflows. Stops at the
# first failure.
#
# The windows workflow needs Qt built for Windows (scripts/build-windows-qt.sh, once per machine,
# about 45 minutes on two cores); it is built first when missing.
#
# Environment:
#   QUORVANE_NO_CCACHE         set to 1 to build without ccache
#   QUORVANE_BUILD_WINDOWS_QT  set to "no" to leave the Windows editor, its tests and its
#                              installer out when Qt for Windows is missing, instead of building
#                              it; the run then says plainly what it left out
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
full_run=true
if (($# > 0)); then
    presets=("$@")
    full_run=false
else
    presets=(debug asan-ubsan tsan windows)
fi

log() { printf 'test: %s\n' "$*" >&2; }

# Every process started by this run inherits this marker, so that servers the
# tests left behind can be told from anyone else's.
QUORVANE_TEST_RUN="$$-$(date +%s%N)"
export QUORVANE_TEST_RUN
run_marker="QUORVANE_TEST_RUN=$QUORVANE_TEST_RUN"

runtime_dir=""
left_out=()

# Stops JACK servers, PipeWires with their session managers and buses, X servers and Wine's
# servers that carry this run's marker; others are untouched.
stop_stray_servers() {
    local proc pid name pids=()
    for proc in /proc/[0-9]*; do
        pid="${proc#/proc/}"
        name="$(cat "$proc/comm" 2>/dev/null)" || continue
        case "$name" in
        jackd | jackdbus | pipewire | wireplumber | dbus-daemon | Xvfb | wineserver) ;;
        *) continue ;;
        esac
        if grep -qzxF -- "$run_marker" "$proc/environ" 2>/dev/null; then
            log "stopping stray $name (pid $pid) left by the tests"
            kill -TERM "$pid" 2>/dev/null && pids+=("$pid")
        fi
    done
    # A JACK server killed before it has finished shutting down keeps its place in the
    # machine's short list of servers, so it gets a generous grace period.
    local i
    for pid in "${pids[@]}"; do
        for ((i = 0; i < 150; i++)); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null || true
    done
}

cleanup() {
    trap - EXIT INT TERM HUP
    stop_stray_servers
    if [[ -n "$runtime_dir" ]]; then
        rm -rf -- "$runtime_dir"
    fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

bash "$repo/scripts/install-deps.sh"

export QT_QPA_PLATFORM=offscreen
runtime_dir="$(mktemp -d -t quorvane-test-runtime.XXXXXX)"
chmod 0700 "$runtime_dir"
export XDG_RUNTIME_DIR="$runtime_dir"

if [[ "${QUORVANE_NO_CCACHE:-0}" != 1 ]] && command -v ccache >/dev/null 2>&1; then
    export CMAKE_CXX_COMPILER_LAUNCHER=ccache
    # Share cached objects between clones of the repository.
    export CCACHE_BASEDIR="$repo" CCACHE_NOHASHDIR=1
fi

# Makes Qt for Windows ready for the windows workflow, or leaves the editor out when told not to
# build it.
prepare_windows_qt() {
    if "$repo/scripts/build-windows-qt.sh" --check; then
        return
    fi
    if [[ "${QUORVANE_BUILD_WINDOWS_QT:-yes}" == no ]]; then
        export QUORVANE_WINDOWS_EDITOR=left-out
        left_out+=("the Windows editor, its form tests under Wine and its part of the installer"
            "(the setup and the zip hold the tool alone): Qt for"
            "Windows is not built on this machine and QUORVANE_BUILD_WINDOWS_QT=no"
            "(scripts/build-windows-qt.sh builds it in about 45 minutes)")
        log "LEFT OUT: ${left_out[*]}"
        return
    fi
    log "=== building Qt for Windows x64 (once per machine)"
    "$repo/scripts/build-windows-qt.sh"
}

cd "$repo"
for preset in "${presets[@]}"; do
    if [[ "$preset" == windows ]]; then
        prepare_windows_qt
    fi
    log "=== workflow preset $preset: configure, build, test"
    start=$SECONDS
    status=0
    cmake --workflow --preset "$preset" || status=$?
    stop_stray_servers
    if ((status != 0)); then
        log "FAILED: workflow preset $preset (exit status $status); see its output above"
        exit "$status"
    fi
    log "=== workflow preset $preset passed in $((SECONDS - start)) s"
done
log "all workflow presets passed: ${presets[*]}"
if [[ "$full_run" == true ]]; then
    log "=== fuzz smoke: each target for 60 s"
    "$repo/scripts/fuzz.sh" 60
    log "=== Debian package check"
    "$repo/scripts/check-package.sh"
fi
if ((${#left_out[@]} > 0)); then
    log "passed, except what was LEFT OUT and neither built nor tested: ${left_out[*]}"
else
    log "all passed"
fi
