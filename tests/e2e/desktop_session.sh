#!/bin/sh
# Runs under xvfb-run: starts a program with no terminal on standard input and
# answers each window it shows with the next key, as a person at the desktop would.
#   desktop_session.sh DUMP SHOT "KEY..." PROGRAM [ARG...]
# DUMP is the program's dialog dump (KEPLA_DIALOG_DUMP); SHOT, when not empty,
# receives a picture of the first window. A key named SIGTERM, SIGINT or SIGHUP
# sends that signal to the program instead. Each window's geometry and the
# screen's size go to DUMP.geometry as "window N X Y WIDTH HEIGHT SCREENWIDTH
# SCREENHEIGHT". Prints "exit CODE" at the end.
set -u
dump=$1 shot=$2 keys=$3
shift 3
: >"$dump"
: >"$dump.geometry"
# A background job of a script starts with SIGINT ignored, and the program keeps an inherited
# ignore; a desktop starts it with the default, so the job starts with that too.
env --default-signal=INT KEPLA_DIALOG_DUMP="$dump" "$@" </dev/null &
pid=$!

n=0
for key in $keys; do
  n=$((n + 1))
  tries=0
  while [ "$(grep -c '^dialog ' "$dump")" -lt "$n" ]; do
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "the program ended before window $n" >&2
      break 2
    fi
    tries=$((tries + 1))
    if [ "$tries" -gt 600 ]; then
      echo "window $n never appeared" >&2
      break 2
    fi
    sleep 0.1
  done
  window=$(grep '^dialog ' "$dump" | sed -n "${n}p" | cut -d' ' -f2)
  xdotool windowfocus --sync "$window"
  if [ "$n" -eq 1 ] && [ -n "$shot" ]; then
    sleep 0.3  # let the first frame be drawn
    import -window "$window" "$shot"
  fi
  (
    eval "$(xdotool getwindowgeometry --shell "$window")"
    echo "window $n $X $Y $WIDTH $HEIGHT $(xdotool getdisplaygeometry)" >>"$dump.geometry"
  )
  case $key in
    SIG*) kill -s "${key#SIG}" "$pid" ;;
    *) xdotool key --clearmodifiers "$key" ;;
  esac
done

tries=0
while kill -0 "$pid" 2>/dev/null && [ "$tries" -lt 300 ]; do
  tries=$((tries + 1))
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "the program is still running after the last key" >&2
  kill -KILL "$pid"
fi
wait "$pid"
echo "exit $?"
