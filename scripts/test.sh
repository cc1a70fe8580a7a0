#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (offscreen: no display needed).
# TAV_QT=5|6|both (default both) picks the Qt major(s): Qt 5.15 first into ./build, then Qt 6
# into ./build-qt6. TAV_BUILD_DIR names the folder of a single major; with both, Qt 6 builds
# into that name with -qt6.
# TAV_SANITIZE=1 runs the suite built with AddressSanitizer and UndefinedBehaviorSanitizer
# (./build-asan, ./build-asan-qt6): any memory error, leak or undefined behaviour fails its test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
case "${TAV_QT:-both}" in
  5) majors=(5) ;;
  6) majors=(6) ;;
  both) majors=(5 6) ;;
  *) echo "test.sh: TAV_QT must be 5, 6 or both, not '${TAV_QT}'" >&2; exit 2 ;;
esac
bash "$root/scripts/install-deps.sh"
# Everything is built, and a compiler warning fails the build. Not in the sanitizer build: with
# -fsanitize=address GCC reports buffer overflows it cannot see past (stringop-overflow on writes
# through QByteArray::data()), so its warnings say nothing about the code.
if [ "${TAV_SANITIZE:-0}" = 1 ]; then
  werror=OFF
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
  default_build="$root/build-asan"
else
  werror=ON
  default_build="$root/build"
fi
# Both majors are built and tested even when the first fails, so that one run shows both.
failed=()
# The sources as .clang-format lays them out (a drifted file fails the run, after the tests).
if ! bash "$root/scripts/check-format.sh"; then
  failed+=("format")
fi
for qt in "${majors[@]}"; do
  if [ "$qt" = 6 ]; then suffix="-qt6"; else suffix=""; fi
  if [ -z "${TAV_BUILD_DIR:-}" ]; then
    build="$default_build$suffix"
  elif [ "${#majors[@]}" -gt 1 ]; then
    build="$TAV_BUILD_DIR$suffix"
  else
    build="$TAV_BUILD_DIR"
  fi
  echo "=== Qt $qt: building into $build" >&2
  # build.sh sets its own ASAN_OPTIONS for the build.
  if ! TAV_QT=$qt TAV_BUILD_DIR="$build" TAV_CMAKE_FLAGS="-DTAV_WERROR=$werror ${TAV_CMAKE_FLAGS:-}" \
    bash "$root/scripts/build.sh"; then
    failed+=("Qt $qt (build)")
    continue
  fi
  echo "=== Qt $qt: testing in $build" >&2
  if ! (cd "$build" && TAV_QT=$qt QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2 "$@"); then
    failed+=("Qt $qt (tests)")
  fi
done
if [ "${#failed[@]}" -gt 0 ]; then
  echo "test.sh: failed: ${failed[*]}" >&2
  exit 1
fi
echo "test.sh: passed on Qt ${majors[*]}" >&2
