#!/usr/bin/env bash
# Regenerates the README's screenshot: builds the Standalone app, opens it under a private Xvfb and
# saves its editor as docs/screenshot.png.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

configure_and_build -- TheKorvane_Standalone korvane_design_layout
mkdir -p "$root/docs"
export KORVANE_DESIGN_LAYOUT="$build_dir/design-layout.json"
"$build_dir/tests/hosts/korvane_design_layout" "$KORVANE_DESIGN_LAYOUT"
python3 "$root/tests/hosts/window/run_window_test.py" \
    --standalone "$build_dir/TheKorvane_artefacts/Release/Standalone/The Korvane" \
    --out-dir "$build_dir/test-artefacts/screenshot" \
    --face-png "$root/docs/screenshot.png"
