#!/usr/bin/env bash
# Installs what the project needs (only what is missing), builds, and runs a task.
#   scripts/setup.sh run     install, build, run the service on a demo database
#   scripts/setup.sh test    install, build, run every test
#   scripts/setup.sh build   install and build only
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
task=${1:-test}
build_dir=${ORV_BUILD_DIR:-$root/build}
jobs=$(nproc)

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

install_packages() {
  local missing=()
  while read -r pkg; do
    [[ -z "$pkg" || "$pkg" == \#* ]] && continue
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done < "$root/scripts/packages.txt"
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root apt-get update -qq
    # The packaged services are not wanted running: tests start what they need.
    as_root env DEBIAN_FRONTEND=noninteractive RUNLEVEL=1 apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# build <folder> [cmake options...]; ORV_BUILD_TARGET names one target to build.
build() {
  local dir=$1
  shift
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${ORV_BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs" ${ORV_BUILD_TARGET:+--target "$ORV_BUILD_TARGET"}
}

# The tests run on a build with AddressSanitizer and UndefinedBehaviorSanitizer.
# Leak checking stays off: the Firebird engine's threads are still winding down
# at exit, and the leak checker's tracer sometimes crashes on them.
run_tests() {
  local dir=$1
  # shellcheck source=scripts/fbserver.sh
  source "$root/scripts/fbserver.sh"
  fbserver_start
  trap fbserver_stop EXIT
  (cd "$dir" &&
    ASAN_OPTIONS="detect_leaks=0" UBSAN_OPTIONS="print_stacktrace=1" \
      ctest --output-on-failure -j "$jobs" --timeout 900)
}

install_packages
case "$task" in
  build) build "$build_dir" ;;
  run)
    ORV_BUILD_TARGET=OrvAdmServerService build "$build_dir"
    # shellcheck source=scripts/demo.sh
    source "$root/scripts/demo.sh"
    run_demo "$build_dir" "${ORV_DEMO_DIR:-$root/demo}"
    ;;
  test)
    test_dir=${ORV_TEST_BUILD_DIR:-$root/build-test}
    build "$test_dir" -DORV_SANITIZE=ON
    run_tests "$test_dir"
    ;;
  *) echo "usage: $0 [run|test|build]" >&2; exit 2 ;;
esac
