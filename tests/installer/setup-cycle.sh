#!/usr/bin/env bash
# Installs, checks and uninstalls one setup program under Wine (WINEPREFIX and the rest of Wine's
# environment come from CTest), the way a user's machine would see it:
#   setup-cycle.sh SETUP TREE VERSION SHORTCUTS
# SETUP was made from the install tree TREE; SHORTCUTS lists its Start-menu shortcuts
# ("NAME.lnk|FILE" lines, written with the setup's contents).
# 1. A silent install over an earlier one in another folder: the earlier one is removed.
# 2. The folder holds the tree's files byte for byte and the uninstaller, the tool prints its
#    version, the editor (when there is one) keeps running, the "Apps & features" entry and
#    the shortcuts are there.
# 3. The silent uninstall, as "Apps & features" starts it, leaves only a file the user put into
#    the folder, and removes the entry and the shortcuts.
set -euo pipefail

setup="$1" tree="$2" version="$3" shortcuts="$4"

fail() {
    printf 'FAIL: %s\n' "$*" >&2
    exit 1
}

[[ -f "$setup" ]] || fail "$setup is missing: build the installer target first"

work="$(mktemp -d -t quorvane-installer.XXXXXX)"
earlier="$work/earlier place"
installed="$work/Quorvane Test"
# A failed check leaves no installation behind in Wine's prefix: its uninstaller runs before the
# folder goes.
remove_leftovers() {
    local folder
    for folder in "$earlier" "$installed"; do
        if [[ -f "$folder/uninstall.exe" ]]; then
            # Unquoted, as "/D=" below.
            # shellcheck disable=SC2046
            wine "$folder/uninstall.exe" /S _?=$(winepath -w "$folder") || true
        fi
    done
    rm -rf -- "$work"
}
trap remove_leftovers EXIT
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvane'

# The processes a Windows program starts carry this variable in their environment, so that the
# test can wait for all of them: an uninstaller copies itself to a temporary folder, starts the
# copy and returns at once.
marker="QUORVANE_INSTALLER_TEST=$$-$(date +%s%N)"
marked_processes() {
    grep -lzxF -- "$marker" /proc/[0-9]*/environ 2>/dev/null |
        sed 's|^/proc/\([0-9]*\)/environ$|\1|' || true
}
run_windows() {
    local status=0 i
    env "$marker" wine "$@" || status=$?
    for ((i = 0; i < 1200; i++)); do
        [[ -n "$(marked_processes)" ]] || return "$status"
        sleep 0.1
    done
    fail "what $1 started still runs after 120 s"
}

registry_value() { # KEY NAME: prints "TYPE    DATA", or nothing when there is no such value
    wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
        sed -n "s/^    $2    \(REG_[A-Z_]*    .*\)\$/\1/p"
}

# NSIS takes everything after "/D=" as the folder, unquoted; Wine quotes an argument with spaces,
# so a folder with spaces is handed over in words.
install_into() {
    local folder
    folder="$(winepath -w "$1")"
    # shellcheck disable=SC2086
    run_windows "$setup" /S /D=$folder || fail "the setup ended with status $? for $folder"
}

install_into "$earlier"
[[ -f "$earlier/uninstall.exe" ]] || fail "the first install wrote no uninstaller into $earlier"
install_into "$installed"
[[ ! -e "$earlier" ]] || fail "the earlier installation is still there: $(ls -A "$earlier")"

# Every file of the tree, byte for byte, and the uninstaller.
differences="$(diff -r "$tree" "$installed" || true)"
[[ "$differences" == "Only in $installed: uninstall.exe" ]] ||
    fail "the installed files differ from the tree's:"$'\n'"$differences"

printed="$(wine "$installed/quorvane-cli.exe" --version | tr -d '\r')"
[[ "$printed" == *"$version"* ]] || fail "quorvane-cli.exe --version printed \"$printed\""

installed_windows="$(winepath -w "$installed")"

# The editor has no option that ends it at once: it counts as started when it still runs after
# 10 s (a missing DLL or plugin ends it at once). It runs on a private X server, with Qt's Windows
# platform, in a Wine desktop of its own: the default desktop was opened by Wine's services
# without a display, and a window there can fail.
if [[ -f "$installed/quorvane-editor.exe" ]]; then
    editor="$installed_windows\\quorvane-editor.exe"
    xvfb-run -a env -u QT_QPA_PLATFORM "$marker" \
        wine explorer /desktop=quorvane-editor-test,1024x768 "$editor" &
    session=$!
    sleep 10
    started=no
    for process in $(marked_processes); do
        if [[ "$(tr -d '"\0' <"/proc/$process/cmdline" 2>/dev/null)" == "$editor"* ]]; then
            started=yes
        fi
    done
    # shellcheck disable=SC2046
    kill $(marked_processes) 2>/dev/null || true
    wait "$session" || true
    [[ $started == yes ]] || fail "the editor did not keep running for 10 s"
fi

expected_values=(
    "DisplayName|REG_SZ    Quorvane"
    "DisplayVersion|REG_SZ    $version"
    "Publisher|REG_SZ    Quorvane"
    "InstallLocation|REG_SZ    $installed_windows"
    "UninstallString|REG_SZ    \"$installed_windows\\uninstall.exe\""
    "QuietUninstallString|REG_SZ    \"$installed_windows\\uninstall.exe\" /S"
    "NoModify|REG_DWORD    0x1"
    "NoRepair|REG_DWORD    0x1"
)
if [[ -f "$tree/quorvane-editor.exe" ]]; then
    expected_values+=("DisplayIcon|REG_SZ    $installed_windows\\quorvane-editor.exe")
fi
for expected in "${expected_values[@]}"; do
    name="${expected%%|*}"
    value="$(registry_value "$key" "$name")"
    [[ "$value" == "${expected#*|}" ]] || fail "$key $name is \"$value\", not \"${expected#*|}\""
done

# The shortcuts of all users, where Windows (and Wine) keeps them.
programs_value="$(registry_value 'HKLM\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders' 'Common Programs')"
menu="$(winepath -u "${programs_value#REG_SZ    }")/Quorvane"
expected_links="$(cut -d'|' -f1 "$shortcuts" | sort)"
if [[ -n "$expected_links" ]]; then
    [[ "$(ls -A "$menu" | sort)" == "$expected_links" ]] ||
        fail "the Start-menu folder $menu holds \"$(ls -A "$menu")\", not \"$expected_links\""
    while IFS='|' read -r link file; do
        # A shortcut keeps its target's full path as a plain string (besides UTF-16 parts).
        strings -a "$menu/$link" | grep -qxF "$installed_windows\\$file" ||
            fail "$link does not point at $file"
    done <"$shortcuts"
else
    [[ ! -e "$menu" ]] || fail "a Start-menu folder without shortcuts: $menu"
fi

# The uninstall as "Apps & features" starts it, with a file of the user's own in the folder.
printf 'my own notes\n' >"$installed/notes.txt"
quiet_uninstall="$(registry_value "$key" QuietUninstallString)"
uninstaller="${quiet_uninstall#REG_SZ    \"}"
uninstaller="${uninstaller%%\"*}"
run_windows "$uninstaller" /S || fail "the uninstaller ended with status $?"

[[ "$(ls -A "$installed")" == "notes.txt" ]] ||
    fail "the uninstall left \"$(ls -A "$installed")\" instead of the user's notes.txt alone"
[[ "$(cat "$installed/notes.txt")" == "my own notes" ]] || fail "the user's notes.txt changed"
[[ ! -e "$menu" ]] || fail "the uninstall left the Start-menu folder $menu"
if wine reg query "$key" >/dev/null 2>&1; then
    fail "the uninstall left the registry key $key"
fi
