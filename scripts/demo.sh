#!/usr/bin/env bash
# make demo: starts the demo operator site on 127.0.0.1:8765 (the address the
# program's built-in settings and its default script use) and the program
# against it, and stops the site when the program ends.
#
# With a display the player walks the road: launcher window, login, server
# list, the demo game in the main window. Without one the script runs itself
# under Xvfb, lets the site sign in as the demo guest and pick the first
# server, saves a screenshot of each stage under <build>/demo/ and exits 0
# only when the demo game rendered (its pixels change from one moment to
# the next).
#
# Settings: DEMO_SECONDS (unattended run length, default 120; the script
# itself gives up a minute later), DEMO_UNATTENDED=1 (the unattended road
# even with a display), DEMO_BACKEND (gtk or headless; by default the desktop
# one when the build has it), DEMO_WM=xfwm4 (without a display: the private
# Xvfb runs that window manager, compositor on). The scripted player finds
# the program's windows by their owning process, with or without a window
# manager framing them.
set -euo pipefail

BUILD=$(cd "${1:-build}" 2>/dev/null && pwd) || { echo "demo: no build folder ${1:-build}; run 'make build' first" >&2; exit 1; }
PORT=8765
SITE="http://127.0.0.1:$PORT"
OUT="$BUILD/demo"
SECONDS_LEFT=${DEMO_SECONDS:-120}
# The IM window's size the demo's settings give.
IM_W=360
IM_H=480

say() { echo "demo: $*"; }

# The unattended road needs an X server: run this script again inside a
# private Xvfb and D-Bus session, with the settings WebKitGTK needs there.
if [ -z "${DISPLAY:-}" ] && [ "${KAVEX_DEMO_INNER:-}" != 1 ]; then
    for tool in xvfb-run dbus-run-session import compare; do
        command -v "$tool" >/dev/null || { say "$tool is missing; run 'make deps'"; exit 1; }
    done
    export KAVEX_DEMO_INNER=1 DEMO_UNATTENDED=1
    export WEBKIT_DISABLE_COMPOSITING_MODE=1 WEBKIT_DISABLE_DMABUF_RENDERER=1 LIBGL_ALWAYS_SOFTWARE=1
    export NO_AT_BRIDGE=1 GDK_BACKEND=x11
    if [ "$(id -u)" = 0 ]; then export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1; fi
    WM=()
    case "${DEMO_WM:-}" in
    "") say "no display: running under Xvfb" ;;
    xfwm4) say "no display: running under Xvfb with xfwm4"; WM=("$(dirname "$0")/with-xfwm4.sh") ;;
    *) say "unknown DEMO_WM ${DEMO_WM}"; exit 1 ;;
    esac
    exec dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" "${WM[@]}" bash "$0" "$BUILD"
fi

for target in kavex kavex-demo-server; do
    if [ ! -x "$BUILD/$target" ]; then
        say "building $target"
        cmake --build "$BUILD" --target "$target" kavex_demo_loader_signed
    fi
done

# The desktop backend when this build has it; otherwise the headless one,
# whose page engine runs no scripts (the site then walks by redirects).
BACKEND=${DEMO_BACKEND:-gtk}
if [ -z "${DEMO_BACKEND:-}" ] && ! grep -q 'kavex::ui::CreateGtkBackend' <(nm -C "$BUILD/kavex" 2>/dev/null); then
    BACKEND=headless
    say "this build has no desktop backend yet; falling back to the headless one"
fi

if curl -s -o /dev/null --max-time 2 "$SITE/"; then
    say "something already answers on $SITE; stop it first"
    exit 1
fi

# A home of its own, so the demo's installed copy, shortcuts, loader folder
# and logs stay under the build folder. mc.cfg switches the trace log on.
# The folder is shared with the build's demo loader: only the demo run's own
# files are removed.
rm -rf "$OUT/home" "$OUT/server.log" "$OUT/kavex.out" "$OUT"/[0-9]-*.png "$OUT/launcher.png"
mkdir -p "$OUT/home/.config" "$OUT/home/.local/share/kavex" "$OUT/home/.cache"
export HOME="$OUT/home" XDG_CONFIG_HOME="$OUT/home/.config" XDG_DATA_HOME="$OUT/home/.local/share"
export XDG_CACHE_HOME="$OUT/home/.cache"
echo "mclog" > "$XDG_DATA_HOME/kavex/mc.cfg"

SERVER_ARGS=(--port "$PORT" --data "$BUILD")
if [ "${DEMO_UNATTENDED:-}" = 1 ]; then
    if [ "$BACKEND" = gtk ]; then SERVER_ARGS+=(--auto-login); else SERVER_ARGS+=(--auto-login=redirect); fi
fi
"$BUILD/kavex-demo-server" "${SERVER_ARGS[@]}" > "$OUT/server.log" 2>&1 &
SERVER_PID=$!
stop_server() {
    if kill -0 "$SERVER_PID" 2>/dev/null; then
        kill "$SERVER_PID" 2>/dev/null || true
        wait "$SERVER_PID" 2>/dev/null || true
    fi
}
trap stop_server EXIT
for _ in $(seq 50); do
    grep -q "listening on" "$OUT/server.log" 2>/dev/null && break
    kill -0 "$SERVER_PID" 2>/dev/null || { cat "$OUT/server.log" >&2; say "the demo site did not start"; exit 1; }
    sleep 0.1
done
say "demo site on $SITE/ (requests logged to $OUT/server.log)"

# The demo site serves the server information (player name, server list, IM
# page; the IM window opens at IM_W x IM_H); the default script asks for it when its settings name the address,
# which a config.lua beside the program file does. The program reads its
# start-up scripts from its own folder, so the demo runs a copy of it in
# the demo folder, beside that config.lua.
printf 'operatorSettings = { infoServerURL = "%s/info?sid={sid}", imWidth = %d, imHeight = %d }\n' \
    "$SITE" "$IM_W" "$IM_H" > "$OUT/config.lua"
cp -f "$BUILD/kavex" "$OUT/kavex"
PROGRAM="$OUT/kavex"
cd "$OUT"

if [ "${DEMO_UNATTENDED:-}" != 1 ]; then
    say "starting the launcher; log in (or use the guest login), pick a server and play"
    KAVEX_BACKEND=$BACKEND "$PROGRAM" || true
    say "the launcher ended; stopping the demo site"
    exit 0
fi

# Unattended: the script plays the player. Each stage is photographed once;
# once the game renders, it closes the main window (back to the server
# list), closes the launcher window, confirms the exit and closes the
# plug-in offer that comes at the end. DEMO_SECONDS bounds the whole run:
# past it the program is told to end as if the player had left.
KAVEX_BACKEND=$BACKEND KAVEX_HEADLESS_EXIT_AFTER_MS=$((SECONDS_LEFT * 1000)) KAVEX_SCREENSHOT_DIR="$OUT" \
    "$PROGRAM" > "$OUT/kavex.out" 2>&1 &
KAVEX_PID=$!

STAGE="start"
RENDERED=0
CLOSED=0
SHOTS=()
seen() { grep -q "$1" "$OUT/server.log"; }
shot() {
    if [ "$BACKEND" = gtk ] && import -window root "$OUT/$1" 2>/dev/null; then SHOTS+=("$OUT/$1"); fi
}
# A window's place on the screen: "x y w h".
geometry_of() {
    xwininfo -id "$1" 2>/dev/null |
        awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'
}
# The program's shown top-level windows, one "id x y w h" a line. They are
# found by the process that owns them (_NET_WM_PID), not among the root
# window's children: under a window manager those are its frames.
program_windows() {
    local id geometry
    for id in $(xdotool search --onlyvisible --pid "$KAVEX_PID" 2>/dev/null); do
        xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' || continue
        geometry=$(geometry_of "$id")
        [ -n "${geometry// /}" ] && echo "$id $geometry"
    done
    return 0
}
# The program's shown top-level window of the given size ("WxH"), as
# "id x y w h"; empty when none is shown.
shown_window() {
    program_windows | awk -v size="$SIZE" '$4 "x" $5 == size {print; exit}'
}
# The program's largest shown window, as "id x y w h".
largest_window() {
    program_windows | awk '$4 * $5 > best {best = $4 * $5; line = $0} END {if (line != "") print line}'
}
# Clicks at a point given relative to a window found by shown_window.
click_in() { # id-x-y-w-h dx dy
    local x=$2 y=$3
    xdotool mousemove $((x + $6)) $((y + $7)) sleep 0.3 click 1
}
# Whether a place of the title band in a screenshot ("WxH+X+Y") shows
# something: more than 30 of its pixels differ from an empty stretch of the
# band of the same size at screen x `empty`.
band_differs() { # file place empty
    local size=${2%%+*} y=${2##*+} changed
    convert "$1" -crop "$2" +repage "$OUT/.band-a.png" 2>/dev/null || return 1
    convert "$1" -crop "$size+$3+$y" +repage "$OUT/.band-b.png" 2>/dev/null || return 1
    changed=$(compare -metric AE -fuzz 15% "$OUT/.band-a.png" "$OUT/.band-b.png" null: 2>&1 || true)
    rm -f "$OUT/.band-a.png" "$OUT/.band-b.png"
    [ "${changed%% *}" -gt 30 ] 2>/dev/null
}
INFO_SHOWN=0
SERVER_LIST_SHOWN=0
LIST_ASKED=0
IM_SHOWN=0
REFRESHED=0
SERVERS_BACK=0
ASKED_AT=0
GAME_PAGES=0
# How many colours a picture holds (a page drawn, not an empty window).
colours_in() { # file place
    convert "$1" -crop "$2" +repage -format %k info: 2>/dev/null || echo 0
}
# Where the title band's right-hand items are: the IM item ("S1 青龙") and
# refresh ("刷新"), counted from the main window's right edge.
IM_ITEM_FROM_RIGHT=145
REFRESH_ITEM_FROM_RIGHT=225
# Advances STAGE by what the site has been asked for and what is on screen.
advance() {
    case "$STAGE" in
    start) if seen "GET /login.html"; then STAGE="login page"; sleep 0.8; shot 1-login.png; fi ;;
    "login page") if seen "GET /servers.html"; then STAGE="server list"; sleep 1; shot 2-servers.png; fi ;;
    "server list") if seen "GET /game.html"; then STAGE="game page"; sleep 1.5; shot 3-game-page.png; fi ;;
    "game page") if seen "GET /files/kavex3d.lod" || seen "pf=2"; then STAGE="loader"; fi ;;
    loader) if seen "GET /dev/bl"; then STAGE="loader started"; fi ;;
    "loader started")
        # The game renders when its window's pixels move.
        [ "$BACKEND" = gtk ] || return 0
        import -window root "$OUT/.frame-a.png" 2>/dev/null || return 0
        sleep 1
        import -window root "$OUT/.frame-b.png" 2>/dev/null || return 0
        changed=$(compare -metric AE "$OUT/.frame-a.png" "$OUT/.frame-b.png" null: 2>&1 || true)
        if [ "${changed%% *}" != 0 ] && [ -n "$changed" ]; then
            mv "$OUT/.frame-b.png" "$OUT/4-game.png"
            SHOTS+=("$OUT/4-game.png")
            STAGE="game rendered"
            RENDERED=1
        fi
        rm -f "$OUT/.frame-a.png" "$OUT/.frame-b.png"
        ;;
    "game rendered")
        # The server information fills the title band: the player's name and
        # the server drop-down stand right of the greeting. The game's
        # picture is taken again once the site answered, and the band is
        # looked at: each place must differ from an empty stretch of the band.
        seen "GET /info" || return 0
        local main
        main=$(largest_window)
        [ -n "$main" ] || return 0
        set -- $main
        sleep 1
        shot 4-game.png
        INFO_SHOWN=1
        local place
        for place in "70x22+$(($2 + 275))+$(($3 + 20))" "70x22+$(($2 + 335))+$(($3 + 20))"; do
            band_differs "$OUT/4-game.png" "$place" $(($2 + 600)) || INFO_SHOWN=0
        done
        # The player opens the server drop-down: the server list window
        # comes up under it.
        xdotool mousemove $(($2 + 370)) $(($3 + 31)) sleep 0.3 click 1
        LIST_ASKED=$SECONDS
        STAGE="server list asked"
        ;;
    "server list asked")
        local list
        list=$(SIZE=260x150 shown_window)
        if [ -n "$list" ]; then
            sleep 0.5
            shot 4b-server-list.png
            SERVER_LIST_SHOWN=1
            # Its close button, in the top right corner.
            click_in $list 247 12
        elif [ $((SECONDS - LIST_ASKED)) -lt 10 ]; then
            return 0
        fi
        STAGE="server list closed"
        ;;
    "server list closed")
        # The list is gone (or never came); the player opens the IM page
        # from its item on the right of the title band.
        [ -z "$(SIZE=260x150 shown_window)" ] || return 0
        local main
        main=$(largest_window)
        [ -n "$main" ] || return 0
        set -- $main
        xdotool mousemove $(($2 + $4 - IM_ITEM_FROM_RIGHT)) $(($3 + 33)) sleep 0.3 click 1
        ASKED_AT=$SECONDS
        STAGE="im asked"
        ;;
    "im asked")
        # The IM window comes up under its item with the IM page in it; the
        # item hides it again.
        local im main
        im=$(SIZE=${IM_W}x${IM_H} shown_window)
        if [ -n "$im" ]; then
            sleep 1.5
            shot 4c-im-page.png
            set -- $im
            [ "$(colours_in "$OUT/4c-im-page.png" "$(($4 - 20))x$(($5 - 60))+$(($2 + 10))+$(($3 + 50))")" -gt 20 ] &&
                IM_SHOWN=1
            main=$(largest_window)
            set -- $main
            xdotool mousemove $(($2 + $4 - IM_ITEM_FROM_RIGHT)) $(($3 + 33)) sleep 0.3 click 1
        elif [ $((SECONDS - ASKED_AT)) -lt 10 ]; then
            return 0
        fi
        STAGE="im closed"
        ASKED_AT=$SECONDS
        ;;
    "im closed")
        # The player refreshes the game page (the title band's refresh item):
        # the site is asked for the game page again.
        if [ -n "$(SIZE=${IM_W}x${IM_H} shown_window)" ] && [ $((SECONDS - ASKED_AT)) -lt 10 ]; then return 0; fi
        local main
        main=$(largest_window)
        [ -n "$main" ] || return 0
        set -- $main
        GAME_PAGES=$(grep -c "GET /game.html" "$OUT/server.log" || true)
        xdotool mousemove $(($2 + $4 - REFRESH_ITEM_FROM_RIGHT)) $(($3 + 33)) sleep 0.3 click 1
        ASKED_AT=$SECONDS
        STAGE="refresh asked"
        ;;
    "refresh asked")
        if [ "$(grep -c "GET /game.html" "$OUT/server.log" || true)" -gt "$GAME_PAGES" ]; then
            REFRESHED=1
            sleep 2
        elif [ $((SECONDS - ASKED_AT)) -lt 15 ]; then
            return 0
        fi
        STAGE="close game"
        ;;
    "close game")
        # The player closes the game. The main window's close button sits in
        # the top right corner of its title band.
        local main
        main=$(largest_window)
        [ -n "$main" ] || return 0
        set -- $main
        xdotool mousemove $(($2 + $4 - 22)) $(($3 + 15)) sleep 0.3 click 1
        STAGE="main window closed"
        ;;
    "main window closed")
        # The game's exit page is the server list, back in the launcher window.
        local launcher
        launcher=$(SIZE=1200x780 shown_window)
        if [ -n "$launcher" ]; then
            sleep 1.5
            shot 5-back-to-servers.png
            # The server list is back in its place in the launcher (not as a
            # window of its own over it), laid out for that place as before
            # the game: its picture matches the one taken on the way in,
            # apart from the line announcing the automatic entry.
            local page
            set -- $launcher
            page=$(program_windows | awk -v x=$(($2 + 446)) -v y=$(($3 + 284)) '$2 == x && $3 == y && $4 == 680 && $5 == 370 {print; exit}')
            if [ -n "$page" ] && ! program_windows | awk '$4 * $5 > 1200 * 780 {found = 1} END {exit !found}'; then
                local differing
                convert "$OUT/2-servers.png" -crop "680x370+$(($2 + 446))+$(($3 + 284))" +repage "$OUT/.list-a.png"
                convert "$OUT/5-back-to-servers.png" -crop "680x370+$(($2 + 446))+$(($3 + 284))" +repage \
                    "$OUT/.list-b.png"
                differing=$(compare -metric AE -fuzz 15% "$OUT/.list-a.png" "$OUT/.list-b.png" null: 2>&1 || true)
                rm -f "$OUT/.list-a.png" "$OUT/.list-b.png"
                [ "${differing%% *}" -lt 25000 ] 2>/dev/null && SERVERS_BACK=1
                say "server list back in the launcher; $differing of its pixels differ from 2-servers.png"
            fi
            click_in $launcher 1166 158
            STAGE="launcher closed"
        fi
        ;;
    "launcher closed")
        # The exit question: a message box with No and Yes.
        local question="" line
        while read -r line; do
            set -- $line
            case "$4x$5" in 1200x780|554x275|349x164) continue ;; esac
            [ "$4" -lt 1200 ] || continue
            xdotool getwindowname "$1" 2>/dev/null | grep -q '^Kavex' || continue
            question="$2 $3 $4 $5"
            break
        done < <(program_windows)
        if [ -n "$question" ]; then
            set -- $question
            shot 6-exit-question.png
            xdotool mousemove $(($1 + $3 * 3 / 4)) $(($2 + $4 - 12)) sleep 0.3 click 1
            STAGE="exit confirmed"
        fi
        ;;
    "exit confirmed")
        # Leaving, the program offers the plug-in it fetched; the player declines.
        local offer
        offer=$(SIZE=554x275 shown_window)
        if [ -n "$offer" ]; then
            sleep 0.5
            shot 7-plugin-offer.png
            click_in $offer 527 48
            STAGE="closed"
            CLOSED=1
        fi
        ;;
    esac
}
# The script's own bound: the program ends itself after DEMO_SECONDS; a
# program that did not is ended here a minute later, and the road failed.
DEADLINE=$((SECONDS + SECONDS_LEFT + 60))
OVERRAN=0
while kill -0 "$KAVEX_PID" 2>/dev/null; do
    if [ "$SECONDS" -ge "$DEADLINE" ]; then
        OVERRAN=1
        say "the program was still running $((SECONDS_LEFT + 60)) s after its start; ending it"
        kill "$KAVEX_PID" 2>/dev/null || true
        for _ in $(seq 50); do kill -0 "$KAVEX_PID" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$KAVEX_PID" 2>/dev/null || true
        break
    fi
    advance
    sleep 0.3
done
set +e
wait "$KAVEX_PID"
KAVEX_STATUS=$?
set -e
[ "$OVERRAN" = 0 ] || KAVEX_STATUS=124
stop_server
[ -f "$OUT/launcher.png" ] && SHOTS+=("$OUT/launcher.png")

say "the launcher exited with status $KAVEX_STATUS; the demo site is stopped"
say "reports the site received:"
grep '^report ' "$OUT/server.log" | sed 's/^/  /' || true
if [ ${#SHOTS[@]} -gt 0 ]; then
    say "screenshots:"
    printf '  %s\n' "${SHOTS[@]}"
fi
TRACE=$(ls "$XDG_DATA_HOME"/kavex/*Trace*.log 2>/dev/null | head -1 || true)
REPORTED=0
if grep -q '^report /s?g=' "$OUT/server.log" && grep -q '^report .*pf=[0-2]' "$OUT/server.log"; then REPORTED=1; fi
# The player's name and the server drop-down must show in the game's picture.
INFO_OK=1
if [ "$BACKEND" = gtk ] && [ "$INFO_SHOWN" != 1 ]; then INFO_OK=0; fi
# So must the server list the drop-down opens.
if [ "$BACKEND" = gtk ] && [ "$SERVER_LIST_SHOWN" != 1 ]; then INFO_OK=0; fi
# The IM page shows in its window; after a refresh, closing the game brings
# the server list back in the launcher as it was.
ROAD_OK=1
if [ "$BACKEND" = gtk ] && { [ "$IM_SHOWN" != 1 ] || [ "$REFRESHED" != 1 ] || [ "$SERVERS_BACK" != 1 ]; }; then ROAD_OK=0; fi
if [ "$RENDERED" = 1 ] && [ "$CLOSED" = 1 ] && [ "$REPORTED" = 1 ] && [ "$INFO_OK" = 1 ] && [ "$ROAD_OK" = 1 ] &&
    [ "$KAVEX_STATUS" = 0 ]; then
    say "the demo game rendered, the statistics arrived and the program closed when asked; everything worked"
    exit 0
fi
[ "$REPORTED" = 1 ] || say "the site did not receive both the start report and a loader progress report"
[ "$ROAD_OK" = 1 ] || say "IM page shown: $IM_SHOWN (4c-im-page.png); game page refreshed: $REFRESHED; server list back in the launcher as before the game: $SERVERS_BACK (5-back-to-servers.png)"
[ "$INFO_OK" = 1 ] || say "the game's picture (4-game.png) shows no player name or server drop-down in the title band, or the drop-down opened no server list (4b-server-list.png)"
say "reached stage: $STAGE (the road ends with: closed)"
if [ "$BACKEND" = headless ]; then
    say "the headless backend draws no game pixels, so the rendering cannot be seen from outside"
fi
if [ -n "$TRACE" ]; then
    say "last lines of the program's trace log ($TRACE):"
    iconv -f UTF-16LE -t UTF-8 "$TRACE" 2>/dev/null | tr -d '\r' | tail -n 15 | sed 's/^/  /'
fi
exit 1
