#!/usr/bin/env bash
# Installs what is missing, builds, starts the DUT simulator in the background and then the
# console. The simulator's port appears in the console's port list; it is stopped when the
# console exits.
#
# A start with nothing to build skips the package check and the build: when no source, data or
# build file has changed since the last build this script made (with the same TAV_CMAKE_FLAGS),
# it only lays runtime files that are missing (a user's edited files are never overwritten,
# see data/lay_runtime_data.cmake) and starts the programs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# TAV_QT=6 runs the Qt 6 build (./build-qt6), as scripts/build.sh names it.
if [ "${TAV_QT:-5}" = 6 ]; then suffix="-qt6"; else suffix=""; fi
build="${TAV_BUILD_DIR:-$root/build$suffix}"
bin="$build/bin"
stamp="$build/.run-console.stamp"
wanted="qt=${TAV_QT:-} flags=${TAV_CMAKE_FLAGS:-}"
up_to_date() {
  [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ] && [ -x "$bin/tav_rf_console" ] && [ -x "$bin/tav-dut-sim" ] &&
    [ -x "$bin/tavrf" ] && [ -f "$bin/Bin/TAV3A_rf_test.bin" ] &&
    [ -z "$(find "$root/CMakeLists.txt" "$root/cmake" "$root/src" "$root/tools" "$root/data" "$root/scripts" \
      -newer "$stamp" -print -quit 2>/dev/null)" ]
}
if up_to_date; then
  cmake -DSRC="$root/data" -DDEST="$bin" -DDIRS=config,help,resource,Power_limit_table,Bin \
    -P "$root/data/lay_runtime_data.cmake"
else
  # The stamp takes the time the build started: a file changed while it ran counts as changed.
  # (A fresh clone has no build folder yet.)
  mkdir -p "$build"
  printf '%s' "$wanted" >"$stamp.tmp"
  bash "$root/scripts/install-deps.sh"
  # What the window and README's first steps need: the console, the simulator, the command
  # line, the sample firmware images in Bin/ and the runtime data.
  bash "$root/scripts/build.sh" --target tav_rf_console tav-dut-sim tavrf tav_sample_images tav_runtime_data
  mv "$stamp.tmp" "$stamp"
fi
cd "$bin"
sim_pid=""
if [ -x ./tav-dut-sim ]; then
  ./tav-dut-sim --chip "${TAV_SIM_CHIP:-TAV2A}" &
  sim_pid=$!
fi
cleanup() { [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  # The first display number no other X server holds, from :99 up.
  n=99
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  echo "No display found: starting the console under Xvfb (:$n)." >&2
  Xvfb ":$n" -screen 0 1600x1000x24 >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'cleanup; kill $xvfb_pid 2>/dev/null || true' EXIT
  export DISPLAY=":$n"
  # Wait for the server's socket (a loaded machine may take more than a second), 20 s at most.
  for _ in $(seq 200); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { echo "run-console.sh: Xvfb :$n did not start" >&2; exit 1; }
    sleep 0.1
  done
fi
./tav_rf_console
