#!/usr/bin/env bash
# Builds the Debian package in a release build of its own (build/package, no tests, or the
# folder QUORVANE_PACKAGE_BUILD names), has lintian check it, unpacks it into a scratch folder
# and checks what it installs: the layout, the manual pages, the computed dependencies, the
# programs' --help, and one exchange between the installed quorvane-cli and the installed
# quorvane-board-sim on a private JACK server. Everything it starts is stopped again.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUORVANE_PACKAGE_BUILD:-$repo/build/package}"

log() { printf 'check-package: %s\n' "$*" >&2; }
fail() {
    log "FAILED: $*"
    exit 1
}

scratch=""
jack_pid=""
sim_pid=""
cleanup() {
    local pid
    for pid in "$sim_pid" "$jack_pid"; do
        if [[ -n "$pid" ]]; then
            kill -TERM "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
        fi
    done
    if [[ -n "$scratch" ]]; then
        rm -rf -- "$scratch"
    fi
}
trap cleanup EXIT

log "release build in $build"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVANE_WERROR=ON \
    -DQUORVANE_BUILD_TESTS=OFF >/dev/null
cmake --build "$build"
rm -f "$build"/quorvane_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/quorvane_*.deb)
[[ -f "${debs[0]}" ]] || fail "cpack made no package"
deb="${debs[0]}"
log "package $(basename "$deb")"

# Debian's own checker: any error or warning fails. --allow-root keeps its notice about running
# as root, which is no finding about the package, out of the output.
command -v lintian >/dev/null 2>&1 || fail "lintian is not installed (scripts/install-deps.sh)"
lintian_status=0
findings="$(lintian --allow-root --fail-on error,warning "$deb" 2>&1)" || lintian_status=$?
if [[ -n "$findings" ]]; then
    printf '%s\n' "$findings" >&2
fi
((lintian_status == 0)) || fail "lintian found errors or warnings (exit status $lintian_status)"
log "lintian: no errors or warnings"

depends="$(dpkg-deb -f "$deb" Depends)"
log "Depends: $depends"
for library in librtmidi libjack libqt6widgets6 qt6-qpa-plugins; do
    [[ "$depends" == *"$library"* ]] || fail "the dependencies lack $library"
done

scratch="$(mktemp -d -t quorvane-package.XXXXXX)"
root="$scratch/root"
dpkg-deb -x "$deb" "$root"
for file in usr/bin/quorvane-cli usr/bin/quorvane-board-sim usr/bin/quorvane-editor \
    usr/lib/quorvane/quorvane-editor usr/lib/quorvane/HalvornQuorvane_User.pdf \
    usr/lib/quorvane/HalvornQuorvane_Install.pdf usr/lib/quorvane/HalvornQuorvane_CVInstall.pdf \
    usr/share/applications/quorvane-editor.desktop \
    usr/share/icons/hicolor/scalable/apps/quorvane-editor.svg \
    usr/share/doc/quorvane/copyright usr/share/doc/quorvane/changelog.Debian.gz \
    usr/share/man/man1/quorvane-editor.1.gz usr/share/man/man1/quorvane-cli.1.gz \
    usr/share/man/man1/quorvane-board-sim.1.gz; do
    [[ -e "$root/$file" ]] || fail "the package lacks /$file"
done
stray="$(find "$root/usr/bin" -mindepth 1 ! -name 'quorvane-*')"
[[ -z "$stray" ]] || fail "/usr/bin holds more than programs: ${stray//$root/}"
[[ "$(readlink -f "$root/usr/bin/quorvane-editor")" == "$root/usr/lib/quorvane/quorvane-editor" ]] ||
    fail "/usr/bin/quorvane-editor does not lead to the editor beside its manuals"
if command -v desktop-file-validate >/dev/null 2>&1; then
    desktop-file-validate "$root/usr/share/applications/quorvane-editor.desktop"
fi
if ldd "$root/usr/lib/quorvane/quorvane-editor" | grep -q 'not found'; then
    fail "the editor needs libraries that are not installed"
fi

cli="$root/usr/bin/quorvane-cli"
sim="$root/usr/bin/quorvane-board-sim"
"$cli" --help | grep -q '^Exit status:' || fail "quorvane-cli --help"
"$cli" settings put --help >/dev/null || fail "quorvane-cli settings put --help"
"$sim" --help >/dev/null || fail "quorvane-board-sim --help"

# A JACK server of this check's own, and the installed simulator on it. Synchronous (-S): its
# dummy driver has no deadline to keep, so a cycle waits for a late client instead of losing
# what that client carries.
export JACK_DEFAULT_SERVER="quorvane-package-$$"
jackd -R -S -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$scratch/jackd.log" 2>&1 &
jack_pid=$!
for ((i = 0; i < 300; i++)); do
    jack_lsp >/dev/null 2>&1 && break
    sleep 0.01
done
jack_lsp >/dev/null 2>&1 || fail "the JACK server did not start: $(cat "$scratch/jackd.log")"
"$sim" >"$scratch/sim.log" 2>&1 &
sim_pid=$!
for ((i = 0; i < 500; i++)); do
    grep -qs '^ready ' "$scratch/sim.log" && break
    sleep 0.01
done
grep -q '^ready api=jack ' "$scratch/sim.log" || fail "the simulator did not get ready: $(cat "$scratch/sim.log")"

identity="$("$cli" identify)" || fail "quorvane-cli identify (exit status $?)"
[[ "$identity" == *"Identity: [QUORVANE FW 1.41]"* ]] || fail "unexpected identity: $identity"
log "installed quorvane-cli reached the installed simulator: ${identity%%$'\n'*}"
log "passed"
