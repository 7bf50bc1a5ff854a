#!/usr/bin/env bash
# Sets up the machine, builds everything and runs the whole test suite; non-zero on any failure.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

configure_and_build -DKORVANE_WARNINGS_AS_ERRORS=ON

ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" --timeout 600
