#!/usr/bin/env bash
# Configures and builds into ./build (or $TAV_BUILD_DIR); runtime data is laid beside the executables.
# TAV_SANITIZE=1 builds with AddressSanitizer and UndefinedBehaviorSanitizer into ./build-asan.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
flags=()
if [ "${TAV_SANITIZE:-0}" = 1 ]; then
  build="${TAV_BUILD_DIR:-$root/build-asan}"
  # Tools run during the build (help pages) are instrumented too; their leaks are not the tests'.
  export ASAN_OPTIONS="detect_leaks=0"
  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo
         "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
         "-DCMAKE_C_FLAGS=-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
         "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined")
else
  build="${TAV_BUILD_DIR:-$root/build}"
  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
fi
cmake -S "$root" -B "$build" "${flags[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"
