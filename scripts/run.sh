#!/usr/bin/env bash
# Installs what is missing, builds the Quorvane programs and runs them.
#
# Starts the editor, quorvane-editor. Unless a MIDI interface is attached, the
# board simulator, quorvane-board-sim, runs beside it on virtual MIDI ports
# ("Quorvane Board Sim In/Out"); arguments are passed on to the simulator.
# The programs use ALSA, or JACK when the ALSA sequencer (/dev/snd/seq) is
# missing; in that case a private JACK dummy server is started first. The
# simulator and the server stop when the editor closes.
#
# Environment:
#   QUORVANE_PRESET     CMake configure/build preset (default: release)
#   QUORVANE_NO_CCACHE  set to 1 to build without ccache
#   QUORVANE_SIMULATOR  1: always start the simulator; 0: never
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
preset="${QUORVANE_PRESET:-release}"
build_dir="$repo/build/$preset"
sim_target=quorvane-board-sim
editor_target=quorvane-editor

work_dir=""     # temporary files of this run (JACK log)
jack_pid=""     # private JACK server, when one was started
bg_pids=()      # programs started by this script, stopped in reverse order

log() { printf 'run: %s\n' "$*" >&2; }
die() {
    log "error: $*"
    exit 1
}

# Sends SIGTERM to a child process and waits for it; SIGKILL after 5 s.
stop_process() {
    local pid="$1" i
    kill -TERM "$pid" 2>/dev/null || return 0
    for ((i = 0; i < 50; i++)); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

cleanup() {
    local i
    trap - EXIT INT TERM HUP
    for ((i = ${#bg_pids[@]} - 1; i >= 0; i--)); do
        stop_process "${bg_pids[i]}"
    done
    if [[ -n "$jack_pid" ]]; then
        log "stopping JACK server $JACK_DEFAULT_SERVER"
        stop_process "$jack_pid"
    fi
    if [[ -n "$work_dir" ]]; then
        rm -rf -- "$work_dir"
    fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# --- build -----------------------------------------------------------------

use_ccache() {
    if [[ "${QUORVANE_NO_CCACHE:-0}" != 1 ]] && command -v ccache >/dev/null 2>&1; then
        export CMAKE_CXX_COMPILER_LAUNCHER=ccache
        # Share cached objects between clones of the repository.
        export CCACHE_BASEDIR="$repo" CCACHE_NOHASHDIR=1
    fi
}

build_targets() {
    use_ccache
    # Presets are read from the current folder; the programs keep the caller's.
    (
        cd "$repo"
        cmake --preset "$preset" >/dev/null
        cmake --build --preset "$preset" --target "$@"
    )
}

# Prints the path of the built executable named $1.
program_path() {
    local path
    path="$(find "$build_dir" -path '*/CMakeFiles' -prune -o \
        -type f -name "$1" -perm -u+x -print | head -n 1)"
    [[ -n "$path" ]] || die "built program $1 not found under $build_dir"
    printf '%s\n' "$path"
}

# --- MIDI service ------------------------------------------------------------

# Without the ALSA sequencer the programs use JACK: start a private dummy
# server for them and point every JACK client of this run at it.
ensure_midi_service() {
    if [[ -e /dev/snd/seq ]]; then
        return 0
    fi
    command -v jackd >/dev/null 2>&1 || die "jackd not found"
    work_dir="$(mktemp -d -t quorvane-run.XXXXXX)"
    export JACK_DEFAULT_SERVER="quorvane-run-$$"
    export JACK_NO_START_SERVER=1
    log "no /dev/snd/seq: starting JACK dummy server $JACK_DEFAULT_SERVER"
    # Realtime, as JACK normally runs; where that is not permitted it runs without.
    jackd -R -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 \
        >"$work_dir/jackd.log" 2>&1 </dev/null &
    jack_pid=$!
    local i
    for ((i = 0; i < 1000; i++)); do # up to about 10 s
        if jack_lsp >/dev/null 2>&1; then
            return 0
        fi
        if ! kill -0 "$jack_pid" 2>/dev/null; then
            wait "$jack_pid" 2>/dev/null || true
            jack_pid=""
            cat "$work_dir/jackd.log" >&2
            die "JACK server exited during start-up"
        fi
        sleep 0.01
    done
    cat "$work_dir/jackd.log" >&2
    die "JACK server $JACK_DEFAULT_SERVER not ready after 10 s"
}

# --- programs ------------------------------------------------------------------

# Starts a program in the background; it is stopped when this script exits.
start_background() {
    "$@" </dev/null &
    bg_pids+=("$!")
}

# Runs a program until it exits, keeping the terminal's input, and returns its
# status. Signals to this script stop it through the cleanup.
run_foreground() {
    local status=0
    "$@" <&0 &
    bg_pids+=("$!")
    wait "$!" || status=$?
    unset 'bg_pids[-1]'
    return "$status"
}

# A hardware MIDI interface shows as a raw MIDI device; with one attached, a
# real board may be there and the simulator stays off unless asked for.
want_simulator() {
    case "${QUORVANE_SIMULATOR:-}" in
    1) return 0 ;;
    0) return 1 ;;
    esac
    ! compgen -G '/dev/snd/midiC*' >/dev/null
}

# Starts the simulator and waits until it reports its ports open.
start_simulator() {
    local sim output i
    sim="$(program_path "$sim_target")"
    [[ -n "$work_dir" ]] || work_dir="$(mktemp -d -t quorvane-run.XXXXXX)"
    output="$work_dir/simulator.out"
    log "starting $sim_target $*"
    "$sim" "$@" </dev/null >"$output" &
    bg_pids+=("$!")
    for ((i = 0; i < 1000; i++)); do # up to about 10 s
        if grep -q '^ready' "$output"; then
            log "simulator $(head -n 1 "$output")"
            return 0
        fi
        kill -0 "${bg_pids[-1]}" 2>/dev/null || die "$sim_target exited during start-up"
        sleep 0.01
    done
    die "$sim_target did not open its ports within 10 s"
}

main() {
    bash "$repo/scripts/install-deps.sh"
    build_targets "$sim_target" "$editor_target"
    [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]] ||
        die "the editor needs a graphical desktop (DISPLAY or WAYLAND_DISPLAY)"
    ensure_midi_service
    if want_simulator; then
        start_simulator "$@"
    fi
    run_foreground "$(program_path "$editor_target")"
}

main "$@"
