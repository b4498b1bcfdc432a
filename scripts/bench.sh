#!/usr/bin/env bash
# Builds the benchmarks with the `bench` preset (Release, in build/bench) and runs them, printing
# the median of every figure over the runs. Installs missing packages first, like run.sh.
#
#   scripts/bench.sh                      # every benchmark
#   scripts/bench.sh link startup         # some: link upload firmware-read startup live
#   QUORVANE_BENCH_RUNS=3 scripts/bench.sh live   # another number of runs
#
# The full output of each benchmark (mean, median, spread) is kept in build/bench/results/.
# Each benchmark starts and stops its own JACK server, simulator and X display.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

declare -A runs=([link]=5 [upload]=3 [firmware-read]=10 [startup]=10 [live]=5)
order=(link upload firmware-read startup live)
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

status=0
for name in "${chosen[@]}"; do
    count="${QUORVANE_BENCH_RUNS:-${runs[$name]}}"
    echo
    echo "== $name: medians of $count runs (load $(cut -d' ' -f1-3 /proc/loadavg))"
    if ! "build/bench/bench/quorvane-bench-$name" --benchmark_repetitions="$count" \
        >"$results/$name.txt" 2>&1; then
        status=1
    fi
    grep -E '_median|ERROR|quorvane-bench' "$results/$name.txt" || cat "$results/$name.txt"
done
exit "$status"
