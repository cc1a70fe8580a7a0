#!/usr/bin/env bash
# Runs the whole test suite N times (default 5) while a background load keeps every core busy,
# then lists each test that failed at least once with how often. A test that only passes on a
# quiet machine hides a fixed wait or an answer window too short for a busy one.
#
#   bash scripts/stress-tests.sh [N] [ctest arguments...]   e.g. 3 -R 'tst_whole_road|tst_plan'
#
# Builds first (scripts/build.sh: TAV_QT=5|6 picks the Qt major, default 5, into ./build or
# ./build-qt6; TAV_BUILD_DIR names another folder). The load: one busy loop per core and, per core,
# a loop compiling a generated C++ file with -O2. It runs at the script's own priority, so that
# `nice bash scripts/stress-tests.sh` lowers the tests and the load alike. Every round's output is
# kept in <build>/stress-logs/. Exit 0 when every test passed every round, 1 otherwise, 2 on wrong
# usage.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
rounds=5
if [ $# -gt 0 ] && [[ "$1" != -* ]]; then
  rounds="$1"
  shift
fi
if ! [[ "$rounds" =~ ^[1-9][0-9]*$ ]]; then
  echo "stress-tests.sh: N must be a positive whole number, not '$rounds'" >&2
  exit 2
fi
qt="${TAV_QT:-5}"
case "$qt" in
  5) suffix="" ;;
  6) suffix="-qt6" ;;
  *) echo "stress-tests.sh: TAV_QT must be 5 or 6, not '$qt'" >&2; exit 2 ;;
esac
# The folder build.sh builds into.
if [ "${TAV_SANITIZE:-0}" = 1 ]; then
  build="${TAV_BUILD_DIR:-$root/build-asan$suffix}"
else
  build="${TAV_BUILD_DIR:-$root/build$suffix}"
fi

echo "=== building into $build (Qt $qt)" >&2
TAV_QT=$qt TAV_BUILD_DIR="$build" bash "$root/scripts/build.sh"

cores="$(nproc)"
load_dir="$(mktemp -d "${TMPDIR:-/tmp}/tav-stress.XXXXXX")"
load_pids=()

stop_load() {
  local pid
  for pid in ${load_pids[@]+"${load_pids[@]}"}; do
    # Each worker leads a process group of its own: its compiler goes with it.
    kill -TERM -- "-$pid" 2>/dev/null || true
  done
  for pid in ${load_pids[@]+"${load_pids[@]}"}; do
    wait "$pid" 2>/dev/null || true
  done
  load_pids=()
  rm -rf "$load_dir"
}
trap stop_load EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# A translation unit that keeps the optimiser busy for a few seconds: containers, algorithms and
# a regex instantiated over several types.
cat >"$load_dir/load.cpp" <<'EOF'
#include <algorithm>
#include <map>
#include <numeric>
#include <regex>
#include <string>
#include <unordered_map>
#include <vector>
template <typename T, int N> T work(const std::vector<T> &in)
{
    std::map<T, int> m;
    std::unordered_map<int, T> u;
    for (const T &x : in) ++m[x];
    for (const auto &p : m) u[p.second + N] = p.first;
    std::vector<T> v(in);
    std::sort(v.begin(), v.end());
    std::stable_sort(v.rbegin(), v.rend());
    return std::accumulate(v.begin(), v.end(), T{}) + T(u.size());
}
#define INST(T) \
    template T work<T, 1>(const std::vector<T> &); template T work<T, 2>(const std::vector<T> &); \
    template T work<T, 3>(const std::vector<T> &); template T work<T, 4>(const std::vector<T> &);
INST(int) INST(long) INST(double) INST(float) INST(short) INST(unsigned) INST(long long)
bool matches(const std::string &s) { return std::regex_match(s, std::regex("[a-z]+([0-9]{2,4})?")); }
std::wstring wide(const std::wstring &s) { return std::regex_replace(s, std::wregex(L"x+"), L"y"); }
EOF
cxx="${CXX:-c++}"
owner=$$
# The workers also end on their own when this script is gone, however it ended.
# shellcheck disable=SC2016  # the workers' scripts expand their own arguments
for ((i = 0; i < cores; ++i)); do
  setsid bash -c 'while kill -0 "$1" 2>/dev/null; do :; done' busy "$owner" </dev/null >/dev/null 2>&1 &
  load_pids+=("$!")
  setsid bash -c 'n=0; while kill -0 "$1" 2>/dev/null; do
      "$2" -std=c++17 -O2 -DSALT=$((n++)) -c "$3" -o /dev/null || sleep 1; done' \
    compile "$owner" "$cxx" "$load_dir/load.cpp" </dev/null >/dev/null 2>&1 &
  load_pids+=("$!")
done
echo "=== background load: $cores busy loops and $cores compile loops ($cxx -O2)" >&2

logs="$build/stress-logs"
mkdir -p "$logs"
declare -A failures=()
failed_rounds=0
for ((r = 1; r <= rounds; ++r)); do
  log="$logs/round-$r.log"
  failed_list="$build/Testing/Temporary/LastTestsFailed.log"
  rm -f "$failed_list"
  start=$(date +%s)
  echo "=== round $r of $rounds (load average $(cut -d' ' -f1 /proc/loadavg))" >&2
  rc=0
  (cd "$build" && TAV_QT=$qt QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2 "$@") >"$log" 2>&1 || rc=$?
  if [ "$rc" -ne 0 ]; then
    failed_rounds=$((failed_rounds + 1))
    if [ -s "$failed_list" ]; then
      # Lines read "<number>:<test name>".
      while IFS=: read -r _ name; do
        [ -n "$name" ] && failures["$name"]=$((${failures["$name"]:-0} + 1))
      done <"$failed_list"
    else
      failures["(ctest itself, exit $rc)"]=$((${failures["(ctest itself, exit $rc)"]:-0} + 1))
    fi
  fi
  echo "=== round $r: $(grep -E '^[0-9]+% tests passed' "$log" || echo "ctest exit $rc") in $(($(date +%s) - start)) s" >&2
done
stop_load

if [ "$failed_rounds" -eq 0 ]; then
  echo "stress-tests.sh: every test passed $rounds of $rounds rounds under load (Qt $qt)"
  exit 0
fi
echo "stress-tests.sh: $failed_rounds of $rounds rounds had failures (Qt $qt; output in $logs):"
for name in "${!failures[@]}"; do
  printf '  %-50s failed %d of %d\n' "$name" "${failures[$name]}" "$rounds"
done | sort
exit 1
