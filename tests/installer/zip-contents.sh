#!/usr/bin/env bash
# The zip holds the install tree's files byte for byte, all under one folder:
#   zip-contents.sh CMAKE ZIP TREE FOLDER
set -euo pipefail

cmake="$1" zip="$2" tree="$3" folder="$4"
[[ -f "$zip" ]] || {
    printf 'FAIL: %s is missing: build the installer target first\n' "$zip" >&2
    exit 1
}
work="$(mktemp -d -t quorvane-zip.XXXXXX)"
trap 'rm -rf -- "$work"' EXIT
cd "$work"
"$cmake" -E tar xf "$zip"
if [[ "$(ls -A)" != "$folder" ]]; then
    printf 'FAIL: the zip'\''s top level holds "%s", not "%s" alone\n' "$(ls -A)" "$folder" >&2
    exit 1
fi
diff -r "$tree" "$folder"
