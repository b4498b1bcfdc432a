#!/usr/bin/env bash
# Builds a setup program from a small install tree of its own, as the installer target does, and
# runs setup-cycle.sh on it: the build's own tree has no editor, manuals or subfolders yet, so the
# editor's start, the shortcuts, nested and empty folders and a name with "$" (NSIS's variable
# sign) are checked here. STAND_IN_EDITOR is a Windows program that keeps running until ended.
#   fixture-setup.sh CMAKE MAKENSIS CONTENTS_SCRIPT NSI VERSION CLI_EXE STAND_IN_EDITOR
set -euo pipefail

cmake="$1" makensis="$2" contents_script="$3" nsi="$4" version="$5" cli="$6"
stand_in_editor="$7"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

work="$(mktemp -d -t quorvane-installer-fixture.XXXXXX)"
trap 'rm -rf -- "$work"' EXIT
tree="$work/tree"
mkdir -p "$tree/platforms" "$tree/styles" "$tree/licenses" "$tree/imageformats"
cp "$cli" "$tree/quorvane-cli.exe"
cp "$stand_in_editor" "$tree/quorvane-editor.exe"
for manual in User Install CVInstall; do
    printf '%%PDF-1.4\n%% %s\n' "$manual" >"$tree/HalvornQuorvane_$manual.pdf"
done
printf 'platform plugin\n' >"$tree/platforms/qwindows.dll"
printf 'style plugin\n' >"$tree/styles/qwindowsvistastyle.dll"
printf 'licence\n' >"$tree/licenses/read me \$INSTDIR.txt"

"$cmake" -DTREE="$tree" -DOUTPUT_DIR="$work" -P "$contents_script"
expected_shortcuts='CV-DAC Installation.lnk|HalvornQuorvane_CVInstall.pdf
Installation Manual.lnk|HalvornQuorvane_Install.pdf
Quorvane Editor.lnk|quorvane-editor.exe
User Manual.lnk|HalvornQuorvane_User.pdf'
if [[ "$(sort "$work/shortcuts.txt")" != "$expected_shortcuts" ]]; then
    printf 'FAIL: the shortcuts are\n%s\n' "$(cat "$work/shortcuts.txt")" >&2
    exit 1
fi
"$makensis" -V2 -DVERSION="$version" -DINSTALL_TREE="$tree" -DCONTENTS="$work/contents.nsh" \
    -DOUTFILE="$work/quorvane-setup-fixture.exe" "$nsi"

bash "$here/setup-cycle.sh" "$work/quorvane-setup-fixture.exe" "$tree" "$version" \
    "$work/shortcuts.txt"
