#!/bin/sh
# Runs one desktop test binary invocation on a private X server inside its
# own D-Bus session, with the environment WebKitGTK needs on a bare Xvfb
# (no GPU compositing; no sandbox when running as root, where bubblewrap
# cannot start), in a network of its own when the system allows it. A
# failing run leaves a screenshot of the whole screen in
# $KAVEX_SCREENSHOT_DIR. Listing the tests needs no display. With
# KAVEX_DESKTOP_WM=xfwm4 the display runs that window manager, compositor on,
# as players' desktops do; without it there is none. KAVEX_DESKTOP_SCREEN
# sets the screen (WIDTHxHEIGHTxDEPTH, 1280x1024x24 unless given) and
# GDK_SCALE the desktop's scale.
#
# The same settings may come as leading-dash arguments anywhere on the
# command line, which the wrapper takes out before running the test:
# --desktop-wm=NAME, --desktop-screen=WxHxD, --desktop-scale=N. CTest's
# test discovery passes extra arguments intact where it cannot pass more
# than one environment variable.
set -u
count=$#
while [ "$count" -gt 0 ]; do
    arg=$1
    shift
    count=$((count - 1))
    case "$arg" in
    --desktop-wm=*) export KAVEX_DESKTOP_WM="${arg#*=}" ;;
    --desktop-screen=*) export KAVEX_DESKTOP_SCREEN="${arg#*=}" ;;
    --desktop-scale=*) export GDK_SCALE="${arg#*=}" ;;
    *) set -- "$@" "$arg" ;;
    esac
done
for arg in "$@"; do
    case "$arg" in --gtest_list_tests) exec "$@" ;; esac
done
if [ "${KAVEX_DESKTOP_INNER:-}" = 1 ]; then
    case "${KAVEX_DESKTOP_WM:-}" in
    "") "$@" ;;
    xfwm4) "$(dirname "$0")/../../scripts/with-xfwm4.sh" "$@" ;;
    *) echo "run-under-xvfb: unknown window manager ${KAVEX_DESKTOP_WM}" >&2; false ;;
    esac
    rc=$?
    if [ "$rc" -ne 0 ] && [ -n "${KAVEX_SCREENSHOT_DIR:-}" ] && command -v import >/dev/null 2>&1; then
        name=$(printf '%s\n' "$@" | sed -n 's/^--gtest_filter=//p' | tr -c 'A-Za-z0-9_.\n-' '_')
        mkdir -p "$KAVEX_SCREENSHOT_DIR"
        import -window root "$KAVEX_SCREENSHOT_DIR/${name:-desktop}-$$.png" 2>/dev/null
    fi
    exit "$rc"
fi
# A private network where the system allows one: the tests' servers, and the
# program's built-in site address (127.0.0.1:8765), meet nothing else that
# runs on this machine, such as a demo site someone started.
if [ "${KAVEX_DESKTOP_NET:-}" != 1 ] && command -v unshare >/dev/null 2>&1 && command -v ip >/dev/null 2>&1 &&
    unshare -n ip link set lo up 2>/dev/null; then
    export KAVEX_DESKTOP_NET=1
    exec unshare -n sh -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi
export KAVEX_DESKTOP_INNER=1
export WEBKIT_DISABLE_COMPOSITING_MODE=1
export WEBKIT_DISABLE_DMABUF_RENDERER=1
export LIBGL_ALWAYS_SOFTWARE=1
export NO_AT_BRIDGE=1
export GDK_BACKEND=x11
if [ "$(id -u)" = 0 ]; then export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1; fi
exec dbus-run-session -- xvfb-run -a -s "-screen 0 ${KAVEX_DESKTOP_SCREEN:-1280x1024x24} -nolisten tcp" "$0" "$@"
