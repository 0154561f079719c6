#!/usr/bin/env bash
# Renders the picture of a run (trajid --svg) to PNG with headless Chromium (Debian's
# chromium package), at the picture's own size, so that it can be looked at without a
# browser. Not part of the tests.
# Usage: tools/render_svg.sh PICTURE.svg [OUT.png]   (default: PICTURE.png)
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 PICTURE.svg [OUT.png]" >&2; exit 2; }
svg=$(realpath "$1")
png=${2:-${1%.svg}.png}
png=$(realpath -m "$png")
command -v chromium >/dev/null || { echo "$0: chromium is not installed (apt-get install chromium)" >&2; exit 1; }
# the size from the root element's width and height attributes
size=$(head -c 2000 "$svg" | grep -o '<svg[^>]*>' | head -1)
width=$(sed -n 's/.* width="\([0-9.]*\)".*/\1/p' <<<"$size")
height=$(sed -n 's/.* height="\([0-9.]*\)".*/\1/p' <<<"$size")
width=${width%.*}
height=${height%.*}
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --user-data-dir="$profile" \
  --window-size="$((width + 1)),$((height + 1))" --screenshot="$png" "file://$svg" >/dev/null 2>&1
echo "$png"
