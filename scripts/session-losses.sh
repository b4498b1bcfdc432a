#!/usr/bin/env bash
# Counts exchanges lost in fresh sessions of the command-line tool: the board simulator program
# runs on a private JACK server (jackd) or a private PipeWire, and the tool, started afresh each
# time, reads the main settings with `--retries 0`, so that a reply that does not come in time
# fails the session. For every failed session it says where the message went missing (the
# simulator's own record shows whether the request reached it and whether it answered) and which
# clients the server reported as not having completed a cycle during the session.
#
#   scripts/session-losses.sh [--load] [--retries N] jackd|pipewire [SESSIONS]   (default 100)
#
# --load runs two busy loops beside it for the whole measurement; --retries N lets the tool make
# an unanswered exchange again up to N times (what users get by default: 2), so that a session
# fails only when every try was lost. Uses the release build in
# build/release (or QUORVANE_BUILD_DIR; built when missing). Prints one line per failed session
# and a summary; the tool's, the simulator's and the server's records of failed sessions stay in
# the folder it names. PipeWire reports the cycles that its clients did not complete only now
# and then (its message is rate-limited), so its count of such sessions is a lower bound.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUORVANE_BUILD_DIR:-$repo/build/release}"
cli="$build/src/cli/quorvane-cli"
simulator="$build/src/sim/program/quorvane-board-sim"

# Inside the private server: one simulator, then the sessions.
if [[ "${1:-}" == "--inside" ]]; then
    sessions="$2" records="$3" retries="$4"
    if [[ -n "${PIPEWIRE_RUNTIME_DIR:-}" ]]; then
        server_log="$PIPEWIRE_RUNTIME_DIR/pipewire.log"
        late_pattern='client too slow'
    else
        server_log="$QUORVANE_JACK_SERVER_LOG"
        late_pattern='JackEngine::XRun: client = .* was not finished'
    fi
    "$simulator" --verbose >"$records/simulator.log" 2>&1 &
    simulator_pid=$!
    trap 'kill -TERM "$simulator_pid" 2>/dev/null || true; wait "$simulator_pid" 2>/dev/null || true' EXIT
    for ((i = 0; i < 500; i++)); do
        grep -q '^ready' "$records/simulator.log" && break
        sleep 0.01
    done
    failed=0 to_board=0 from_board=0 with_late_clients=0
    for ((n = 1; n <= sessions; n++)); do
        simulator_lines="$(wc -l <"$records/simulator.log")"
        server_lines="$(wc -l <"$server_log")"
        succeeded=true
        "$cli" --retries "$retries" --verbose settings get >"$records/tool.log" 2>&1 || succeeded=false
        tail -n +"$((server_lines + 1))" "$server_log" >"$records/server.log"
        # The clients named by the server's reports of cycles they did not complete.
        late="$(grep -E "$late_pattern" "$records/server.log" |
            sed -E 's/.*\(([^)]*)-[0-9]+\) client too slow.*/\1/; s/.*client = (.*) was not finished.*/\1/' |
            sort -u | paste -sd, -)" || true
        if [[ -n "$late" ]]; then
            with_late_clients=$((with_late_clients + 1))
        fi
        if $succeeded; then
            continue
        fi
        failed=$((failed + 1))
        cp "$records/tool.log" "$records/session-$n.tool.log"
        cp "$records/server.log" "$records/session-$n.server.log"
        tail -n +"$((simulator_lines + 1))" "$records/simulator.log" >"$records/session-$n.simulator.log"
        # The first request that no reply followed.
        request="$(awk '/ -> / { if (asked != "") exit; asked = $0; next }
                        / <- / { asked = "" }
                        END { sub(/.* -> /, "", asked); print asked }' "$records/tool.log")"
        if grep -qxF "in: $request" "$records/session-$n.simulator.log"; then
            where="the simulator got the request and answered; the reply did not reach the tool"
            from_board=$((from_board + 1))
        else
            where="the request did not reach the simulator"
            to_board=$((to_board + 1))
        fi
        echo "session $n: no reply to $request: $where; clients late in a cycle: ${late:-none reported}"
    done
    rm -f -- "$records/tool.log" "$records/server.log"
    echo "lost: $failed of $sessions sessions ($to_board requests not received, $from_board replies not delivered)"
    echo "sessions in which the server reported a client late in a cycle: $with_late_clients"
    exit 0
fi

load=false
retries=0
while [[ "${1:-}" == --* ]]; do
    case "$1" in
    --load) load=true ;;
    --retries)
        retries="$2"
        shift
        ;;
    *) break ;;
    esac
    shift
done
stack="${1:-}"
sessions="${2:-100}"
case "$stack" in
jackd) wrapper=("$repo/scripts/with-jack-server.sh") ;;
pipewire)
    wrapper=("$repo/scripts/with-pipewire.sh")
    # The daemon's reports of clients that did not complete a cycle.
    export QUORVANE_PIPEWIRE_DEBUG="2,pw.node:4"
    ;;
*)
    echo "usage: $0 [--load] [--retries N] jackd|pipewire [SESSIONS]" >&2
    exit 2
    ;;
esac

if [[ ! -x "$cli" || ! -x "$simulator" ]]; then
    if [[ -n "${QUORVANE_BUILD_DIR:-}" ]]; then
        echo "$0: no quorvane-cli or quorvane-board-sim in $build" >&2
        exit 1
    fi
    (cd "$repo" && cmake --preset release >/dev/null)
    cmake --build "$build" --target quorvane-cli quorvane-board-sim
fi

records="$(mktemp -d -t quorvane-session-losses.XXXXXX)"
busy=()
# shellcheck disable=SC2317  # called by the EXIT trap
stop_load() {
    local pid
    for pid in "${busy[@]}"; do
        kill -TERM "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}
trap stop_load EXIT
if $load; then
    for _ in 1 2; do
        sh -c 'while :; do :; done' &
        busy+=("$!")
    done
fi

echo "$stack, $sessions sessions, --retries $retries$($load && echo ', two busy loops'), load average $(cut -d' ' -f1 /proc/loadavg) at the start"
"${wrapper[@]}" "$0" --inside "$sessions" "$records" "$retries"
echo "load average $(cut -d' ' -f1 /proc/loadavg) at the end; records in $records"
