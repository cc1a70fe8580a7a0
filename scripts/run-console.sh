#!/usr/bin/env bash
# Installs what is missing, builds, starts the DUT simulator in the background and then the
# console. The simulator's port appears in the console's port list; it is stopped when the
# console exits.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
# Only what the window needs: the console, the simulator and the runtime data.
bash "$root/scripts/build.sh" --target tav_rf_console tav-dut-sim tav_runtime_data
bin="${TAV_BUILD_DIR:-$root/build}/bin"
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
