# WindowTestSupport.sh: what the player's window tests share. Sourced, not run.
# Each test runs the player on a virtual X server of its own and takes the
# window's pictures through it (xwd); the window is named after the device's
# model.
window_name=phone
window_player=
x_server=

# require_tools TOOL...: exits 77 (skipped) when one is not installed.
require_tools() {
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "$tool is not installed (tools/bootstrap installs it)"
      exit 77
    fi
  done
}

# fail MESSAGE [LOG]...: prints the message and each log, and exits 1.
fail() {
  printf '%s\n' "$1"
  shift
  for log in "$@"; do
    printf -- '--- %s\n' "$log"
    cat "$log"
  done
  exit 1
}

stop_window_test() {
  [ -z "$window_player" ] || kill "$window_player" 2>/dev/null || true
  [ -z "$x_server" ] || kill "$x_server" 2>/dev/null || true
  [ -z "$x_server" ] || wait "$x_server" 2>/dev/null || true
}

# start_x_server FOLDER: starts a virtual X server of 1024x768 and points
# DISPLAY at it; exits 77 when none starts. The server stops with the script.
start_x_server() {
  local display_file="$1/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
  x_server=$!
  trap stop_window_test EXIT
  # The server writes its display number once it listens; it may also give up.
  for _ in $(seq 100); do
    [ -s "$display_file" ] && break
    kill -0 "$x_server" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -s "$display_file" ]; then
    echo "no X server could be started"
    exit 77
  fi
  export DISPLAY=":$(head -1 "$display_file")"
}

# A build with the leak checker leaves the system libraries' own leaks out.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(dirname "${BASH_SOURCE[0]}")/Tests/WindowLeaks.supp"

# check_console LOG: the window run's console holds no OpenGL ES error and
# no failed texture upload.
check_console() {
  if grep -qiE 'opengl ?es error' "$1"; then
    fail "the window run's console holds an OpenGL ES error" "$1"
  fi
  if grep -qE 'Texture upload:|No texture data available to upload|Texture is not accessible' "$1"; then
    fail "the window run's console reports a failed texture upload" "$1"
  fi
}
