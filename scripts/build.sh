#!/usr/bin/env bash
# Configures and builds into ./build (or $TAV_BUILD_DIR); runtime data is laid beside the executables.
# Arguments go to `cmake --build` (e.g. --target tav_rf_console); $TAV_CMAKE_FLAGS to the configure step.
# TAV_SANITIZE=1 builds with AddressSanitizer and UndefinedBehaviorSanitizer into ./build-asan.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ "${TAV_SANITIZE:-0}" = 1 ]; then
  build="${TAV_BUILD_DIR:-$root/build-asan}"
  # Tools run during the build (help pages) are instrumented too; their leaks are not the tests'.
  export ASAN_OPTIONS="detect_leaks=0"
  san="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  # shellcheck disable=SC2086
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS=$san" "-DCMAKE_C_FLAGS=$san" \
    "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" ${TAV_CMAKE_FLAGS:-} >/dev/null
else
  build="${TAV_BUILD_DIR:-$root/build}"
  # shellcheck disable=SC2086
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${TAV_CMAKE_FLAGS:-} >/dev/null
fi
cmake --build "$build" -j"$(nproc)" "$@"
