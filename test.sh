#!/usr/bin/env bash
# The whole test run: installs what is missing, builds, and runs every test level:
# unit, replay, level check, the level tools and the solver, soak, art and sound checks, the SDL
# platform in a private Xvfb and the end-to-end suite (release build with warnings as errors), the
# Debian package, the unit and replay tests again under ASan + UBSan, each fuzzer briefly, and the
# browser version in a headless Chromium.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
ff_install_deps "${FF_BUILD_PACKAGES[@]}" "${FF_TEST_PACKAGES[@]}" "${FF_WEB_PACKAGES[@]}" "${FF_WEB_TEST_PACKAGES[@]}"

jobs=$(nproc)
failed=()

echo "== Build and test (warnings are errors)"
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$jobs"

# The sanitised suites and the fuzzers each build and run while the ci suites run: much of the
# ci suites' time is the game running at its own pace in a window, and no test counts seconds, so
# a busy machine only makes them slower. Their output is shown once the ci suites are done.
mkdir -p build
sanitized_build_log=build/sanitized-build.log
sanitized_log=build/sanitized.log
(
  { cmake --preset asan && cmake --build --preset asan -j "$jobs"; } >"$sanitized_build_log" 2>&1 || exit 2
  ctest --preset asan -j "$jobs" || exit 1
) >"$sanitized_log" 2>&1 &
sanitized=$!
fuzz_log=build/fuzz.log
scripts/fuzz.sh 20 >"$fuzz_log" 2>&1 &
fuzz=$!

# The package test is mostly dpkg and apt at work on their own files, and the ci suites never
# start the installed game: it runs beside them.
package_log=build/package-test.log
scripts/package_test.sh build/ci >"$package_log" 2>&1 &
package=$!

# The browser version is built from the ci build's data and tested beside its desktop game; it
# runs beside the ci suites too.
web_build_log=build/web-build.log
web_log=build/web-test.log
(
  FF_JOBS=4 scripts/build_web.sh build/ci >"$web_build_log" 2>&1 || exit 2
  /usr/bin/python3 tests/web/cases.py --site build/web/site --native build/ci/game --work build/web-work || exit 1
) >"$web_log" 2>&1 &
web=$!

ctest --preset ci -j "$jobs" || failed+=("tests")

echo "== Unit and replay tests under AddressSanitizer and UndefinedBehaviorSanitizer"
if wait "$sanitized"; then status=0; else status=$?; fi
if [ "$status" -eq 2 ]; then
  cat "$sanitized_build_log"
  failed+=("sanitizer build")
else
  cat "$sanitized_log"
  [ "$status" -eq 0 ] || failed+=("sanitizers")
fi

echo "== Fuzzers, briefly"
# Its build's output only when something failed.
if wait "$fuzz"; then
  grep '^fuzz ' "$fuzz_log" || true
else
  cat "$fuzz_log"
  failed+=("fuzzing")
fi

echo "== The Debian package: build, install, start, remove"
wait "$package" || failed+=("package")
cat "$package_log"

echo "== The browser version in headless Chromium"
if wait "$web"; then status=0; else status=$?; fi
[ "$status" -eq 2 ] && cat "$web_build_log"
cat "$web_log"
[ "$status" -eq 0 ] || failed+=("browser")

if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "All tests passed."
