#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (offscreen: no display needed).
# TAV_SANITIZE=1 runs the suite built with AddressSanitizer and UndefinedBehaviorSanitizer
# (./build-asan): any memory error, leak or undefined behaviour fails its test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
# Everything is built, and a compiler warning fails the build. Not in the sanitizer build: with
# -fsanitize=address GCC reports buffer overflows it cannot see past (stringop-overflow on writes
# through QByteArray::data()), so its warnings say nothing about the code.
if [ "${TAV_SANITIZE:-0}" = 1 ]; then werror=OFF; else werror=ON; fi
TAV_CMAKE_FLAGS="-DTAV_WERROR=$werror ${TAV_CMAKE_FLAGS:-}" bash "$root/scripts/build.sh"
if [ "${TAV_SANITIZE:-0}" = 1 ]; then
  build="${TAV_BUILD_DIR:-$root/build-asan}"
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
else
  build="${TAV_BUILD_DIR:-$root/build}"
fi
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2 "$@"
