#!/usr/bin/env bash
# Installs the Debian 12 packages that the Quorvane editor needs. Only missing
# packages are installed, so running it again is a no-op. Works as root or
# through sudo, without questions.
#
#   scripts/install-deps.sh run    what building and running the programs needs
#   scripts/install-deps.sh        that and what the tests need (also: test)
#
# The run group changes a user's desktop no more than the programs need: the
# test group brings PipeWire and its session manager (whose user services
# Debian enables for every user), compilers, checkers and an X server.
set -euo pipefail

RUN_PACKAGES=(
    # Toolchain and build
    g++ cmake ninja-build pkg-config ccache
    # MIDI: RtMidi with its ALSA and JACK back ends, the JACK server and tools
    # (run.sh starts a private JACK server when no MIDI service runs)
    librtmidi-dev libasound2-dev libjack-jackd2-dev jackd2
    # Command line parsing (tool and simulator); the backup manifest's JSON (header only)
    libcli11-dev nlohmann-json3-dev
    # Editor user interface
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev
)

TEST_PACKAGES=(
    # PipeWire with its JACK library and session manager, on a private session bus
    pipewire pipewire-jack pipewire-bin wireplumber dbus
    # Debian package: dpkg-shlibdeps computes its dependencies, lintian checks the result
    dpkg-dev lintian
    # Tests, fuzzing, benchmarks
    libgtest-dev libgmock-dev googletest clang-14 libclang-rt-14-dev libbenchmark-dev
    # Real windows, screenshots and document checks
    xvfb xauth xdotool poppler-utils
    # The Windows cross-build and its tests: mingw-w64 with POSIX threads, Wine, and NSIS for
    # installers; rsvg-convert renders the editor's artwork for a Qt without its SVG module and
    # the programs' icon, which icotool packs into an .ico
    g++-mingw-w64-x86-64-posix wine wine64 nsis librsvg2-bin icoutils
)

case "${1:-test}" in
run) PACKAGES=("${RUN_PACKAGES[@]}") ;;
test) PACKAGES=("${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
*)
    echo "usage: $0 [run|test]" >&2
    exit 2
    ;;
esac

is_installed() {
    local status
    status="$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null || true)"
    [[ "$status" == "installed" ]]
}

# The Windows cross-build compiles RtMidi from Debian's source package
# (scripts/fetch-windows-sources.sh), which needs a deb-src entry: one is added with the same
# registry and suites as the deb entries of Debian's own sources file.
debian_sources=/etc/apt/sources.list.d/debian.sources
source_entries=/etc/apt/sources.list.d/quorvane-deb-src.sources
needs_source_entry() {
    [[ "${1:-test}" == test && -f "$debian_sources" && ! -f "$source_entries" ]] &&
        ! apt-get source --print-uris -q rtmidi >/dev/null 2>&1
}

missing=()
for pkg in "${PACKAGES[@]}"; do
    if ! is_installed "$pkg"; then
        missing+=("$pkg")
    fi
done

add_source_entry=false
if needs_source_entry "${1:-test}"; then
    add_source_entry=true
fi

if ((${#missing[@]} == 0)) && [[ "$add_source_entry" == false ]]; then
    echo "install-deps: all ${#PACKAGES[@]} packages present"
    exit 0
fi

if ((EUID == 0)); then
    as_root=()
elif command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
else
    echo "install-deps: missing packages (${missing[*]}) and not root; sudo is not installed" >&2
    exit 1
fi

if [[ "$add_source_entry" == true ]]; then
    echo "install-deps: adding $source_entries for Debian's source packages"
    sed 's/^Types: deb$/Types: deb-src/' "$debian_sources" |
        "${as_root[@]}" tee "$source_entries" >/dev/null
fi
echo "install-deps: installing ${missing[*]:-nothing}"
# jackd2 asks whether to enable realtime scheduling limits: answer no up front.
echo 'jackd2 jackd/tweak_rt_limits boolean false' | "${as_root[@]}" debconf-set-selections
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q --no-install-recommends ${missing[@]+"${missing[@]}"}

still_missing=()
for pkg in ${missing[@]+"${missing[@]}"}; do
    if ! is_installed "$pkg"; then
        still_missing+=("$pkg")
    fi
done
if ((${#still_missing[@]} > 0)); then
    echo "install-deps: still missing after apt-get: ${still_missing[*]}" >&2
    exit 1
fi
echo "install-deps: done"
