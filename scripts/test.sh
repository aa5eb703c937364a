#!/bin/bash
# Installs what is needed, builds, and runs every test three times: in a
# normal build, a ThreadSanitizer build and an AddressSanitizer+UBSan build,
# the editor's, the dialog server's and the message box's windows included.
# Tests run under a virtual X server, so windows open. The sanitizers pass
# over what outside libraries do among themselves as scripts/tsan.supp and
# scripts/lsan.supp say, and nothing else.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
mkdir -p "$root/build"
jobs="$(nproc)"

run_ctest() {  # <build-dir> [ctest options...]
  local dir="$1"; shift
  # Tests labelled "...-windows" drive the shared X server with synthesized
  # input: one that loses a race with the server gets a second run; a real
  # fault fails both. Every other test has one run.
  (cd "$dir" && xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    ctest --output-on-failure -j"$0" --timeout 300 -LE windows "${@}" &&
    ctest --output-on-failure -j"$0" --timeout 300 -L windows --repeat until-pass:2 --no-tests=ignore "${@}"' \
    "$jobs" "$@")
}

echo "=== normal build"
"$root/scripts/build.sh" "$root/build/test"
run_ctest "$root/build/test"

echo "=== ThreadSanitizer build (every test)"
"$root/scripts/build.sh" "$root/build/tsan" -DZEL_SANITIZE=thread -DZEL_BUILD_BENCH=OFF
# TSan needs a fixed address layout on kernels with high mmap entropy. The
# programs the tests start (dialog server, message box, editor, helpers)
# inherit the options.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan.supp" \
  setarch "$(uname -m)" -R bash -c "$(declare -f run_ctest); jobs=$jobs; run_ctest '$root/build/tsan'"

echo "=== AddressSanitizer+UBSan build (every test)"
"$root/scripts/build.sh" "$root/build/asan" -DZEL_SANITIZE=address -DZEL_BUILD_BENCH=OFF
ASAN_OPTIONS="detect_leaks=1" LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp" UBSAN_OPTIONS="print_stacktrace=1" \
  run_ctest "$root/build/asan"
echo "=== brief fuzz runs (clang, libFuzzer, AddressSanitizer+UBSan)"
fuzz="$root/build/fuzz"
mkdir -p "$fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz" -DZEL_BUILD_FUZZ=ON -DZEL_BUILD_TESTS=OFF \
  -DZEL_BUILD_BENCH=OFF -DZEL_BUILD_GUI=OFF > "$fuzz.configure.log" 2>&1 || { cat "$fuzz.configure.log"; exit 1; }
fuzz_targets=$(cmake --build "$fuzz" --target help | sed -n 's/^\.\.\. \([A-Za-z0-9]*Fuzz\)$/\1/p')
cmake --build "$fuzz" -j"$jobs" --target $fuzz_targets
(cd "$fuzz" && ctest --output-on-failure -j"$jobs" -L fuzz)
echo "=== all tests passed"
