#!/usr/bin/env bash
# Prepares a Debian 12 machine for building and testing: system packages and the JUCE 8 source tree.
# Safe to run again: each step skips what is already in place.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps="$root/.deps"
juce_version="8.0.6+ds-2"
juce_dir="$deps/juce-$juce_version"

packages=(
    build-essential cmake ninja-build pkg-config dpkg-dev xz-utils patch
    libx11-dev libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev libxext-dev
    libfreetype-dev libfontconfig1-dev libasound2-dev libcurl4-openssl-dev
    libpng-dev libjpeg-dev zlib1g-dev libjack-jackd2-dev liblilv-dev
    fontconfig fonts-dejavu-core  # a system sans-serif for the font fallback path
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    # hosts and tools for the end-to-end tests
    jackd2 jalv ecasound ardour xvfb xauth lv2-dev sordi serdi sox python3
    xdotool x11-apps netpbm  # window tests: synthetic clicks, xwd captures, PNG conversion
    openbox x11-utils  # a window manager for the window tests that need one, as a desktop has; xprop, xwininfo
)

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    as_root apt-get update -qq
    # jackd2 asks about realtime priority; answer it up front so the install never waits for input.
    echo "jackd2 jackd/tweak_rt_limits boolean false" | as_root debconf-set-selections
    DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if [ ! -f "$juce_dir.orig/CMakeLists.txt" ] && [ ! -f "$juce_dir/CMakeLists.txt" ]; then
    echo "setup: fetching JUCE $juce_version source"
    work="$deps/apt"
    rm -rf "$work"
    mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/src"
    # Debian 13 carries the JUCE 8 source; use only the mirror this machine's apt already names.
    mirror="$(grep -hoE 'https?://[^ ]+/debian/?( |$)' /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list 2>/dev/null \
              | grep -v security | head -n 1 | tr -d ' ' || true)"
    if [ -z "$mirror" ]; then
        echo "setup: no Debian mirror found in /etc/apt/sources.list or /etc/apt/sources.list.d;" \
             "add the machine's Debian mirror to apt's sources, or pass -DKORVANE_JUCE_DIR to CMake" >&2
        exit 1
    fi
    echo "deb-src ${mirror%/} trixie main" > "$work/sources.list"
    apt_opts=(-o Dir::Etc::sourcelist="$work/sources.list" -o Dir::Etc::sourceparts=-
              -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache")
    apt-get "${apt_opts[@]}" update -qq
    (cd "$work/src" && apt-get "${apt_opts[@]}" source --download-only "juce=$juce_version" 2>&1 | grep -v '^W: Download is performed unsandboxed' || true)
    dsc="$(ls "$work"/src/juce_*.dsc)"
    rm -rf "$juce_dir.tmp"
    # apt has already checked the files against the signed archive index; the uploader's own
    # signature on the .dsc needs a keyring we don't have and adds nothing to that.
    dpkg-source -q -x "$dsc" "$juce_dir.tmp" >/dev/null 2>&1
    mv "$juce_dir.tmp" "$juce_dir.orig"
    rm -rf "$work" "$deps"/juce_*.orig.tar.*
fi

# Our own changes to JUCE (patches/juce/*.patch, each says why) go onto a copy of the unpacked tree.
# The stamp names the patches applied; when they change, the copy is made anew from the pristine one.
if [ ! -d "$juce_dir.orig" ] && [ ! -f "$juce_dir/.korvane-patches" ]; then
    mv "$juce_dir" "$juce_dir.orig"  # unpacked before we kept patches: still pristine
fi
patches=("$root"/patches/juce/*.patch)
[ -e "${patches[0]}" ] || patches=()
stamp="$(for p in "${patches[@]}"; do basename "$p"; cat "$p"; done | sha256sum | cut -d' ' -f1)"
if [ "$(cat "$juce_dir/.korvane-patches" 2>/dev/null)" != "$stamp" ]; then
    echo "setup: applying our JUCE patches"
    rm -rf "$juce_dir.tmp"
    cp -a "$juce_dir.orig" "$juce_dir.tmp"
    for p in "${patches[@]}"; do
        patch -d "$juce_dir.tmp" -p1 -s --forward --no-backup-if-mismatch < "$p"
    done
    echo "$stamp" > "$juce_dir.tmp/.korvane-patches"
    rm -rf "$juce_dir"
    mv "$juce_dir.tmp" "$juce_dir"
fi

echo "$juce_dir"
