#!/usr/bin/env bash
# Sets up the machine, builds the plug-in, installs the LV2 and VST3 bundles into this user's
# plug-in folders and starts the standalone app when there is a display.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

configure_and_build -- TheKorvane_LV2 TheKorvane_VST3 TheKorvane_Standalone

artefacts="$build_dir/TheKorvane_artefacts/Release"
install_bundle() {
    local bundle="$1" destination="$2"
    mkdir -p "$destination"
    rm -rf "$destination/$(basename "$bundle")"
    cp -R "$bundle" "$destination/"
    echo "installed $destination/$(basename "$bundle")"
}
install_bundle "$artefacts/LV2/The Korvane.lv2" "$HOME/.lv2"
install_bundle "$artefacts/VST3/The Korvane.vst3" "$HOME/.vst3"

standalone="$artefacts/Standalone/The Korvane"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "starting $standalone"
    exec "$standalone"
else
    echo "No display: the plug-ins are installed for your hosts; start the standalone app on a desktop with"
    echo "  \"$standalone\""
fi
