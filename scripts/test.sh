#!/bin/bash
# Installs what is needed, builds, and runs every test three times: in a
# normal build, a ThreadSanitizer build and an AddressSanitizer+UBSan build,
# the editor's, the dialog server's and the message box's windows included.
# Tests run under a virtual X server, so windows open. The sanitizers pass
# over what outside libraries do among themselves as scripts/tsan.supp and
# scripts/lsan.supp say, and nothing else: any other report, of a test
# program or of a program a test starts, fails the run.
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
  # A sanitizer writes its reports to <build-dir>/sanitizer-reports (the
  # log_path the caller gives, one file per process that reported), and any
  # file there fails the run: a report in a first try that a second try
  # does not repeat, and one of a program a test starts (the editor, the
  # dialog server, the message box, a helper), which its test may not see.
  local reports="$dir/sanitizer-reports" status=0
  rm -rf "$reports"
  mkdir -p "$reports"
  (cd "$dir" && xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    ctest --output-on-failure -j"$0" --timeout 300 -LE windows "${@}" &&
    ctest --output-on-failure -j"$0" --timeout 300 -L windows --repeat until-pass:2 --no-tests=ignore "${@}"' \
    "$jobs" "$@") || status=$?
  if [ -n "$(ls -A "$reports")" ]; then
    for report in "$reports"/*; do
      echo "=== sanitizer report $report"
      cat "$report"
    done
    echo "=== $(ls "$reports" | wc -l) sanitizer report(s) in $reports"
    return 1
  fi
  return "$status"
}

# The test trees keep line tables only: a report or a stack still names the
# file, line and function, and each tree builds in about a quarter less time.
lines_only=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")

echo "=== normal build"
"$root/scripts/build.sh" "$root/build/test" "${lines_only[@]}"
run_ctest "$root/build/test"

echo "=== ThreadSanitizer build (every test)"
"$root/scripts/build.sh" "$root/build/tsan" -DZEL_SANITIZE=thread -DZEL_BUILD_BENCH=OFF "${lines_only[@]}"
# TSan needs a fixed address layout on kernels with high mmap entropy. The
# programs the tests start (dialog server, message box, editor, helpers)
# inherit the options.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan.supp log_path=$root/build/tsan/sanitizer-reports/tsan log_exe_name=1" \
  setarch "$(uname -m)" -R bash -c "$(declare -f run_ctest); jobs=$jobs; run_ctest '$root/build/tsan'"

echo "=== AddressSanitizer+UBSan build (every test)"
"$root/scripts/build.sh" "$root/build/asan" -DZEL_SANITIZE=address -DZEL_BUILD_BENCH=OFF "${lines_only[@]}"
# The UBSan runtime writes its own report to standard error only; aborting
# after it leaves AddressSanitizer's report of the abort, with the UBSan
# handler on its stack, in the reports. (Both get the log_path: the UBSan
# runtime sets the report path the two share.) The leak check does not
# list the suppressions it used, which it would in a file of every GUI
# program, report or none. The accessibility bridge is not loaded: what it
# keeps of its bus connection comes through GLib's allocator, whose frames
# carry no frame pointers, so its leaks could be told from ours only by the
# allocator's name.
asan_reports="log_path=$root/build/asan/sanitizer-reports/asan log_exe_name=1"
ASAN_OPTIONS="detect_leaks=1 handle_abort=1 $asan_reports" \
  UBSAN_OPTIONS="print_stacktrace=1 abort_on_error=1 $asan_reports" \
  LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp print_suppressions=0" NO_AT_BRIDGE=1 \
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
