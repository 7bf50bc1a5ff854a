# Our own LV2 host on lilv and its tests. Included by the host tests, and by a checking build with
# AddressSanitizer: this host is a process of ours, so it is built with the sanitizers too and loads
# that build's plug-in, whose teardown under a host's own threads it checks.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LILV REQUIRED IMPORTED_TARGET lilv-0)
add_executable(korvane_lv2_host_tests "${CMAKE_CURRENT_LIST_DIR}/Lv2Host.cpp" "${CMAKE_CURRENT_LIST_DIR}/Lv2HostTest.cpp")
target_compile_definitions(korvane_lv2_host_tests PRIVATE
    KORVANE_LV2_BUNDLE="$<GENEX_EVAL:$<TARGET_PROPERTY:TheKorvane_LV2,JUCE_PLUGIN_ARTEFACT_FILE>>"
    KORVANE_LV2_URI="${KORVANE_LV2_URI}")
target_include_directories(korvane_lv2_host_tests PRIVATE "${PROJECT_SOURCE_DIR}")
target_link_libraries(korvane_lv2_host_tests PRIVATE PkgConfig::LILV GTest::gtest GTest::gtest_main)
korvane_own_target_warnings(korvane_lv2_host_tests)
add_dependencies(korvane_lv2_host_tests TheKorvane_LV2)
# The plug-in opens an X display if it finds one (":0" when DISPLAY is unset). This host shows no
# window, so it names a display nobody runs, rather than one that another job may stop mid-test.
gtest_discover_tests(korvane_lv2_host_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                     PROPERTIES LABELS "host" TIMEOUT 300
                                ENVIRONMENT "KORVANE_TEST_ARTEFACTS=${CMAKE_BINARY_DIR}/test-artefacts;DISPLAY=:65000")
