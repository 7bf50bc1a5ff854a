# Shared by run.sh and test.sh: set up the machine, then configure and build one build folder.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${KORVANE_BUILD_DIR:-$root/build}"
jobs="$(nproc)"
export CMAKE_BUILD_PARALLEL_LEVEL="$jobs"  # also reaches JUCE's own helper build at configure time
export CCACHE_BASEDIR="$root"

bash "$root/scripts/setup.sh" >/dev/null

# configure_and_build [cmake option ...] -- [target ...]
configure_and_build() {
    local options=() targets=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do options+=("$1"); shift; done
    [ $# -gt 0 ] && shift
    targets=("$@")

    # Ninja keeps both cores busy across targets; a folder made earlier keeps the generator it has.
    local generator=()
    [ -f "$build_dir/CMakeCache.txt" ] || generator=(-G Ninja)

    cmake -S "$root" -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release "${options[@]}" >/dev/null
    if [ "${#targets[@]}" -gt 0 ]; then
        cmake --build "$build_dir" -j "$jobs" --target "${targets[@]}"
    else
        cmake --build "$build_dir" -j "$jobs"
    fi
}

# The ThreadSanitizer build of the unit tests (build-tsan), for scripts/test-tsan.sh and scripts/test.sh.
build_tsan() {
    build_dir="${KORVANE_TSAN_BUILD_DIR:-$root/build-tsan}"
    configure_and_build -DKORVANE_WARNINGS_AS_ERRORS=ON -DKORVANE_SANITIZE=thread -DKORVANE_BUILD_BENCHMARKS=OFF -- korvane_tests
}
