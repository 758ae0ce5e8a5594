#!/usr/bin/env bash
# Test lists on a scratch project of two stand-in test binaries made with qel_add_test_suite:
# each suite runs as one test (apart suites one test per case, a suite that skips itself
# counts as skipped), a failing case fails only its suite, and a binary whose listing hangs
# past the limit or fails neither fails the build nor ends the run: it becomes one failing
# test named after it, the other binary's tests still run, and it is listed again by the
# next run once it can be.
# Usage: test_list_test.sh SOURCE_ROOT CMAKE CTEST CXX_COMPILER GENERATOR
set -euo pipefail
source_root=$1
cmake=$2
ctest=$3
compiler=$4
generator=$5
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
project=$scratch/project
build=$scratch/build
mkdir -p "$project/quick" "$project/slow"
cp "$source_root/tests/cmake/standin/StandInTest.cpp" "$project/quick/"
cp "$source_root/tests/cmake/standin/StandInListingTest.cpp" "$project/slow/"
cat >"$project/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.20)
project(StandIn CXX)
include($source_root/cmake/QelBuild.cmake)
enable_testing()
file(WRITE \${CMAKE_CURRENT_BINARY_DIR}/layer.cpp "int qel_stand_in_layer() { return 0; }\n")
add_library(StandInLayer STATIC \${CMAKE_CURRENT_BINARY_DIR}/layer.cpp)
add_subdirectory(quick)
add_subdirectory(slow)
CMAKE
printf 'qel_add_test_suite(QelQuickTests LAYER StandInLayer)\nqel_run_tests_apart(QelQuickTests StandInApart)\n' \
  >"$project/quick/CMakeLists.txt"
echo 'qel_add_test_suite(QelSlowTests LAYER StandInLayer)' >"$project/slow/CMakeLists.txt"

fail() { echo "FAIL: $*"; cat "$scratch/out" 2>/dev/null || true; exit 1; }
run_ctest() { status=0; (cd "$build" && "$ctest" --output-on-failure "$@") >"$scratch/out" 2>&1 || status=$?; }
result_of() { grep -E "Test +#[0-9]+: $1 \.+" "$scratch/out" | sed -E 's/.*\.+ *(\**)([A-Za-z]+).*/\2/' || true; }
expect() {
  local got
  got=$(result_of "$1")
  [ "$got" = "$2" ] || fail "$1: expected $2, got '${got:-no run}'"
}

"$cmake" -S "$project" -B "$build" -G "$generator" -DCMAKE_CXX_COMPILER="$compiler" -DQEL_TEST_LIST_TIMEOUT=3 \
  >"$scratch/out" 2>&1 || fail "configure"

# A listing that hangs past the limit at build time: the build still succeeds.
QEL_STANDIN_LIST=hang "$cmake" --build "$build" >"$scratch/out" 2>&1 || fail "the build failed on a hanging listing"
[ -f "$build/quick/QelQuickTests_tests.cmake" ] || fail "no list written at build time"

# Suites and cases as CTest sees them, with the hanging binary as one test.
QEL_STANDIN_LIST=hang run_ctest -N
for name in StandInFirst StandInSecond StandInSkipped StandInApart.One StandInApart.Two QelSlowTests; do
  grep -qE "Test +#[0-9]+: $name\$" "$scratch/out" || fail "no test $name"
done
grep -qE "Test +#[0-9]+: StandInFirst\." "$scratch/out" && fail "the cases of StandInFirst run apart"

# Still hanging at test time, and failing: one failing test for the binary, the rest run.
for mode in hang fail; do
  QEL_STANDIN_LIST=$mode run_ctest
  [ "$status" -ne 0 ] || fail "ctest passed with a binary whose listing does not work ($mode)"
  expect QelSlowTests Failed
  grep -qF "QelSlowTests: listing its tests" "$scratch/out" || fail "the failing test does not say why ($mode)"
  expect StandInFirst Passed
  expect StandInSecond Passed
  expect StandInApart.Two Passed
  expect StandInSkipped Skipped
done

# Once it lists, its tests run.
run_ctest
[ "$status" -eq 0 ] || fail "ctest failed once every binary lists"
expect StandInListed Passed
expect QelSlowTests ""

# A failing case fails its own suite only.
QEL_STANDIN_FAIL=1 run_ctest
[ "$status" -ne 0 ] || fail "ctest passed with a failing case"
expect StandInSecond Failed
expect StandInFirst Passed
grep -qF "StandInSecond.FailsWhenAsked" "$scratch/out" || fail "the output does not name the failing case"
echo "test list test passed"
