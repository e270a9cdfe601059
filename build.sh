#!/usr/bin/env bash
# The project's one entry script.
#   ./build.sh test    install what is missing, build, run every test twice:
#                      once normally, once under AddressSanitizer + UBSan,
#                      then every libFuzzer target (ZEL_FUZZ_SECONDS, default 60)
#   ./build.sh bench   build and run the benchmarks (release build)
#   ./build.sh run     build, then install the sample CD into a fresh platform
#                      root by replaying the recorded session
set -euo pipefail
cd "$(dirname "$0")"

# Debian packages the build and the tests need.
PACKAGES=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  ncompress gzip libtirpc-dev rpcbind libsqlite3-dev socat util-linux iproute2 locales
  clang libclang-rt-14-dev python3 libfreetype-dev fonts-dejavu-core libpng-dev libx11-dev
  xvfb xdotool zlib1g-dev)

jobs=$(nproc 2>/dev/null || echo 4)

# Blocks still live at exit are left on purpose (the memory manager never
# tears its chain down), so leak reports would only be noise; every other
# sanitizer finding fails the test.
export ASAN_OPTIONS=detect_leaks=0
export UBSAN_OPTIONS=print_stacktrace=1

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

build() {  # build <dir> <cmake options...>
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  ninja -C "$dir"
}

run_tests() {  # run_tests <dir>
  ctest --test-dir "$1" --output-on-failure --no-tests=error -j "$jobs" --timeout 300
}

# Runs fuzz target $3 of build dir $1 for $4 seconds on the seeds of $2 and
# the target's own; its exit status goes to $1/$3.status, its output to
# $1/$3.log.
fuzz_one() {
  local dir=$1 seeds=$2 t=$3 per=$4 bin
  bin=$(find "$dir" -type f -name "$t" -perm -u+x | head -n 1)
  # Absolute paths: a target may change its working directory at start.
  local corpus="$PWD/$dir/corpus/$t" artifacts="$PWD/$dir/artifacts/$t"
  rm -rf "$corpus" && mkdir -p "$corpus" "$artifacts"
  cp "$seeds"/* "$corpus"/
  local s
  for s in */tests/"${t}"_seeds */*/tests/"${t}"_seeds; do [ -d "$s" ] && cp "$s"/* "$corpus"/; done
  local status=0
  "$bin" -max_total_time="$per" -artifact_prefix="$artifacts/" -print_final_stats=1 \
    "$corpus" >"$dir/$t.log" 2>&1 || status=$?
  echo "$status" >"$dir/$t.status"
}

# Builds every fuzz_* target with clang (libFuzzer, ASan, UBSan) and runs
# each on a small seed corpus for ZEL_FUZZ_SECONDS (default 60) shared
# among the targets, at least 20 s each. Fails when a fuzzer finds anything.
fuzz() {
  if ! command -v clang++ >/dev/null 2>&1 || ! command -v clang >/dev/null 2>&1; then
    echo "== fuzzing skipped: clang/clang++ not found (libFuzzer needs clang)"
    return 0
  fi
  local dir=build/fuzz
  CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZEL_FUZZ=ON -DZEL_TESTS=OFF >/dev/null
  local targets
  targets=$(ninja -C "$dir" -t targets all | sed -n 's/^\(fuzz_[A-Za-z0-9_]*\): phony$/\1/p' | sort -u)
  if [ -z "$targets" ]; then
    echo "== fuzzing skipped: no fuzz_* targets"
    return 0
  fi
  # shellcheck disable=SC2086
  ninja -C "$dir" $targets
  local count per
  count=$(echo "$targets" | wc -l)
  per=$(( ${ZEL_FUZZ_SECONDS:-60} / count ))
  [ "$per" -lt 20 ] && per=20
  # Seeds made on the fly: a few texts of the tree, plain and compressed,
  # one behind header lines.
  local seeds="$dir/seeds"
  rm -rf "$seeds" && mkdir -p "$seeds"
  local n=0
  for text in build.sh CMakeLists.txt files/zformat.h; do
    [ -f "$text" ] || continue
    n=$((n + 1))
    head -c 6000 "$text" >"$seeds/plain$n"
    if command -v compress >/dev/null 2>&1; then
      head -c 6000 "$text" | compress -c >"$seeds/text$n.Z" || true
      { printf '#Zel/1 member %s\n' "$text"; cat "$seeds/text$n.Z"; } >"$seeds/member$n"
    fi
  done
  # Several targets at once (each fuzzer is one process on one core); the
  # results are reported in order when all have ended.
  local parallel
  parallel=$(( $(nproc) / 2 ))
  [ "$parallel" -lt 1 ] && parallel=1
  echo "== fuzzing $count targets for ${per}s each, $parallel at a time"
  rm -f "$dir"/*.status
  local t running=0
  for t in $targets; do
    fuzz_one "$dir" "$seeds" "$t" "$per" &
    running=$((running + 1))
    if [ "$running" -ge "$parallel" ]; then
      wait -n || true
      running=$((running - 1))
    fi
  done
  wait || true
  local failed=0
  for t in $targets; do
    if [ "$(cat "$dir/$t.status" 2>/dev/null)" != "0" ]; then
      echo "$t found a fault; input in $PWD/$dir/artifacts/$t/, log $dir/$t.log" >&2
      tail -n 40 "$dir/$t.log" >&2
      failed=1
    else
      echo "== $t: $(grep -E '^(Done|stat::number_of_executed_units)' "$dir/$t.log" | tr '\n' ' ')"
    fi
  done
  return "$failed"
}

# The main job: the sample CD, made by the build, mapped to D: of a fresh
# platform root, installed by zelsetup replaying the recorded session with
# standard input closed; the windows it shows and the copy's progress are
# echoed on standard error (ZEL_UI_ECHO), then what it installed is shown.
run_sample() {
  local dir=build/normal
  local root="$PWD/build/run/root"
  local cd="$PWD/$dir/data/cd/sample"
  local trail="$PWD/data/trails/sample_install.trail"
  rm -rf "$root"
  mkdir -p "$(dirname "$root")"
  mkdir -m 700 "$root"
  echo "D=$cd;CDFS" >"$root/drives"
  echo "== zelsetup D:\\ install -lang C -uiftrail $trail   (platform root $root)"
  local status=0
  env ZEL_PLATFORM_ROOT="$root" ZEL_UI_ECHO=1 ZEL_UI_VIEW=off \
    "$dir/setup/config/zelsetup" 'D:\' install -lang C -uiftrail "$trail" <&- || status=$?
  echo "== zelsetup ended with status $status"
  python3 tools/zel_show_install.py "$root"
  return "$status"
}

case "${1:-}" in
  test)
    install_missing
    build build/normal -DCMAKE_BUILD_TYPE=RelWithDebInfo
    build build/sanitize -DCMAKE_BUILD_TYPE=Debug -DZEL_SANITIZE=ON
    echo "== tests (normal build)"
    run_tests build/normal
    echo "== tests (AddressSanitizer + UndefinedBehaviorSanitizer)"
    run_tests build/sanitize
    fuzz
    ;;
  bench)
    install_missing
    build build/bench -DCMAKE_BUILD_TYPE=Release -DZEL_BENCH=ON -DZEL_TESTS=OFF
    for b in build/bench/bench/bench_*; do
      [ -x "$b" ] && "$b" "${@:2}"
    done
    ;;
  run)
    install_missing
    build build/normal -DCMAKE_BUILD_TYPE=RelWithDebInfo
    run_sample
    ;;
  *)
    echo "usage: $0 test | bench | run" >&2
    exit 2
    ;;
esac
