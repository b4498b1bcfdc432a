#!/usr/bin/env bash
# Runs a command beside a private PipeWire that lives only as long as the command: a session bus,
# the PipeWire daemon and its session manager (without which JACK clients are never scheduled),
# each started and stopped by its PID, sharing a private runtime folder. The command runs under
# pw-jack, so that JACK programs use PipeWire's libjack, and finds the private PipeWire through
# PIPEWIRE_RUNTIME_DIR; nothing of the user's own session is read or changed. E.g., to try the
# board simulator program and the editor on PipeWire without a sound card:
#
#   scripts/with-pipewire.sh COMMAND [ARGUMENTS...]
#
# The programs' output goes to logs that are shown only when one fails to start; the command may
# read the daemon's, $PIPEWIRE_RUNTIME_DIR/pipewire.log. QUORVANE_PIPEWIRE_DEBUG, when set, is the
# daemon's PIPEWIRE_DEBUG (e.g. "2,pw.node:4" for the cycles that its clients did not complete).
set -euo pipefail

if (($# == 0)); then
    echo "usage: $0 COMMAND [ARGUMENTS...]" >&2
    exit 2
fi

folder="$(mktemp -d -t quorvane-pipewire.XXXXXX)"
chmod 0700 "$folder"
mkdir -p "$folder/config" "$folder/state"
daemon_environment=(
    XDG_RUNTIME_DIR="$folder"
    PIPEWIRE_RUNTIME_DIR="$folder"
    XDG_CONFIG_HOME="$folder/config"
    XDG_STATE_HOME="$folder/state"
    DBUS_SESSION_BUS_ADDRESS="unix:path=$folder/bus"
)
pids=()

# shellcheck disable=SC2317  # called by the EXIT trap
stop_all() {
    # The session manager, the daemon, the bus: the reverse of the start.
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill -TERM "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    rm -rf -- "$folder"
}
trap stop_all EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Starts a program of the private session with its output in a log of its own.
start() {
    env "${daemon_environment[@]}" "$@" >"$folder/$1.log" 2>&1 &
    pids+=("$!")
}

# Waits up to ten seconds for `check` to succeed while the last program started runs.
await() {
    local what="$1" i
    shift
    for ((i = 0; i < 1000; i++)); do
        if "$@" >/dev/null 2>&1; then
            return 0
        fi
        if ! kill -0 "${pids[-1]}" 2>/dev/null; then
            break
        fi
        sleep 0.01
    done
    echo "$0: $what did not start:" >&2
    tail -n 20 -- "$folder"/*.log >&2
    exit 1
}

start dbus-daemon --session --nofork --nopidfile --address="unix:path=$folder/bus"
await "the session bus" test -S "$folder/bus"
if [[ -n "${QUORVANE_PIPEWIRE_DEBUG:-}" ]]; then
    PIPEWIRE_DEBUG="$QUORVANE_PIPEWIRE_DEBUG" start pipewire
else
    start pipewire
fi
await "PipeWire" test -S "$folder/pipewire-0"
start wireplumber
await "the session manager" env "${daemon_environment[@]}" wpctl status

status=0
PIPEWIRE_RUNTIME_DIR="$folder" pw-jack "$@" || status=$?
exit "$status"
