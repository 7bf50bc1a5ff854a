# Run by JUCE's project() (CMAKE_PROJECT_JUCE_INCLUDE): JUCE configures and builds juceaide under
# ${JUCE_BINARY_DIR}/tools, so pointing that folder at another build's makes JUCE find its juceaide
# built and up to date. JUCE writes nothing else there but its package config files.
set(JUCE_BINARY_DIR "${KORVANE_JUCE_TOOLS_FROM}")
