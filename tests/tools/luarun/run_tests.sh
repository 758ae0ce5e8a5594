#!/usr/bin/env bash
# Runs luarun on the scripts beside this file and on the chunks it compiles from them.
# Usage: run_tests.sh path/to/luarun work-folder
set -u
luarun=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work"
passed=0
failed=0

check() { # name, expected, actual
  if [ "$2" == "$3" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAILED %s\n--- expected\n%s\n--- got\n%s\n' "$1" "$2" "$3"
  fi
}

# a script and the chunk compiled from it print the same
expected=$(cat "$here/strings.out")
check "strings from source" "$expected" "$("$luarun" "$here/strings.lua" 2>&1)"
"$luarun" -o "$work/strings.lub" "$here/strings.lua"
check "chunk starts with the signature" "1b4c756150" "$(head -c 5 "$work/strings.lub" | od -An -tx1 | tr -d ' \n')"
check "strings from chunk" "$expected" "$("$luarun" "$work/strings.lub" 2>&1)"

# refused resumes leave the refused coroutine as it was
check "coroutine refusals" "$(cat "$here/coroutines.out")" "$("$luarun" "$here/coroutines.lua" 2>&1)"

# errors take the engine's location prefix, from source and from chunks alike
handler="[Handler] Orc.onInit (line 3): attempt to perform arithmetic on field \`hp' (a nil value)"
check "handler error" "$handler" "$("$luarun" "$here/Orc_Handler_onInit.lua" 2>&1)"
"$luarun" -o "$work/compiled.lub" "$here/Orc_Handler_onInit.lua"
check "handler error from chunk" "$handler" "$("$luarun" "$work/compiled.lub" 2>&1)"
check "exit status of a failing script" "1" "$("$luarun" "$work/compiled.lub" >/dev/null 2>&1; echo $?)"
state="[State] Orc.Idle_onLoop (line 3): attempt to index field \`pos' (a nil value)"
check "state error" "$state" "$("$luarun" "$here/Orc_State_Idle_onLoop.lua" 2>&1)"
check "unnamed source" "?\"] (Line 3): attempt to index field \`pos' (a nil value)" \
  "$("$luarun" -n '?' "$here/Orc_State_Idle_onLoop.lua" 2>&1)"

# load failures
check "syntax error" "[string \"broken\"]:1: unexpected symbol near \`='" "$("$luarun" "$here/broken.lua" 2>&1)"
head -c 40 "$work/strings.lub" >"$work/cut.lub"
check "truncated chunk" "unexpected end of file in cut" "$("$luarun" "$work/cut.lub" 2>&1)"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
