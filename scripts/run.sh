#!/usr/bin/env bash
# Installs what is missing to build and run the programs (not what the tests
# need), builds the Quorvane programs (the editor, the command-line tool
# quorvane-cli and the board simulator) and runs them.
#
# Starts the editor, quorvane-editor. Unless a MIDI interface is attached, the
# board simulator, quorvane-board-sim, runs beside it on virtual MIDI ports
# ("Quorvane Board Sim In/Out"); arguments are passed on to the simulator.
# The programs use the ALSA sequencer (/dev/snd/seq) when there is one, else
# JACK: the user's running JACK server, else the user's running PipeWire
# (through pw-jack), else a private JACK dummy server started for this run.
# The simulator and a private server stop when the editor closes; the user's
# own servers are left alone.
#
# Environment:
#   QUORVANE_PRESET     CMake configure/build preset (default: release)
#   QUORVANE_NO_CCACHE  set to 1 to build without ccache
#   QUORVANE_SIMULATOR  1: always start the simulator; 0: never
#   QUORVANE_MIDI_API   alsa or jack: the MIDI service of both programs
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
preset="${QUORVANE_PRESET:-release}"
build_dir="$repo/build/$preset"
sim_target=quorvane-board-sim
editor_target=quorvane-editor
cli_target=quorvane-cli

work_dir=""     # temporary files of this run (JACK log)
jack_pid=""     # private JACK server, when one was started
midi_launcher=() # runs a program on the chosen MIDI service (pw-jack for PipeWire)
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

# Answers whether a JACK server is reachable as the user's JACK programs would
# reach it, without starting one.
jack_server_running() {
    JACK_NO_START_SERVER=1 timeout 5 jack_lsp >/dev/null 2>&1
}

# Answers whether the user's PipeWire serves JACK programs through pw-jack
# (PipeWire's libjack finds it as the user's programs would: XDG_RUNTIME_DIR,
# PIPEWIRE_RUNTIME_DIR, PIPEWIRE_REMOTE).
pipewire_running() {
    command -v pw-jack >/dev/null 2>&1 &&
        JACK_NO_START_SERVER=1 timeout 5 pw-jack jack_lsp >/dev/null 2>&1
}

# Refuses a QUORVANE_MIDI_API that names no service, before anything is built.
check_midi_api_variable() {
    case "${QUORVANE_MIDI_API:-}" in
    "" | alsa | jack) ;;
    *) die "QUORVANE_MIDI_API must be alsa or jack, not '$QUORVANE_MIDI_API'" ;;
    esac
}

# Whether the programs can use the ALSA sequencer (as they test it).
alsa_sequencer_present() {
    [[ -r /dev/snd/seq && -w /dev/snd/seq ]]
}

# Starts a private JACK dummy server and points every JACK client of this run
# at it.
start_private_jack_server() {
    command -v jackd >/dev/null 2>&1 || die "jackd not found"
    [[ -n "$work_dir" ]] || work_dir="$(mktemp -d -t quorvane-run.XXXXXX)"
    export JACK_DEFAULT_SERVER="quorvane-run-$$"
    export JACK_NO_START_SERVER=1
    log "no MIDI service running: starting JACK dummy server $JACK_DEFAULT_SERVER"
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

# Chooses the MIDI service for both programs: the ALSA sequencer when the
# machine has one (unless QUORVANE_MIDI_API=jack), else the user's own JACK
# server, else the user's PipeWire (its programs run under pw-jack), else a
# private JACK server. A service the user runs is used as it is and never
# stopped.
ensure_midi_service() {
    local api="${QUORVANE_MIDI_API:-}"
    if [[ "$api" != jack ]] && alsa_sequencer_present; then
        log "MIDI service: the ALSA sequencer"
        return 0
    fi
    [[ "$api" != alsa ]] || die "QUORVANE_MIDI_API=alsa, but this machine has no usable ALSA sequencer"
    # Both programs use JACK alone: the server found or started here.
    export QUORVANE_MIDI_API=jack
    if jack_server_running; then
        log "MIDI service: the running JACK server${JACK_DEFAULT_SERVER:+ $JACK_DEFAULT_SERVER}"
    elif pipewire_running; then
        log "MIDI service: the running PipeWire, through pw-jack"
        midi_launcher=(pw-jack)
    else
        start_private_jack_server
    fi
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
    "${midi_launcher[@]}" "$sim" "$@" </dev/null >"$output" &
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
    check_midi_api_variable
    # The release preset builds the programs alone; the others build the tests as well, which
    # need the test group of packages.
    if [[ "$preset" == release ]]; then
        bash "$repo/scripts/install-deps.sh" run
    else
        bash "$repo/scripts/install-deps.sh" test
    fi
    build_targets "$sim_target" "$editor_target" "$cli_target"
    [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]] ||
        die "the editor needs a graphical desktop (DISPLAY or WAYLAND_DISPLAY)"
    ensure_midi_service
    if want_simulator; then
        start_simulator "$@"
    fi
    run_foreground "${midi_launcher[@]}" "$(program_path "$editor_target")"
}

main "$@"
