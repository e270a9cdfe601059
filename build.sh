#!/usr/bin/env bash
# The project's one entry script.
#   ./build.sh test    install what is missing, build, run every test twice:
#                      once normally, once under AddressSanitizer + UBSan
#   ./build.sh bench   build and run the benchmarks (release build)
set -euo pipefail
cd "$(dirname "$0")"

# Debian packages the build and the tests need.
PACKAGES=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  ncompress gzip libtirpc-dev rpcbind libsqlite3-dev socat util-linux iproute2 locales
  clang libclang-rt-14-dev python3)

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

case "${1:-}" in
  test)
    install_missing
    build build/normal -DCMAKE_BUILD_TYPE=RelWithDebInfo
    build build/sanitize -DCMAKE_BUILD_TYPE=Debug -DZEL_SANITIZE=ON
    echo "== tests (normal build)"
    run_tests build/normal
    echo "== tests (AddressSanitizer + UndefinedBehaviorSanitizer)"
    run_tests build/sanitize
    ;;
  bench)
    install_missing
    build build/bench -DCMAKE_BUILD_TYPE=Release -DZEL_BENCH=ON -DZEL_TESTS=OFF
    for b in build/bench/bench/bench_*; do
      [ -x "$b" ] && "$b" "${@:2}"
    done
    ;;
  *)
    echo "usage: $0 test | bench" >&2
    exit 2
    ;;
esac
