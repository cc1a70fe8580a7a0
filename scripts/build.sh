#!/usr/bin/env bash
# Configures and builds into ./build (or $TAV_BUILD_DIR); runtime data is laid beside the executables.
# Arguments go to `cmake --build` (e.g. --target tav_rf_console); $TAV_CMAKE_FLAGS to the configure step.
# TAV_SANITIZE=1 builds with AddressSanitizer and UndefinedBehaviorSanitizer into ./build-asan.
# TAV_QT=6 builds on Qt 6 into ./build-qt6 (./build-asan-qt6); the default is Qt 5.15 (TAV_QT=5).
# Without TAV_QT, a folder that is already configured keeps its Qt major.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
qt="${TAV_QT:-5}"
case "$qt" in
  5) suffix="" ;;
  6) suffix="-qt6" ;;
  *) echo "build.sh: TAV_QT must be 5 or 6, not '$qt'" >&2; exit 2 ;;
esac
if [ "${TAV_SANITIZE:-0}" = 1 ]; then
  build="${TAV_BUILD_DIR:-$root/build-asan$suffix}"
else
  build="${TAV_BUILD_DIR:-$root/build$suffix}"
fi
qt_flag=("-DTAV_QT=$qt")
if [ -z "${TAV_QT:-}" ] && [ -f "$build/CMakeCache.txt" ]; then qt_flag=(); fi
if [ "${TAV_SANITIZE:-0}" = 1 ]; then
  # Tools run during the build (help pages) are instrumented too; their leaks are not the tests'.
  export ASAN_OPTIONS="detect_leaks=0"
  san="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  # shellcheck disable=SC2086
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS=$san" "-DCMAKE_C_FLAGS=$san" \
    "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" ${qt_flag[@]+"${qt_flag[@]}"} ${TAV_CMAKE_FLAGS:-} >/dev/null
else
  # shellcheck disable=SC2086
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${qt_flag[@]+"${qt_flag[@]}"} ${TAV_CMAKE_FLAGS:-} >/dev/null
fi
cmake --build "$build" -j"$(nproc)" "$@"
