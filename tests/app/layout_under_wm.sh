#!/usr/bin/env bash
# The window layout under a real window manager: starts Xvfb and openbox at
# each screen size, runs the real program in each mode, switches the mode with
# Ctrl+Q both ways, and checks the outer frames of the main window and the
# text window against the work area and the designed layout. Screenshots of
# each step go to SHOTS.
#
# usage: layout_under_wm.sh PAGORA SHOTS [WIDTHxHEIGHT[:TOP,BOTTOM | :nowm]...]
# TOP and BOTTOM reserve screen edges as a desktop panel does (openbox's
# margins), so the work area is smaller than the screen; nowm runs the
# program on a bare X server.
set -uo pipefail
pagora=$1
shots=$2
shift 2
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1920x1080 1366x768 1366x768:0,40 1920x1080:32,0 1920x1080:nowm 1366x768:nowm)

for tool in Xvfb openbox xdotool xwininfo xprop import; do
  if ! command -v "$tool" >/dev/null; then
    echo "FAIL: $tool is not installed (scripts/install-test-deps installs it)"
    exit 1
  fi
done

mkdir -p "$shots"
work=$(mktemp -d)
failures=0
xvfb_pid=
wm_pid=
app_pid=
lost_server=

cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  app_pid= wm_pid= xvfb_pid=
}
trap 'cleanup; rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Waits up to $2 tenths of a second for the command in $1 to succeed.
wait_for() {
  local i
  for ((i = 0; i < $2; i++)); do
    eval "$1" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

start_display() {
  local size=$1 n tries
  # A free display; another test may take the same number at the same
  # moment, so a server that does not come up is retried on the next one.
  n=$((90 + $$ % 300))
  for ((tries = 0; tries < 20; tries++, n++)); do
    [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] && continue
    export DISPLAY=:$n
    Xvfb "$DISPLAY" -screen 0 "${size}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    wait_for "kill -0 $xvfb_pid && xdpyinfo -display $DISPLAY" 100 && break
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=
  done
  [ -n "$xvfb_pid" ] || { fail "Xvfb $size did not start"; return 1; }
  if [ "${2:-}" = nowm ]; then
    wm_pid=
    return 0  # no window manager: the program's own geometry is the frame
  fi
  local rc=$work/rc.xml top=${2:-0} bottom=${3:-0} base=/etc/xdg/openbox/rc.xml
  [ -r "$base" ] || { fail "no openbox configuration at $base"; return 1; }
  sed -e "/<margins>/,/<\/margins>/{s|<top>[0-9]*</top>|<top>$top</top>|;s|<bottom>[0-9]*</bottom>|<bottom>$bottom</bottom>|}" \
    "$base" >"$rc"
  HOME=$work/home openbox --sm-disable --config-file "$rc" >"$work/openbox.log" 2>&1 &
  wm_pid=$!
  # The window manager is running once it has announced itself on the root.
  wait_for "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'" 300 ||
    { fail "openbox did not start"; return 1; }
  wait_for "xprop -root _NET_WORKAREA | grep -q '='" 50 || { fail "no work area"; return 1; }
}

# "x y width height" of the work area of the first desktop.
work_area() {
  if xprop -root _NET_WORKAREA | grep -q '='; then
    xprop -root _NET_WORKAREA | sed 's/.*= //; s/,//g' | awk '{print $1, $2, $3, $4}'
  else
    xdpyinfo | awk '/dimensions:/ {split($2, d, "x"); print 0, 0, d[1], d[2]}'
  fi
}

# "x y width height" of the outer frame of window $1: its client area from
# xwininfo grown by the frame extents the window manager announces.
frame_of() {
  local id=$1 info x y w h l r t b
  info=$(xwininfo -id "$id")
  x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
  y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
  w=$(awk '/^ *Width:/ {print $2}' <<<"$info")
  h=$(awk '/^ *Height:/ {print $2}' <<<"$info")
  read -r l r t b < <(xprop -id "$id" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | sed 's/,//g')
  l=${l:-0} r=${r:-0} t=${t:-0} b=${b:-0}
  echo $((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))
}

viewable() { xwininfo -id "$1" | grep -q 'IsViewable'; }

# The main window's title gains the name of a maximised page window.
window_named() { xdotool search --name "$1" 2>/dev/null | head -n1; }

# Checks the windows against the designed layout for screen $1 x $2 in mode $3.
check_layout() {
  local sw=$1 sh=$2 mode=$3 label=$4 main text
  read -r ax ay aw ah < <(work_area)
  main=$(window_named "Pagora Demo Image Window")
  text=$(window_named "Pagora Text Window")
  [ -n "$main" ] || { fail "$label: no main window"; return; }
  read -r mx my mw mh < <(frame_of "$main")
  echo "$label: work area $ax,$ay ${aw}x$ah; main frame $mx,$my ${mw}x$mh"
  # Inside the work area: the menu bar and every edge can be reached.
  if ((mx < ax || my < ay || mx + mw > ax + aw || my + mh > ay + ah)); then
    fail "$label: main window $mx,$my ${mw}x$mh leaves the work area"
  fi
  local ex ey ew eh
  if [ "$mode" = accessible ]; then
    ex=$ax ey=$ay ew=$aw eh=$ah
  elif ((sw < 1400)); then
    ex=$ax ey=$ay ew=$((sw / 2)) eh=$ah
  else
    ex=100 ey=$((sh / 8)) ew=$((sw * 45 / 100)) eh=$((sh * 3 / 4))
  fi
  [ "$mx $my $mw $mh" = "$ex $ey $ew $eh" ] ||
    fail "$label: main frame $mx,$my ${mw}x$mh, designed $ex,$ey ${ew}x$eh"
  if [ "$mode" = accessible ]; then
    if [ -n "$text" ] && viewable "$text"; then fail "$label: the text window is shown"; fi
    return
  fi
  [ -n "$text" ] && viewable "$text" || { fail "$label: the text window is not shown"; return; }
  read -r tx ty tw th < <(frame_of "$text")
  echo "$label: text frame $tx,$ty ${tw}x$th"
  if ((tx < ax || ty < ay || tx + tw > ax + aw || ty + th > ay + ah)); then
    fail "$label: text window $tx,$ty ${tw}x$th leaves the work area"
  fi
  # Directly right of the main window, the same size, not over it.
  [ "$tx $ty $tw $th" = "$((mx + mw)) $my $mw $mh" ] ||
    fail "$label: text frame $tx,$ty ${tw}x$th is not beside the main window ($((mx + mw)),$my ${mw}x$mh)"
}

shot() { import -window root "$shots/$1.png" 2>/dev/null || fail "screenshot $1"; }

other_mode() { [ "$1" = graphical ] && echo accessible || echo graphical; }

# Ends a screen's run, noting whether its X server was still there.
end_screen() {
  lost_server=
  if [ -n "$xvfb_pid" ] && ! kill -0 "$xvfb_pid" 2>/dev/null; then lost_server=1; fi
  cleanup
}

# One screen: the program in each mode, then Ctrl+Q both ways.
run_screen() {
  local screen_case=$1
  size=${screen_case%%:*}
  margins=
  [ "$screen_case" != "$size" ] && margins=${screen_case#*:}
  sw=${size%x*} sh=${size#*x}
  if [ "$margins" = nowm ]; then
    start_display "$size" nowm || { cleanup; lost_server=1; return; }
    size="$size-nowm"
  else
    start_display "$size" "${margins%,*}" "${margins#*,}" || { cleanup; lost_server=1; return; }
    [ -n "$margins" ] && size="$size-panel${margins/,/-}"
  fi
  for mode in graphical accessible; do
    config=$work/config-$size-$mode
    mkdir -p "$config/pagora" "$work/home"
    printf '[Pagora]\nTextWindow=%s\n' "$([ $mode = graphical ] && echo 1 || echo 0)" >"$config/pagora/pagora.ini"
    HOME=$work/home XDG_CONFIG_HOME=$config XDG_CACHE_HOME=$work/cache QT_QPA_PLATFORM=xcb \
      "$pagora" >"$work/pagora.log" 2>&1 &
    app_pid=$!
    wait_for "[ -n \"\$(window_named 'Pagora Demo Image Window')\" ]" 150 ||
      { fail "$size $mode: the program showed no window"; cat "$work/pagora.log"; end_screen; return; }
    sleep 2.5  # past the program's settling and the window manager's placement
    check_layout "$sw" "$sh" "$mode" "$size $mode start"
    shot "layout-$size-$mode-start"
    main=$(window_named "Pagora Demo Image Window")
    if [ "$mode" = graphical ]; then
      # The user drags the text window: the main window follows to its left
      # and the pair comes to rest there (no drift, no ping-pong).
      text=$(window_named "Pagora Text Window")
      xdotool windowmove "$text" $((sw / 2)) $((sh / 10))
      sleep 1.5
      read -r mx my mw mh < <(frame_of "$main")
      read -r tx ty tw th < <(frame_of "$text")
      [ "$((mx + mw)) $my" = "$tx $ty" ] ||
        fail "$size after a move of the text window: main $mx,$my ${mw}x$mh, text $tx,$ty"
      sleep 1
      [ "$(frame_of "$main") $(frame_of "$text")" = "$mx $my $mw $mh $tx $ty $tw $th" ] ||
        fail "$size: the windows still move after the text window was moved"
      echo "$size moved: main $mx,$my text $tx,$ty"
      shot "layout-$size-$mode-text-moved"
    fi
    now=$mode
    for step in 1 2; do
      xdotool windowactivate --sync "$main" >/dev/null 2>&1
      xdotool key --clearmodifiers ctrl+q
      now=$(other_mode "$now")
      # The switch has happened once the text window's visibility follows
      # the mode (a slow build takes a while), then the layout settles.
      if [ "$now" = graphical ]; then
        wait_for "viewable \$(window_named 'Pagora Text Window')" 150
      else
        wait_for "! viewable \$(window_named 'Pagora Text Window')" 150
      fi
      sleep 2.5
      check_layout "$sw" "$sh" "$now" "$size $mode, Ctrl+Q $step to $now"
      shot "layout-$size-$mode-ctrlq$step-$now"
    done
    kill "$app_pid" 2>/dev/null
    wait "$app_pid" 2>/dev/null
    app_pid=
  done
  end_screen
}

for screen_case in "${sizes[@]}"; do
  before=$failures
  run_screen "$screen_case"
  # An X server that vanished under the run, or a server or window manager
  # that did not come up on a loaded machine, says nothing about the
  # program: the screen is run once more on a fresh server.
  if [ -n "$lost_server" ]; then
    echo "the X server of $screen_case went away during the run; running it again"
    failures=$before
    run_screen "$screen_case"
  fi
done

echo "screenshots in $shots"
[ $failures -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "layout correct"
