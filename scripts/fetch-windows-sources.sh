#!/usr/bin/env bash
# Unpacks Debian's source of RtMidi, the version the build machine has, for the Windows
# cross-build, into a folder outside the repository:
#
#   scripts/fetch-windows-sources.sh [DEST]
#
# DEST defaults to ${XDG_CACHE_HOME:-$HOME/.cache}/quorvane/sources; the source ends up in
# DEST/rtmidi. Needs a deb-src entry for Debian's registry (scripts/install-deps.sh test adds one)
# and dpkg-source (dpkg-dev). Does nothing when the source is already there.
set -euo pipefail

dest="${1:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvane/sources}"
if [[ -f "$dest/rtmidi/RtMidi.cpp" ]]; then
    exit 0
fi
version="$(dpkg-query -W -f='${source:Version}' librtmidi-dev 2>/dev/null || true)"
package="rtmidi${version:+=$version}"

mkdir -p "$dest"
work="$(mktemp -d "$dest/.rtmidi-XXXXXX")"
# Readable by the unprivileged user that apt downloads as.
chmod 0755 "$work"
trap 'rm -rf -- "$work"' EXIT
echo "fetch-windows-sources: apt-get source $package into $dest/rtmidi" >&2
if ! (cd "$work" && apt-get source -q "$package" >&2); then
    echo "fetch-windows-sources: apt-get source failed; is there a deb-src entry for Debian's" \
        "registry (scripts/install-deps.sh test adds one)?" >&2
    exit 1
fi
unpacked=("$work"/rtmidi-*/)
if [[ ! -f "${unpacked[0]}RtMidi.cpp" ]]; then
    echo "fetch-windows-sources: no RtMidi.cpp in the unpacked source" >&2
    exit 1
fi
rm -rf -- "$dest/rtmidi"
mv -- "${unpacked[0]}" "$dest/rtmidi"
