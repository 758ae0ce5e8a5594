#!/usr/bin/env bash
# Writes the chunk of every script here with luarun. The committed chunks were written
# before the compiler's jump lists changed representation; run this only when the compiled
# code is meant to change. The random*.lua scripts come from ../jump_programs.py SEED.
# Usage: make_chunks.sh path/to/luarun
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
for script in "$here"/*.lua; do
  "$1" -o "${script%.lua}.lub" "$script"
done
