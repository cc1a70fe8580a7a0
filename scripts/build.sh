#!/usr/bin/env bash
# Configures and builds into ./build (or $TAV_BUILD_DIR); runtime data is laid beside the executables.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TAV_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"
