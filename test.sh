#!/usr/bin/env bash
# The whole test run: installs what is missing, builds, and runs every test level:
# unit, replay, level check, the level tools and the solver, soak, art and sound checks, the SDL
# platform in a private Xvfb and the end-to-end suite (release build with warnings as errors), the
# Debian package, the unit and replay tests again under ASan + UBSan, and each fuzzer briefly.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
ff_install_deps "${FF_BUILD_PACKAGES[@]}" "${FF_TEST_PACKAGES[@]}"

jobs=$(nproc)
failed=()

echo "== Build and test (warnings are errors)"
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$jobs"

# The sanitised and fuzzing builds compile while the suites run: much of the suites' time is the
# game running at its own pace in a window, and no test counts seconds, so a busy machine only
# makes them slower. Their output is shown when they fail.
mkdir -p build
other_builds_log=build/other-builds.log
(
  cmake --preset asan >/dev/null && cmake --build --preset asan -j "$jobs" &&
    cmake --preset fuzz >/dev/null && cmake --build build/fuzz --target ff_fuzzers -j "$jobs"
) >"$other_builds_log" 2>&1 &
other_builds=$!

ctest --preset ci -j "$jobs" || failed+=("tests")

# The package test is mostly dpkg and apt at work on their own files: it runs beside the
# sanitised suites, and its output is shown when they are done.
package_log=build/package-test.log
scripts/package_test.sh build/ci >"$package_log" 2>&1 &
package=$!

echo "== The sanitised and fuzzing builds"
if wait "$other_builds"; then
  echo "built (log: $other_builds_log)"
  echo "== Unit and replay tests under AddressSanitizer and UndefinedBehaviorSanitizer"
  ctest --preset asan -j "$jobs" || failed+=("sanitizers")
  echo "== Fuzzers, briefly"
  scripts/fuzz.sh 20 || failed+=("fuzzing")
else
  cat "$other_builds_log"
  failed+=("sanitizer and fuzzer builds")
fi

echo "== The Debian package: build, install, start, remove"
wait "$package" || failed+=("package")
cat "$package_log"

if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "All tests passed."
