#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (offscreen: no display needed).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
# Everything is built, and a compiler warning fails the build.
TAV_CMAKE_FLAGS="-DTAV_WERROR=ON ${TAV_CMAKE_FLAGS:-}" bash "$root/scripts/build.sh"
build="${TAV_BUILD_DIR:-$root/build}"
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2 "$@"
