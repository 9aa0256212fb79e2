#!/usr/bin/env bash
# The install puts the example settings file in the documentation folder,
# at the path that the program names when there is no savedata.dat.
set -euo pipefail

BUILD=$(dirname "$(realpath "$1")")
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
DEST=$(mktemp -d)
trap 'rm -rf "$DEST"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$DEST" cmake --install "$BUILD" >/dev/null
example=$(find "$DEST" -path '*/share/doc/reggrid/examples/sine/savedata.dat')
[ -n "$example" ] || fail "no example installed: $(find "$DEST" -type f)"
cmp -s "$example" "$SOURCE/examples/sine/savedata.dat" || fail "the installed example differs"
binary=$(find "$DEST" -path '*/bin/reggrid')
grep -qaF "${example#"$DEST"}" "$binary" || fail "the program does not name ${example#"$DEST"}"
grep -qF "share/doc/reggrid/examples/sine/savedata.dat" "$SOURCE/man/reggrid.1" || fail "the manual does not say where"
grep -qF "share/doc/reggrid/examples/sine/savedata.dat" "$SOURCE/README.md" || fail "the README does not say where"
