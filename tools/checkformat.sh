#!/usr/bin/env bash
# Checks that the C++ sources follow .clang-format, without rewriting anything; exits 1 and names the
# files that differ. Files listed in tools/formatpending.txt predate the format file and are left to
# the one commit that formats the whole tree (which empties the list); every other file, new ones
# included, must already be formatted: run `clang-format -i <file>` on what this names.
set -eu
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "checkformat: clang-format is not installed"; exit 1; }
bad=0
while IFS= read -r f; do
  if ! clang-format --dry-run -Werror "$f" >/dev/null 2>&1; then
    echo "not formatted: $f"
    bad=1
  fi
done < <(git ls-files '*.cpp' '*.h' | grep -vxF -f <(grep -v '^#' tools/formatpending.txt))
[ "$bad" = 0 ] && echo "format check passed"
exit "$bad"
