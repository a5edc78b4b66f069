#!/usr/bin/env bash
# The Debian packages, end to end, from a built tree:
#
#   tests/package/package-test.sh BUILD_FOLDER PACKAGE_NAME APP_ID MAINTAINER
#
# builds both packages with CPack, checks their fields and contents, unpacks
# them into a temporary root, validates the desktop entry and the AppStream
# file, runs the unpacked program headless to its first shown launcher window
# (asking its script for every desktop file the program writes: shortcut,
# start-menu entry with its Uninstall action, autostart entry) and validates
# what it wrote, asks apt whether every dependency can be met, and runs
# lintian, which must report no errors.
set -euo pipefail

BUILD=$(cd "$1" && pwd)
NAME=$2
APP_ID=$3
MAINTAINER=$4
DEV="$NAME-dev"

work=$(mktemp -d "${TMPDIR:-/tmp}/kavex-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
step() { echo "== $*"; }

step "building the packages"
if ! cpack --config "$BUILD/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    echo "FAIL: cpack did not build the packages" >&2
    exit 1
fi
player="" dev=""
for deb in "$work"/out/*.deb; do
    case "$(dpkg-deb -f "$deb" Package)" in
    "$NAME") player=$deb ;;
    "$DEV") dev=$deb ;;
    esac
done
[ -n "$player" ] && [ -n "$dev" ] || {
    ls -l "$work/out"
    echo "FAIL: expected the packages $NAME and $DEV" >&2
    exit 1
}

step "fields"
for deb in "$player" "$dev"; do
    [ "$(dpkg-deb -f "$deb" Maintainer)" = "$MAINTAINER" ] || fail "$deb: Maintainer is $(dpkg-deb -f "$deb" Maintainer)"
done
depends=$(dpkg-deb -f "$player" Depends)
for library in libc6 libgtk-3-0 libwebkit2gtk-4.1-0 libluajit-5.1-2 libcurl4 libssl3; do
    grep -q "\b$library\b" <<<"$depends" || fail "$NAME does not depend on $library: $depends"
done
grep -q "\blibc6\b" <<<"$(dpkg-deb -f "$dev" Depends)" || fail "$DEV has no computed Depends"

step "contents"
mkdir -p "$work/root"
dpkg -x "$player" "$work/root"
dpkg -x "$dev" "$work/root"
root=$work/root/usr
for file in "games/$NAME" "share/applications/$APP_ID.desktop" "share/metainfo/$APP_ID.metainfo.xml" \
    "share/man/man6/$NAME.6.gz" "share/doc/$NAME/copyright" "share/doc/$NAME/changelog.gz" \
    bin/kavex-tool bin/kavex-demo-server include/kavex/loader.h share/man/man1/kavex-tool.1.gz \
    share/man/man1/kavex-demo-server.1.gz "share/doc/$DEV/examples/DemoLoader.c" "share/doc/$DEV/script-api.md" \
    "share/$DEV/demo/site/login.html"; do
    [ -f "$root/$file" ] || fail "no /usr/$file in the packages"
done
for size in 48 128 256; do
    icon="$root/share/icons/hicolor/${size}x${size}/apps/$APP_ID.png"
    file -b "$icon" | grep -q "PNG image data, $size x $size" || fail "icon $icon: $(file -b "$icon" 2>&1)"
done
file -b "$root/games/$NAME" | grep -q ", stripped" || fail "the program is not stripped"

step "desktop entry and AppStream file"
desktop-file-validate "$root/share/applications/$APP_ID.desktop" || fail "the package's desktop entry"
grep -q "^Exec=/usr/games/$NAME\$" "$root/share/applications/$APP_ID.desktop" || fail "the desktop entry does not start $NAME"
appstreamcli validate --no-net --explain "$root/share/metainfo/$APP_ID.metainfo.xml" >"$work/appstream.log" 2>&1 ||
    { cat "$work/appstream.log"; fail "appstreamcli validate"; }

step "--version and --help of the unpacked programs"
"$root/games/$NAME" --version | grep -q "^$NAME " || fail "$NAME --version"
"$root/bin/kavex-tool" --help >/dev/null || fail "kavex-tool --help"
"$root/bin/kavex-demo-server" --help >/dev/null || fail "kavex-demo-server --help"

step "the unpacked demo server serves the unpacked demo files by default"
"$root/bin/kavex-demo-server" --port 0 >"$work/server.log" 2>&1 &
server=$!
for _ in $(seq 100); do grep -q "listening" "$work/server.log" && break; sleep 0.1; done
kill "$server" 2>/dev/null || true
wait "$server" 2>/dev/null || true
grep -q "site $root/share/$DEV/demo/site" "$work/server.log" ||
    { cat "$work/server.log"; fail "kavex-demo-server did not find the installed demo site"; }

step "the unpacked program runs to its launcher window"
home="$work/home 家"
mkdir -p "$home/Desktop" "$work/run"
# The script's first chunk asks for every entry the program can write. Start-up
# reads it from the folder of the program file: the packaged program's, and
# that of the player's copy it hands over to.
installed_folder="$home/.local/share/kavex/KavexDemo"
mkdir -p "$installed_folder"
for folder in "$root/games" "$installed_folder"; do
    printf '_launcher:installApp()\n_launcher.appAutoStart = true\n' >"$folder/config.lua"
done
shown="$work/shown"
status=0
(
    cd "$work/run"
    env -u DISPLAY HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
        KAVEX_BACKEND=headless KAVEX_REPORT_FIRST_SHOWN="$shown" KAVEX_HEADLESS_EXIT_AFTER_MS=3000 \
        timeout 120 "$root/games/$NAME" >"$work/program.log" 2>&1
) || status=$?
[ "$status" = 0 ] || { tail -20 "$work/program.log"; fail "the program ended with status $status"; }
[ -s "$shown" ] || fail "the launcher window was never shown"
# The default script's application name names the data folder and the copy.
installed="$home/.local/share/kavex/KavexDemo/KavexDemo"
[ -x "$installed" ] && cmp -s "$installed" "$root/games/$NAME" || fail "no installed copy of the program at $installed"
entries=$(find "$home" -name '*.desktop' | sort)
for kind in "$home/Desktop/" "$home/.local/share/applications/" "$home/.config/autostart/"; do
    grep -qF "$kind" <<<"$entries" || fail "the program wrote no desktop file in $kind"
done
while IFS= read -r entry; do
    [ -n "$entry" ] || continue
    desktop-file-validate "$entry" || fail "the program's $entry"
done <<<"$entries"

step "apt can meet every dependency"
if ! apt-get install --simulate --no-install-recommends "$player" "$dev" >"$work/apt.log" 2>&1; then
    cat "$work/apt.log"
    fail "apt-get cannot install the packages"
fi

step "lintian"
lintian --fail-on error --no-tag-display-limit "$player" "$dev" | tee "$work/lintian.log" || fail "lintian reports errors"

if [ "$failures" -ne 0 ]; then
    echo "package test: $failures check(s) failed" >&2
    exit 1
fi
echo "package test: both packages pass"
