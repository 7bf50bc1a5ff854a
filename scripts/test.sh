#!/usr/bin/env bash
# Sets up the machine, builds everything and runs the whole test suite; non-zero on any failure.
# Then the checking build, which CI runs too: the unit and window tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, with JUCE's assertions as failures, and our own lilv host built the same
# way with the LV2 plug-in (the other real hosts load the plug-in into processes of their own and stay
# in the Release suite). Last, the ThreadSanitizer build of the unit tests, built so that it can't stop
# building unseen; the threaded tests run under it by hand (scripts/test-tsan.sh).
# KORVANE_SKIP_SANITIZERS=1 runs the Release suite only.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# Tests that need X start a private Xvfb and say so; everything else runs with no display, so
# nothing connects by default to ":0", which may be one of those private servers.
export DISPLAY=none

configure_and_build -DKORVANE_WARNINGS_AS_ERRORS=ON
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" --timeout 600

[ "${KORVANE_SKIP_SANITIZERS:-0}" = 1 ] && exit 0

build_dir="${KORVANE_ASAN_BUILD_DIR:-$root/build-asan}"
configure_and_build -DKORVANE_WARNINGS_AS_ERRORS=ON -DKORVANE_SANITIZE=address,undefined -DKORVANE_BUILD_BENCHMARKS=OFF -- korvane_tests korvane_window_tests korvane_lv2_host_tests
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" --timeout 900

build_tsan
