#!/usr/bin/env bash
# Builds the fuzz preset and runs each libFuzzer target for a while, starting from the seed
# corpus in fuzz/corpus/<target>. Stops at the first target that finds a fault; the input that
# broke it is kept under build/fuzz/runs/artifacts/<target>/.
#
# Usage: scripts/fuzz.sh [SECONDS [TARGET...]]
#   SECONDS  how long each target runs (default 60)
#   TARGET   settings_file, sequence_file, firmware_upload, board_replies, backup_folder
#            (default: all)
# Environment:
#   QUORVANE_FUZZ_ARGS  further libFuzzer options, e.g. "-runs=10000000"
#   QUORVANE_NO_CCACHE  set to 1 to build without ccache
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
shift || true
if (($# > 0)); then
    targets=("$@")
else
    targets=(settings_file sequence_file firmware_upload board_replies backup_folder)
fi

log() { printf 'fuzz: %s\n' "$*" >&2; }

bash "$repo/scripts/install-deps.sh"
if [[ "${QUORVANE_NO_CCACHE:-0}" != 1 ]] && command -v ccache >/dev/null 2>&1; then
    export CMAKE_CXX_COMPILER_LAUNCHER=ccache
    export CCACHE_BASEDIR="$repo" CCACHE_NOHASHDIR=1
fi

cd "$repo"
cmake --preset fuzz
cmake --build --preset fuzz

# The file targets save a file per input; on a memory file system that costs no disc flush.
scratch_parent=/tmp
if [[ -d /dev/shm && -w /dev/shm ]]; then
    scratch_parent=/dev/shm
fi
scratch="$(mktemp -d "$scratch_parent/quorvane-fuzz.XXXXXX")"
trap 'rm -rf -- "$scratch"' EXIT

runs="$repo/build/fuzz/runs"
read -r -a extra <<<"${QUORVANE_FUZZ_ARGS:-}"
for target in "${targets[@]}"; do
    mkdir -p "$runs/corpus/$target" "$runs/artifacts/$target"
    log "=== $target for $seconds s"
    # New inputs go to the first folder, so the committed seeds stay as they are.
    TMPDIR="$scratch" "$repo/build/fuzz/fuzz/fuzz_$target" \
        -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$runs/artifacts/$target/" "${extra[@]}" \
        "$runs/corpus/$target" "$repo/fuzz/corpus/$target"
done
log "all targets ran without a finding: ${targets[*]}"
