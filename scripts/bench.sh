#!/usr/bin/env bash
# Runs every benchmark (each bench_* executable in <build>/bench_bin, offscreen, from <build>/bin
# so that ./config and ./help are found) and writes a markdown table of what they report: name,
# figure, floor, ratio, target, verdict. Not part of CI: the figures need a quiet machine, and
# several benches run for minutes.
#
#   scripts/bench.sh [-b BUILD_DIR] [-o TABLE.md] [-k REGEX] [-t SECONDS]
#
#   -b  build folder (default ./build); the benches are built by `cmake --build` beforehand
#   -o  where the table goes (default BUILD_DIR/bench-results.md); each bench's whole output is
#       kept beside it in BUILD_DIR/bench-logs/<bench>.log
#   -k  run only the benches whose name matches REGEX (grep -E)
#   -t  time limit per bench (default 900 s)
#
# A bench that ends in failure, runs out of time or prints no summary line gets a row saying so.
# The exit status is 0 when every figure met its target, 1 otherwise.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
table=""
only=""
limit=900
while getopts "b:o:k:t:" opt; do
  case "$opt" in
    b) build="$(cd "$OPTARG" && pwd)" ;;
    o) table="$OPTARG" ;;
    k) only="$OPTARG" ;;
    t) limit="$OPTARG" ;;
    *) sed -n '2,15p' "$0" >&2; exit 2 ;;
  esac
done
[ -n "$table" ] || table="$build/bench-results.md"
bins="$build/bench_bin"
logs="$build/bench-logs"
if [ ! -d "$bins" ]; then
  echo "bench.sh: no $bins (configure and build first)" >&2
  exit 2
fi
mkdir -p "$logs" "$build/bin"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

rows=()
failed=0
for exe in "$bins"/bench_*; do
  [ -x "$exe" ] && [ -f "$exe" ] || continue
  name="$(basename "$exe")"
  if [ -n "$only" ] && ! grep -Eq -- "$only" <<<"$name"; then continue; fi
  log="$logs/$name.log"
  echo "== $name ($(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null) load)" >&2
  (cd "$build/bin" && timeout "$limit" "$exe") >"$log" 2>&1
  status=$?
  lines="$(grep '^BENCH ' "$log" || true)"
  if [ -z "$lines" ]; then
    why="no summary line"
    [ "$status" -eq 124 ] && why="ran out of time (${limit} s)"
    [ "$status" -ne 0 ] && [ "$status" -ne 124 ] && why="failed (exit $status)"
    rows+=("| $name | – | – | – | – | $why |")
    failed=1
    continue
  fi
  while IFS= read -r l; do
    field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<"$l"; }
    verdict="$(field verdict)"
    [ "$verdict" = ok ] || failed=1
    [ "$status" -eq 0 ] || verdict="$verdict (exit $status)"
    rows+=("| $(field name) | $(field figure) $(field unit) | $(field floor) $(field unit) | $(field ratio) | $(field target) | $verdict |")
  done <<<"$lines"
done

{
  echo "Benchmarks of $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo '?'), $(date -u '+%Y-%m-%d %H:%M UTC'), load $(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null), $(nproc) CPUs"
  echo
  echo "| name | figure | floor | ratio | target | verdict |"
  echo "|---|---|---|---|---|---|"
  printf '%s\n' "${rows[@]}"
} | tee "$table"
exit "$failed"
