# Sourced by scripts that need an X display: when there is none, starts an Xvfb of its own on a
# free display number (the server picks it), exports DISPLAY and stops the server on exit.
xvfb_pid=
xvfb_stop() { [[ -z $xvfb_pid ]] || kill "$xvfb_pid" 2>/dev/null || true; }
trap xvfb_stop EXIT
if [[ -z ${DISPLAY:-} ]]; then
  xvfb_displayfile=$(mktemp)
  # -noreset: the server would otherwise reset whenever its last client goes, and refuse the
  # next test's connections while it does.
  Xvfb -displayfd 3 -screen 0 1440x900x24 -nolisten tcp -noreset 3>"$xvfb_displayfile" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [[ -s $xvfb_displayfile ]] && break; sleep 0.1; done
  export DISPLAY=":$(tr -d '\n' <"$xvfb_displayfile")"
  rm -f "$xvfb_displayfile"
fi
