# VST3 in Ardour 7: the built bundle is scanned by Ardour's own VST3 scanner, inserted on an
# audio track of a headless session (ardour7-lua, "None (Dummy)" backend) and a generated
# signal is exported through it. See ardour/run_ardour_vst3.py for the mechanics.
#
# The tests need the TheKorvane_VST3 target built; they run in fresh temporary HOME/XDG
# folders and can run in parallel with anything else.

find_program(KORVANE_ARDOUR_LUA ardour7-lua)
find_program(KORVANE_ARDOUR_VST3_SCANNER ardour-vst3-scanner PATHS /usr/lib/ardour7 NO_DEFAULT_PATH)
find_package(Python3 COMPONENTS Interpreter)

# How the driver judges the end of a session script, with a stand-in for Ardour: needs neither.
if(Python3_Interpreter_FOUND)
    add_test(NAME ArdourDriver.JudgesHowTheHostEnds
             COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_SOURCE_DIR}/ardour/run_lua_outcome_test.py")
    set_tests_properties(ArdourDriver.JudgesHowTheHostEnds PROPERTIES TIMEOUT 60 LABELS "host;ardour")
endif()

set(_korvane_ardour_tests ArdourVst3.BypassAndDriveReadBack ArdourVst3.Defaults ArdourVst3.Driven
                          ArdourVst3.ReopenKeepsValues ArdourVst3.ReopenKeepsHandedInSlots)

if(NOT TARGET TheKorvane_VST3)
    message(STATUS "Ardour VST3 host tests skipped: the VST3 format is not built")
    return()
endif()

if(NOT KORVANE_ARDOUR_LUA OR NOT KORVANE_ARDOUR_VST3_SCANNER OR NOT Python3_Interpreter_FOUND)
    message(STATUS "Ardour VST3 host tests disabled: needs ardour7-lua and Ardour's VST3 scanner "
                   "(Debian package ardour) and python3")
    foreach(_name IN LISTS _korvane_ardour_tests)
        add_test(NAME ${_name} COMMAND ardour7-lua-not-found)
        set_tests_properties(${_name} PROPERTIES DISABLED TRUE LABELS "host;ardour")
    endforeach()
    return()
endif()

set(_korvane_vst3_bundle "${CMAKE_BINARY_DIR}/TheKorvane_artefacts/$<CONFIG>/VST3/The Korvane.vst3")
set(_korvane_ardour_test "${CMAKE_CURRENT_SOURCE_DIR}/ardour/ardour_vst3_test.py")
set(_korvane_ardour_state_test "${CMAKE_CURRENT_SOURCE_DIR}/ardour/ardour_state_test.py")
set(_korvane_ardour_env "ARDOUR_LUA=${KORVANE_ARDOUR_LUA};ARDOUR_VST3_SCANNER=${KORVANE_ARDOUR_VST3_SCANNER}")

# Expect offset 0: Ardour's export compensates whatever latency the plug-in reports, so any
# other lag means the reported latency is wrong.
function(korvane_add_ardour_test name)
    add_test(NAME ${name}
             COMMAND "${Python3_EXECUTABLE}" "${_korvane_ardour_test}"
                     --bundle "${_korvane_vst3_bundle}"
                     --artefacts "${CMAKE_BINARY_DIR}/test-artefacts/${name}"
                     --expect-offset 0 --timeout 100
                     ${ARGN})
    set_tests_properties(${name} PROPERTIES
                         TIMEOUT 150
                         LABELS "host;ardour"
                         ENVIRONMENT "${_korvane_ardour_env}")
endfunction()

# Every case: Ardour must see a latency of 59 samples, which is what the oversampling filters
# delay the signal by at 48 kHz (not taken from the code: a changed filter must fail here).
#
# Bypass engaged: the render must be the input, and both values must read back as set.
korvane_add_ardour_test(ArdourVst3.BypassAndDriveReadBack --expect-latency 59 --param "Bypass=1" --param "LOW Drive=0.25")

# Default settings and a driven band: the render must be the processor's own rendering of the same
# signal. Parameters set in the running session glide in over the leading silence, which leaves
# float-rounding differences against a rendering that starts on them. On their own, the default
# render must keep the signal's delay, magnitude response and level, and the driven one must add
# a third harmonic to the 440 Hz sine that the signal lacks.
korvane_add_ardour_test(ArdourVst3.Defaults --render-tool "$<TARGET_FILE:korvane_render>" --tolerance 1e-6
                        --expect-latency 59 --expect-flat 0.1)
korvane_add_ardour_test(ArdourVst3.Driven --render-tool "$<TARGET_FILE:korvane_render>" --tolerance 1e-4
                        --expect-latency 59 --expect-harmonic 1:440:3:-40
                        --param "MID Drive=0.75" --param "MID Mode=1" --param "LOW Drive=0.5"
                        --reference-param midDriveDb=18 --reference-param midMode=3 --reference-param lowDriveDb=12)

# Saving and reopening a session. Every value is read back through Ardour; the values are on the
# parameters' own grids (130 Hz for the crossover, as the plug-in reports it), because Ardour reads
# back an off-grid value as it was set until the session is reopened, then as the plug-in snapped it.
# The render leaves float-rounding differences against the reference, as in ArdourVst3.Driven.
add_test(NAME ArdourVst3.ReopenKeepsValues
         COMMAND "${Python3_EXECUTABLE}" "${_korvane_ardour_state_test}" --case values
                 --bundle "${_korvane_vst3_bundle}"
                 --artefacts "${CMAKE_BINARY_DIR}/test-artefacts/ArdourVst3.ReopenKeepsValues"
                 --render-tool "$<TARGET_FILE:korvane_render>" --tolerance 1e-4
                 --param "LOW Drive=0.5" --param "MID Mode=1" --param "HIGH Mix=0.625"
                 --param "Output Trim=0.375" --param "Global Mix=0.875" --param "Auto Gain=1"
                 --param "Low/Mid Crossover=0.37010717391967773")

# A saved state with two different compare slots and slot B live, handed to the plug-in inside the
# session file, comes back unchanged when Ardour saves the session again. Each slot carries its own
# current preset, with names beyond ASCII.
add_test(NAME ArdourVst3.ReopenKeepsHandedInSlots
         COMMAND "${Python3_EXECUTABLE}" "${_korvane_ardour_state_test}" --case slots
                 --bundle "${_korvane_vst3_bundle}"
                 --artefacts "${CMAKE_BINARY_DIR}/test-artefacts/ArdourVst3.ReopenKeepsHandedInSlots"
                 --state-tool "$<TARGET_FILE:korvane_state>"
                 --param "MID Drive=0.75"
                 --slot-a lowDriveDb=7.5 --slot-a midMode=2 --slot-a crossoverLowMidHz=400 --slot-a highMixPct=40
                 --slot-b highDriveDb=12 --slot-b outputTrimDb=-3.5 --slot-b autoGain=1 --slot-b globalMixPct=62.5
                 --slot-b crossoverMidHighHz=5000 --slot-b lowMode=3
                 --slot-a-preset "/presets/Bright Edge.korvanepreset"
                 --slot-b-preset "/presets/Chaleur d'été.korvanepreset")

set_tests_properties(ArdourVst3.ReopenKeepsValues ArdourVst3.ReopenKeepsHandedInSlots PROPERTIES
                     TIMEOUT 150
                     LABELS "host;ardour"
                     ENVIRONMENT "${_korvane_ardour_env}")
