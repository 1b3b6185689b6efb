#!/usr/bin/env bash
# The steps of tools/update_demo.sh inside Xvfb: the clicks and the screenshots.
set -euo pipefail
shot() { sleep 0.5; import -window root "$IMAGES/$1.png"; echo "  $IMAGES/$1.png"; }
ok() {  # clicks OK in the message box with this title: the last button, or with 2 the one before
  local id; id=$(window "$1")
  eval "$(xdotool getwindowgeometry --shell "$id")"
  local from_right=50; [ "${2:-1}" = 2 ] && from_right=138
  xdotool mousemove $((X + WIDTH - from_right)) $((Y + HEIGHT - 22)) click 1
  gone "$1"
}
window() {  # waits for a window with this exact title; prints its id
  for _ in $(seq 150); do
    id=$(xdotool search --onlyvisible --name "^$1( — Quorvel)?$" 2>/dev/null | tail -1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  echo "no window \"$1\"" >&2; return 1
}
gone() { for _ in $(seq 150); do xdotool search --onlyvisible --name "^$1( — Quorvel)?$" >/dev/null 2>&1 || return 0; sleep 0.2; done; return 1; }
click() {  # window id, x, y inside it
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove $((X + $2)) $((Y + $3)) click 1
}
key() {  # a key pressed in the window, which gets the keyboard first
  xdotool windowfocus --sync "$1" 2>/dev/null || true
  xdotool key "$2"
}

"$INST/Quorvel" > "$OUT/quorvel.log" 2>&1 &
FIRST=$!
main=$(window Quorvel)
sleep 1
click "$main" 823 11   # the Options button at the top right
options=$(window Option)
shot update-options
check_now() {  # "Check now" in the options window
  click "$options" 404 170
}
eval "$(xdotool getwindowgeometry --shell "$options")"; echo "  options window at $X,$Y"

echo "The server has no info file yet:"
check_now
window Tips >/dev/null
shot update-no-connection
ok Tips

echo "The server says 5.1:"
printf '5.1\nNothing new.\n' > "$OUT/site/update.ini"
check_now
window Tips >/dev/null
shot update-no-updates
ok Tips

echo "The server now says 5.2:"
cp "$OUT/site/update.52" "$OUT/site/update.ini"
check_now
window Tips >/dev/null
shot update-announcement
ok Tips 2
window Update >/dev/null
sleep 1.5
shot update-window
window Tips >/dev/null
shot update-finished
ok Tips

echo "Waiting for the program to end and come back:"
for _ in $(seq 100); do kill -0 "$FIRST" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$FIRST" 2>/dev/null; then echo "the first program did not end" >&2; exit 1; fi
main=$(window Quorvel)
SECOND=$(xdotool getwindowpid "$main")
sleep 1
shot update-restarted
echo "  restarted as process $SECOND (the first was $FIRST)"
grep -q "Quorvel 5.2" "$INST/Help.html" && echo "  Help.html is the 5.2 page"
cmp -s "$INST/Data/Sample52.dat" "$OUT/staging/Data/Sample52.dat" && echo "  Data/Sample52.dat is in place"
left=$(find "$INST" -name '*_' | wc -l)
echo "  downloads left: $left; Update.dat left: $(ls "$HOME/Documents/Brindlewick/Quorvel/Update.dat" 2>/dev/null | wc -l)"

echo "A published file that does not match the signed list:"
printf 'tampered\n' >> "$OUT/site/Help.html_"
click "$main" 823 11
options=$(window Option)
check_now
ok Tips 2                     # the announcement again: the restarted test build still says 5.1
window Tips >/dev/null
shot update-downloading-error
ok Tips
echo "  downloads left: $(find "$INST" -name '*_' | wc -l)"
key "$options" Escape

echo "The update program with a list it must refuse:"
USERDATA=$HOME/Documents/Brindlewick/Quorvel
mkdir -p "$INST/Blocked"
printf 'x' > "$INST/Blocked_"
printf 'Quorvel\r\n%s\r\n' "$INST/Blocked_" > "$USERDATA/Update.dat"
(cd "$USERDATA" && exec "$INST/Upgrade") &
UPGRADE=$!
window Upgrade >/dev/null
shot update-upgrade-failed
ok Upgrade
wait "$UPGRADE" || true
echo "  list kept: $(ls "$USERDATA/Update.dat" | wc -l), download kept: $(ls "$INST/Blocked_" | wc -l)"
kill "$SECOND"
