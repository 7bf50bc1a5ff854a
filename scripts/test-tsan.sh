#!/usr/bin/env bash
# The tests that run the processor from several threads at once, under ThreadSanitizer: a data race
# fails them even when it happens to do no harm. Run it by hand: CI only builds these tests (see
# scripts/test.sh). A new test suite that starts threads of its own belongs in the pattern below.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

build_tsan
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" --timeout 900 \
          -R '(HostThreads|HostLoad|LoadRace|MessageThreadGate[A-Za-z]*|ParkedRecall|PostedWork[A-Za-z]*|PresetConcurrency|PresetRecall|ProcessorFades|TimerStopped[A-Za-z]*|UpdateService)\.'
