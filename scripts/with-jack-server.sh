#!/usr/bin/env bash
# Runs a command beside a private JACK server (dummy driver, realtime where permitted) that lives
# only as long as the command, e.g. to try the board simulator program and the editor without a
# sound card:
#
#   scripts/with-jack-server.sh [--period FRAMES] COMMAND [ARGUMENTS...]
#
# The command, and everything it starts, finds the server through JACK_DEFAULT_SERVER. The
# server's output goes to a log that is shown only when it fails to start.
set -euo pipefail

period=256
if [[ "${1:-}" == "--period" ]]; then
    period="$2"
    shift 2
fi
if (($# == 0)); then
    echo "usage: $0 [--period FRAMES] COMMAND [ARGUMENTS...]" >&2
    exit 2
fi

name="quorvane-$$-$RANDOM"
log="$(mktemp -t jackd-"$name".XXXXXX)"
export JACK_DEFAULT_SERVER="$name"
# The command may read what the server reports, e.g. the clients that missed a cycle.
export QUORVANE_JACK_SERVER_LOG="$log"
jackd -R -n "$name" -d dummy -r 48000 -p "$period" >"$log" 2>&1 &
server=$!

# shellcheck disable=SC2317  # called by the EXIT trap
stop_server() {
    # SIGTERM lets the server leave JACK's registry of servers; a killed one stays in it.
    kill -TERM "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    rm -f -- "$log"
}
trap stop_server EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

ready=0
for ((i = 0; i < 1000; i++)); do
    if jack_lsp >/dev/null 2>&1; then
        ready=1
        break
    fi
    if ! kill -0 "$server" 2>/dev/null; then
        break
    fi
    sleep 0.01
done
if ((ready == 0)); then
    echo "$0: the JACK server did not start:" >&2
    cat -- "$log" >&2
    exit 1
fi

status=0
"$@" || status=$?
exit "$status"
