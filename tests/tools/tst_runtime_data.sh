#!/usr/bin/env bash
# The runtime files beside the executables belong to the user once edited: laying the shipped
# data copies what is missing or what the project changed, never over a user's edit; and an
# edited config file survives two starts of scripts/run-console.sh.
#   tst_runtime_data.sh <source root> <build dir>
set -euo pipefail
root="$1"
build="$2"
lay="$root/data/lay_runtime_data.cmake"
fail() { echo "FAIL: $*" >&2; exit 1; }

# 1. The laying rules, on a throw-away data folder.
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/src/config/sub" "$tmp/src/help" "$tmp/dest"
echo "a=1" >"$tmp/src/config/a.txt"
echo "b=1" >"$tmp/src/config/sub/b.txt"
echo "h" >"$tmp/src/help/h.txt"
run_lay() { cmake -DSRC="$tmp/src" -DDEST="$tmp/dest" -DDIRS=config,help -P "$lay"; }
run_lay >/dev/null
[ "$(cat "$tmp/dest/config/a.txt")" = "a=1" ] || fail "a missing file is laid"
[ "$(cat "$tmp/dest/config/sub/b.txt")" = "b=1" ] || fail "a file in a sub-folder is laid"
echo "a=mine" >"$tmp/dest/config/a.txt"                  # the user edits a
echo "a=2" >"$tmp/src/config/a.txt"                      # the project changes a and b
echo "b=2" >"$tmp/src/config/sub/b.txt"
out="$(run_lay)"
[ "$(cat "$tmp/dest/config/a.txt")" = "a=mine" ] || fail "a user's edit was overwritten"
[ "$(cat "$tmp/dest/config/sub/b.txt")" = "b=2" ] || fail "an untouched file did not get the project's change"
grep -q "Kept your edited config/a.txt" <<<"$out" || fail "the kept edit is not announced: $out"
run_lay >/dev/null
[ "$(cat "$tmp/dest/config/a.txt")" = "a=mine" ] || fail "a user's edit was overwritten on the next run"
rm "$tmp/dest/config/a.txt" "$tmp/dest/help/h.txt"       # the way back to the shipped version
run_lay >/dev/null
[ "$(cat "$tmp/dest/config/a.txt")" = "a=2" ] || fail "a deleted file is not laid again"
[ -f "$tmp/dest/help/h.txt" ] || fail "a deleted help file is not laid again"
echo "laying rules: ok"

# 2. Two starts of the console with an edited config file.
file="$build/bin/config/PowerLimitConfig/CountryCodeConfig.txt"
[ -f "$file" ] || fail "no $file (build tav_runtime_data first)"
cp "$file" "$tmp/original"
trap 'cp "$tmp/original" "$file"; rm -rf "$tmp"' EXIT
printf '\n; edited by the user\n' >>"$file"
cp "$file" "$tmp/edited"
for start in 1 2; do
  TAV_BUILD_DIR="$build" TAV_QUIT_AFTER_SHOW=1 QT_QPA_PLATFORM=offscreen \
    timeout 600 bash "$root/scripts/run-console.sh" >"$tmp/start$start.log" 2>&1 ||
    { cat "$tmp/start$start.log" >&2; fail "start $start did not end well"; }
  cmp -s "$file" "$tmp/edited" || fail "start $start reverted the edited $file"
done
echo "edited config survives two starts: ok"
