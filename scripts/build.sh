#!/usr/bin/env bash
# Configures and builds into ./build (or $TAV_BUILD_DIR); runtime data is laid beside the executables.
# Arguments go to `cmake --build` (e.g. --target tav_rf_console); $TAV_CMAKE_FLAGS to the configure step.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TAV_BUILD_DIR:-$root/build}"
# shellcheck disable=SC2086
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${TAV_CMAKE_FLAGS:-} >/dev/null
cmake --build "$build" -j"$(nproc)" "$@"
