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
    [ -z "$(find "$root/CMakeLists.txt" "$root/cmake" "$root/src" "$root/tools" "$root/data" "$root/scripts" \
      -newer "$stamp" -print -quit 2>/dev/null)" ]
}
if up_to_date; then
  cmake -DSRC="$root/data" -DDEST="$bin" -DDIRS=config,help,resource,Power_limit_table,Bin \
    -P "$root/data/lay_runtime_data.cmake"
else
  # The stamp takes the time the build started: a file changed while it ran counts as changed.
  printf '%s' "$wanted" >"$stamp.tmp"
  bash "$root/scripts/install-deps.sh"
  # Only what the window needs: the console, the simulator and the runtime data.
  bash "$root/scripts/build.sh" --target tav_rf_console tav-dut-sim tav_runtime_data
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
  echo "No display found: starting the console under Xvfb (:99)." >&2
  Xvfb :99 -screen 0 1600x1000x24 >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'cleanup; kill $xvfb_pid 2>/dev/null || true' EXIT
  export DISPLAY=:99
  sleep 1
fi
./tav_rf_console
