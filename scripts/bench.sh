#!/usr/bin/env bash
# Builds the benchmarks with the `bench` preset (Release, in build/bench) and runs them, printing
# the median of every figure over the runs. Installs missing packages first, like run.sh.
#
#   scripts/bench.sh                      # every benchmark
#   scripts/bench.sh link startup         # some: link upload firmware-read startup live servers
#   QUORVANE_BENCH_RUNS=3 scripts/bench.sh live   # another number of runs
#
# The full output of each benchmark (mean, median, spread) is kept in build/bench/results/.
# Each benchmark starts and stops its own JACK server, simulator and X display.
#
# `servers` compares jackd and PipeWire side by side: one run is the server benchmark once with
# jackd's libjack, once under pw-jack (PipeWire's libjack, and a private PipeWire at its
# defaults) and once more under pw-jack with PIPEWIRE_LATENCY=1024/48000, PipeWire's default
# cycle, which the programs keep instead of asking for short cycles.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

declare -A runs=([link]=5 [upload]=3 [firmware-read]=10 [startup]=10 [live]=5 [servers]=5)
order=(link upload firmware-read startup live servers)
chosen=("$@")
if ((${#chosen[@]} == 0)); then
    chosen=("${order[@]}")
fi
for name in "${chosen[@]}"; do
    if [[ -z "${runs[$name]+set}" ]]; then
        echo "bench: unknown benchmark \"$name\"; choose from: ${order[*]}" >&2
        exit 2
    fi
done

./scripts/install-deps.sh
cmake --preset bench >/dev/null
cmake --build --preset bench

results="$root/build/bench/results"
mkdir -p "$results"
runtime="$(mktemp -d)"
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR="$runtime"
export QT_QPA_PLATFORM=offscreen

echo
echo "Machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores, $(uname -sr)"
echo "Load before the runs: $(cut -d' ' -f1-3 /proc/loadavg)"

# Prints, for every benchmark and counter in the JSON outputs named, the median over the files.
json_medians() {
    awk '
        FNR == 1 { inside = 0 }
        /"benchmarks": \[/ { inside = 1 }
        inside && match($0, /"name": "[^"]*"/) { bench = substr($0, RSTART + 9, RLENGTH - 10) }
        inside && match($0, /^ *"[a-z_\/0-9]+": -?[0-9.]+(e[-+][0-9]+)?,?$/) {
            split($0, part, "\"")
            key = part[2]
            if (key ~ /^(family_index|per_family_instance_index|repetitions|repetition_index|threads|iterations|real_time|cpu_time)$/)
                next
            value = $2
            sub(/,$/, "", value)
            id = bench " " key
            if (!(id in count)) { ids[++n] = id }
            values[id, ++count[id]] = value + 0
        }
        END {
            for (i = 1; i <= n; ++i) {
                id = ids[i]; c = count[id]
                for (j = 1; j <= c; ++j) { sorted[j] = values[id, j] }
                for (j = 2; j <= c; ++j) {
                    v = sorted[j]
                    for (k = j - 1; k >= 1 && sorted[k] > v; --k) { sorted[k + 1] = sorted[k] }
                    sorted[k + 1] = v
                }
                median = c % 2 ? sorted[(c + 1) / 2] : (sorted[c / 2] + sorted[c / 2 + 1]) / 2
                printf "  %-42s %10.4f  (%d runs)\n", id, median, c
            }
        }' "$@"
}

# The server benchmark with jackd and with PipeWire in turn, `count` times; then the medians.
run_servers() {
    local count="$1" out="$results/servers" variant i failed=0
    local -A launch=(
        [jackd]=""
        [pipewire]="pw-jack"
        [pipewire-default-cycle]="pw-jack env PIPEWIRE_LATENCY=1024/48000"
    )
    local variants=(jackd pipewire pipewire-default-cycle)
    rm -rf "$out"
    mkdir -p "$out"
    for ((i = 1; i <= count; i++)); do
        for variant in "${variants[@]}"; do
            local run="$out/$variant.$i"
            # shellcheck disable=SC2086  # the launcher is a command with its arguments
            if ! ${launch[$variant]} build/bench/bench/quorvane-bench-server \
                --benchmark_out="$run.json" --benchmark_out_format=json >"$run.txt" 2>&1 ||
                grep -q '"error_occurred": true' "$run.json"; then
                failed=1
                echo "$variant, run $i: $(grep -h -o 'ERROR OCCURRED.*' "$run.txt" | tr '\n' ' ')"
            fi
        done
    done
    for variant in "${variants[@]}"; do
        echo "-- $variant"
        json_medians "$out/$variant".*.json
    done
    return "$failed"
}

status=0
for name in "${chosen[@]}"; do
    count="${QUORVANE_BENCH_RUNS:-${runs[$name]}}"
    echo
    echo "== $name: medians of $count runs (load $(cut -d' ' -f1-3 /proc/loadavg))"
    if [[ "$name" == servers ]]; then
        run_servers "$count" || status=1
        continue
    fi
    if ! "build/bench/bench/quorvane-bench-$name" --benchmark_repetitions="$count" \
        >"$results/$name.txt" 2>&1; then
        status=1
    fi
    grep -E '_median|ERROR|quorvane-bench' "$results/$name.txt" || cat "$results/$name.txt"
done
exit "$status"
