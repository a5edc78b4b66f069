#!/bin/sh
# with-xfwm4.sh COMMAND [ARGUMENT...]: runs COMMAND on $DISPLAY while xfwm4
# manages that display with its compositor on, as a player's desktop would
# (window frames, stacking, focus, _NET_WORKAREA, _NET_WM_MOVERESIZE). The
# window manager is started first and the command only once it manages the
# screen; it is stopped when the command ends, whose exit status is returned.
set -u
if [ -z "${DISPLAY:-}" ]; then
    echo "with-xfwm4: no DISPLAY" >&2
    exit 2
fi
command -v xfwm4 >/dev/null 2>&1 || { echo "with-xfwm4: xfwm4 is missing; run 'make deps'" >&2; exit 2; }
log=$(mktemp "${TMPDIR:-/tmp}/xfwm4-XXXXXX.log")
# The window manager announces itself with its supporting window on the
# root. A server that has only just started may refuse the first
# connection (seen on busy machines running several private servers at
# once): a window manager that ends before managing the screen is started
# again, up to three times.
ready=0
for attempt in 1 2 3; do
    xfwm4 --compositor=on >"$log" 2>&1 &
    wm=$!
    for _ in $(seq 200); do
        if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then ready=1; break; fi
        kill -0 "$wm" 2>/dev/null || break
        sleep 0.05
    done
    [ "$ready" = 1 ] && break
    kill "$wm" 2>/dev/null
    wait "$wm" 2>/dev/null
    echo "with-xfwm4: xfwm4 did not start (attempt $attempt):" >&2
    cat "$log" >&2
    sleep 0.5
done
if [ "$ready" != 1 ]; then
    rm -f "$log"
    exit 2
fi
"$@"
rc=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
rm -f "$log"
exit "$rc"
