#!/usr/bin/env bash
# Checks that every C and C++ file of the tree (the ones git tracks, in a checkout) is as
# clang-format 14 writes it with the root .clang-format, and names the files that are not.
# With --fix it rewrites them.
# Usage: scripts/check-format.sh [--fix]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
format=clang-format-14
command -v "$format" >/dev/null || { echo "check-format: $format is missing (scripts/install-deps.sh)" >&2; exit 1; }

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- '*.c' '*.cpp' '*.h' '*.inl')
else
  mapfile -t files < <(find src launcher tools tests bench -name '*.c' -o -name '*.cpp' -o -name '*.h' -o -name '*.inl')
fi
if [ "${1:-}" = "--fix" ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 64 -P 4 "$format" -i
  exit 0
fi
# Each finding names its file first ("file:line:col: error"); one process at a time keeps
# their lines whole.
unformatted=$(printf '%s\0' "${files[@]}" | xargs -0 -n 64 "$format" --dry-run -Werror 2>&1 |
  sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*/\1/p' | sort -u || true)
if [ -n "$unformatted" ]; then
  echo "Not formatted as .clang-format asks (scripts/check-format.sh --fix rewrites them):" >&2
  sed 's/^/  /' <<<"$unformatted" >&2
  exit 1
fi
