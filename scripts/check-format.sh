#!/usr/bin/env bash
# Fails (listing the files) when a C++ source under src/, tools/, tests/ or bench/ is not as
# .clang-format lays it out. `clang-format -i FILE` mends one. Run by scripts/test.sh.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
if ! command -v clang-format >/dev/null; then
  echo "check-format.sh: clang-format is not installed (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
drifted=()
while IFS= read -r -d '' f; do
  clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || drifted+=("$f")
done < <(git ls-files -z -- 'src/*.cpp' 'src/*.h' 'tools/*.cpp' 'tools/*.h' 'tests/*.cpp' 'tests/*.h' \
  'bench/*.cpp' 'bench/*.h')
if [ "${#drifted[@]}" -gt 0 ]; then
  echo "check-format.sh: not laid out as .clang-format says (clang-format -i mends them):" >&2
  printf '  %s\n' "${drifted[@]}" >&2
  exit 1
fi
echo "check-format.sh: every source is formatted" >&2
