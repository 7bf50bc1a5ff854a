# Shared by run.sh and test.sh: set up the machine, then configure and build one build folder.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${KORVANE_BUILD_DIR:-$root/build}"
release_dir="$build_dir"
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
    local generator=() uses=Ninja
    if [ -f "$build_dir/CMakeCache.txt" ]; then
        uses="$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$build_dir/CMakeCache.txt")"
    else
        generator=(-G Ninja)
    fi

    # Another folder takes the juceaide the Release folder built, rather than build it again.
    local tools="$release_dir/JUCE/tools/CMakeCache.txt"
    if [ "$build_dir" != "$release_dir" ] && [ -f "$tools" ] && grep -qx "CMAKE_GENERATOR:INTERNAL=$uses" "$tools"; then
        options+=("-DKORVANE_JUCE_TOOLS_FROM=$release_dir/JUCE")
    fi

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
