#!/usr/bin/env bash
# Builds Qt for Windows x64 (Core, Gui, Widgets, Test and the platform plugins) from Debian's own
# qt6-base source, the version the build machine's Qt has, with mingw-w64, once per machine, into
# a folder outside the repository:
#
#   scripts/build-windows-qt.sh [--check] [PREFIX]
#
# PREFIX defaults to ${XDG_CACHE_HOME:-$HOME/.cache}/quorvane/qt6-windows-x64. Does nothing when a
# complete build for the same Qt version and options is there; with --check, only tells whether
# there is one (exit status 0) or not (1). Takes about 45 minutes on two
# cores. Needs a deb-src entry for Debian's registry (scripts/install-deps.sh test adds one).
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
check_only=false
if [[ "${1:-}" == --check ]]; then
    check_only=true
    shift
fi
cache="${XDG_CACHE_HOME:-$HOME/.cache}/quorvane"
prefix="${1:-$cache/qt6-windows-x64}"
version="$(dpkg-query -W -f='${source:Version}' qt6-base-dev)"
# Everything that changes the result: a build made with other options is made again.
options=(
    -release -shared -nomake examples -nomake tests -qt-host-path /usr
    -no-icu -no-pkg-config -no-dbus -opengl no -no-feature-tabletevent
    -qt-zlib -qt-pcre -qt-harfbuzz -qt-libpng -qt-freetype -qt-libjpeg -qt-doubleconversion
    # Modules the editor does not use
    -no-feature-sql -no-feature-network -no-feature-xml -no-feature-concurrent
    -no-feature-printsupport
)
stamp_text="qt6-base $version ${options[*]}"
stamp="$prefix/.quorvane-build"

log() { printf 'build-windows-qt: %s\n' "$*" >&2; }

if [[ -f "$stamp" && "$(cat "$stamp")" == "$stamp_text" ]]; then
    exit 0
elif [[ "$check_only" == true ]]; then
    exit 1
fi

mkdir -p "$cache"
exec 9>"$cache/.qt6-windows-x64.lock"
if ! flock -n 9; then
    log "another build of Qt for Windows is running; waiting for it"
    flock 9
    if [[ -f "$stamp" && "$(cat "$stamp")" == "$stamp_text" ]]; then
        exit 0
    fi
fi

work="$cache/qt6-windows-x64-work"
rm -rf -- "$work"
mkdir -p "$work/source"
# Readable by the unprivileged user that apt downloads as.
chmod 0755 "$work" "$work/source"
log "apt-get source qt6-base=$version into $work/source"
if ! (cd "$work/source" && apt-get source -q "qt6-base=$version" >&2); then
    log "apt-get source failed; is there a deb-src entry for Debian's registry" \
        "(scripts/install-deps.sh test adds one)?"
    exit 1
fi
source_dir=("$work"/source/qt6-base-*/)
source_dir="${source_dir[0]}"
if [[ ! -f "$source_dir/configure" ]]; then
    log "no configure script in the unpacked source"
    exit 1
fi

log "configuring Qt $version for Windows x64 into $prefix"
start=$SECONDS
rm -rf -- "$prefix"
mkdir -p "$work/build"
(cd "$work/build" && "$source_dir/configure" -prefix "$prefix" "${options[@]}" -- \
    -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/MingwW64QtToolchain.cmake" \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake) >&2
log "building (about 1000 steps)"
cmake --build "$work/build" >&2
cmake --install "$work/build" >&2
printf '%s' "$stamp_text" >"$stamp"
rm -rf -- "$work"
log "Qt for Windows x64 built in $((SECONDS - start)) s: $prefix"
