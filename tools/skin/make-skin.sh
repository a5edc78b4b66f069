#!/bin/sh
# Regenerates the default skin: builds kavex-skin, lets it draw every picture
# into resources/, then assembles the 24 frames of the loading animation into
# the animated GIF resources/IDR_LOADING (no extension: resources are looked
# up by their file name).
#
#   tools/skin/make-skin.sh [BUILD_FOLDER]
#
# Needs cmake, ninja, Cairo, Pango and ImageMagick's convert.
set -eu

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-"$root/build-skin"}
frames=$(mktemp -d)
trap 'rm -rf "$frames"' EXIT

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target kavex-skin

"$build/kavex-skin" "$root/resources" "$frames"

# 8 hundredths of a second per frame, as close as GIF gets to the loading
# screen's 83 ms; the frames are opaque, so each one simply replaces the last.
convert -delay 8 -loop 0 -dispose None "$frames"/frame*.png +dither -colors 128 \
    "gif:$root/resources/IDR_LOADING"

echo "skin written to $root/resources"
du -sh "$root/resources"
