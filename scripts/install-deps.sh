#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the benchmarks need.
# Idempotent: it asks apt only for what is missing and says nothing when all is there.
set -euo pipefail

packages=(
  # toolchain and test harness
  build-essential cmake ninja-build pkg-config clang-format-14 lld
  libgtest-dev libgmock-dev libbenchmark-dev
  # libraries the engine links
  zlib1g-dev libucl-dev libjpeg62-turbo-dev libfreetype-dev
  libogg-dev libvorbis-dev libtheora-dev libode-dev
  libopenal-dev libalut-dev
  libegl-dev libgles-dev libx11-dev libxrandr-dev libegl-mesa0 libgl1-mesa-dri
  # tools the tests compare against (sox measures the sound written to WAV files,
  # vorbis-tools decodes and checks Ogg Vorbis files and makes the test music, xmllint
  # puts XML documents in canonical form)
  imagemagick libjpeg-turbo-progs python3-numpy lua5.1 etc1tool sox vorbis-tools libxml2-utils
  # the player's file tests hold or fail one system call of the real player
  strace
  # the font tests: a TrueType font to rasterise and Unicode's character database
  fonts-dejavu-core unicode-data
  # the window tests: a virtual X server, a client that closes windows, display queries, and
  # window managers that treat a window differently (click to focus or not, size hints
  # honoured or not)
  xvfb xdotool x11-utils openbox twm fluxbox
  # the script VM under valgrind, in the build without sanitizers
  valgrind
  # failures injected into the real player's system calls (a save that cannot be read)
  strace
  # a file system of the tests' own without hard links (FUSE), for the saves kept on it
  fuse3 libfuse3-dev
  # libfaketime steps the wall clock under the clock tests of the Timer and of the player
  faketime
  # the fuzz targets (scripts/fuzz.sh): clang with its libFuzzer runtime
  clang libclang-rt-14-dev
  # the HTTP client's tests against a real web server (a paused download resumed from it)
  lighttpd
  # benchmark-only comparisons
  libxml2-dev libfftw3-dev liblua5.1-0-dev luajit libmeshoptimizer-dev libgsl-dev curl
  # a decimal-comma locale, so tests can show that number text ignores the process locale
  locales
  # the microphone test: a sound server of its own, whose capture OpenAL Soft reads
  pulseaudio pulseaudio-utils
)

# One query for them all: dpkg names each installed package, and says nothing of the others
# (it ends with 1 when some are unknown to it).
status=$(dpkg-query -W -f='${Status} ${Package}\n' "${packages[@]}" 2>/dev/null || true)
declare -A installed=()
while read -r _ _ state name; do
  [ "$state" = installed ] && installed[$name]=1
done <<<"$status"
missing=()
for p in "${packages[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
if [ ${#missing[@]} -ne 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The list is read whole before it is searched: under pipefail, grep -q leaving at the first
# match may end the lister by SIGPIPE, and the locale would be made again for nothing.
if ! grep -qix 'de_DE\.utf-\?8' <<<"$(locale -a 2>/dev/null)"; then
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
