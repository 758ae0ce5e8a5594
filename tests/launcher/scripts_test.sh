#!/usr/bin/env bash
# The run, test and bench commands on a copy of the scripts, with cmake, ctest and the
# package installer stood in for (the stand-in cmake records its arguments, "builds" the
# player by linking the real one and the sample pack with the real tool): the build types
# and folders of the test command, the build jobs they ask for, scripts/run.sh with a
# display that cannot be opened (and the log's lines it shows), its words when the player
# fails, and the package installer with dpkg and apt stood in for.
# Usage: scripts_test.sh SOURCE_ROOT path/to/qel-player path/to/qel-make-sample
set -euo pipefail
# The commands' defaults are under test: the caller's choice of jobs does not reach them.
unset JOBS
source_root=$1
player=$2
maker=$3
source "$(dirname "$0")/player_support.sh"
make_scratch
show_failure() { cat "$scratch/out" 2>/dev/null || true; }
root=$scratch/root
bin=$scratch/bin
calls=$scratch/calls
mkdir -p "$root/scripts" "$root/app" "$bin" "$scratch/home"
cp "$source_root"/scripts/run.sh "$source_root"/scripts/test.sh "$source_root"/scripts/bench.sh "$root/scripts/"
cp -r "$source_root/app/sample" "$root/app/sample"
printf '#!/bin/sh\n' >"$root/scripts/install-deps.sh"
printf '#!/bin/sh\n' >"$root/scripts/check-format.sh"
cat >"$bin/cmake" <<EOF
#!/usr/bin/env bash
echo "cmake \$*" >>"$calls"
if [ "\$1" = --build ]; then
  build=\$2
  case " \$* " in *" qel-player "*) mkdir -p "\$build/launcher" && ln -sf "\${FAKE_PLAYER:-$player}" "\$build/launcher/qel-player" ;; esac
  case " \$* " in *" sample-pack "*) "$maker" "$root/app/sample" "$root/app/native/QelMain.qmk" >/dev/null ;; esac
else
  while [ \$# -gt 0 ]; do [ "\$1" = -B ] && mkdir -p "\$2"; shift; done
fi
EOF
printf '#!/bin/sh\necho "ctest $*" >>"%s"\n' "$calls" >"$bin/ctest"
chmod +x "$root/scripts/install-deps.sh" "$root/scripts/check-format.sh" "$bin/cmake" "$bin/ctest"
export PATH=$bin:$PATH HOME=$scratch/home

called() { grep -qxF -- "$1" "$calls" || { cat "$calls"; fail "no call: $1"; }; }

# The test command's build folders: build/test, and build/release-test for the optimised build.
: >"$calls"
"$root/scripts/test.sh" >/dev/null
"$root/scripts/test.sh" --release >/dev/null
called "cmake --build $root/build/test -j$(nproc)"
called "cmake --build $root/build/release-test -j$(nproc)"

# Build jobs: JOBS when set, every core otherwise; twice as many tests at once.
for jobs in 3 ""; do
  expected=${jobs:-$(nproc)}
  : >"$calls"
  JOBS=$jobs "$root/scripts/test.sh" "$scratch/test" >/dev/null
  called "cmake -S $root -B $scratch/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQEL_SANITIZE=ON -DQEL_BUILD_TESTS=ON"
  called "cmake --build $scratch/test -j$expected"
  called "ctest --output-on-failure -j$((expected * 2))"
  JOBS=$jobs "$root/scripts/test.sh" --release "$scratch/release" >/dev/null
  called "cmake -S $root -B $scratch/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQEL_SANITIZE=OFF -DQEL_BUILD_TESTS=ON"
  called "cmake --build $scratch/release -j$expected"
  JOBS=$jobs BUILD=$scratch/bench "$root/scripts/bench.sh" >/dev/null
  called "cmake --build $scratch/bench -j$expected"
  JOBS=$jobs BUILD=$scratch/run FRAMES=2 env -u DISPLAY "$root/scripts/run.sh" >/dev/null 2>&1
  called "cmake --build $scratch/run -j$expected --target qel-player sample-pack"
done

# A DISPLAY that names no X server: the player says so and run.sh runs it as without one,
# headless for FRAMES frames, and shows the saved frame.
number=4711
while [ -e "/tmp/.X11-unix/X$number" ]; do number=$((number + 1)); done
status=0
DISPLAY=:$number BUILD=$scratch/run FRAMES=3 timeout 300 "$root/scripts/run.sh" >"$scratch/out" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "run.sh ended with $status with an unopenable display"
grep -qF "Cannot open the X display ':$number': the player runs headless" "$scratch/out" || fail "no word of the display"
grep -qxF "Player exit status: 0" "$scratch/out" || fail "no exit status shown"
grep -qxF "Last frame: $scratch/run/last-frame.tga" "$scratch/out" || fail "no last frame shown"
[ -f "$scratch/run/last-frame.tga" ] || fail "no frame saved"
# The run's lines of the log, not the engine's shutdown lines that end it.
grep -qF "] ... Loading game 'QelSample'" "$scratch/out" || fail "the log's run lines are not shown"
grep -qF "] ... SampleUser: run " "$scratch/out" || fail "the sample's script lines are not shown"
grep -qF "Unregistered all AIModels" "$scratch/out" && fail "the log's shutdown lines are shown"

# A player that fails: run.sh says so with its status, and does not blame a missing frame.
printf '#!/bin/sh\nexit 3\n' >"$scratch/failing"
printf '#!/bin/sh\nkill -SEGV $$\n' >"$scratch/crashing"
chmod +x "$scratch/failing" "$scratch/crashing"
for case in "failing:3:The player failed with exit status 3." \
            "crashing:139:The player failed: killed by signal 11 (exit status 139)."; do
  IFS=: read -r name code words <<<"$case"
  status=0
  FAKE_PLAYER=$scratch/$name BUILD=$scratch/$name-build env -u DISPLAY "$root/scripts/run.sh" >"$scratch/out" 2>&1 ||
    status=$?
  [ "$status" -eq "$code" ] || fail "run.sh ended with $status for the $name player"
  grep -qxF "$words" "$scratch/out" || fail "run.sh did not say: $words"
  grep -q "No frame was saved" "$scratch/out" && fail "run.sh blamed a missing frame for the $name player"
done
# The package installer: one query to dpkg for every package (a removed package that left its
# configuration counts as missing), apt only for the missing ones, and nothing said when all
# is there.
deps=$scratch/deps
mkdir -p "$deps/bin"
cp "$source_root/scripts/install-deps.sh" "$deps/"
cat >"$deps/bin/dpkg-query" <<EOF
#!/usr/bin/env bash
echo "dpkg-query \$*" >>"$deps/calls"
status=0
for p in "\$@"; do
  case "\$p" in -*) continue ;; esac
  case " \${MISSING:-} " in
    *" \$p "*) echo "dpkg-query: no packages found matching \$p" >&2; status=1 ;;
    *) case " \${REMOVED:-} " in *" \$p "*) echo "deinstall ok config-files \$p" ;; *) echo "install ok installed \$p" ;; esac ;;
  esac
done
exit \$status
EOF
printf '#!/bin/sh\necho "apt-get $*" >>"%s"\n' "$deps/calls" >"$deps/bin/apt-get"
printf '#!/bin/sh\nexec "$@"\n' >"$deps/bin/sudo"
printf '#!/bin/sh\necho de_DE.utf8\n' >"$deps/bin/locale"
chmod +x "$deps/bin/dpkg-query" "$deps/bin/apt-get" "$deps/bin/sudo" "$deps/bin/locale"
: >"$deps/calls"
PATH=$deps/bin:$PATH MISSING="cmake sox" REMOVED="xvfb" "$deps/install-deps.sh" >"$scratch/out" 2>&1 ||
  fail "install-deps.sh failed"
[ "$(grep -c '^dpkg-query ' "$deps/calls")" -eq 1 ] || fail "not one package query: $(cat "$deps/calls")"
grep -qxF "apt-get install -y -qq --no-install-recommends cmake sox xvfb" "$deps/calls" ||
  fail "not the missing packages installed: $(cat "$deps/calls")"
grep -qxF "Installing: cmake sox xvfb" "$scratch/out" || fail "the missing packages are not named"
: >"$deps/calls"
PATH=$deps/bin:$PATH "$deps/install-deps.sh" >"$scratch/out" 2>&1 || fail "install-deps.sh failed with all there"
[ ! -s "$scratch/out" ] || fail "install-deps.sh said something with all there"
[ "$(grep -c -v '^dpkg-query ' "$deps/calls")" -eq 0 ] || fail "more than the query with all there: $(cat "$deps/calls")"
[ "$(grep -c '^dpkg-query ' "$deps/calls")" -eq 1 ] || fail "not one package query with all there"
echo "scripts test passed"
