# Warning flags for our own sources only: JUCE's modules compile inside the same targets, and their
# warnings are not ours to fix.
get_target_property(KORVANE_WARNING_FLAGS juce_recommended_warning_flags INTERFACE_COMPILE_OPTIONS)
if(NOT KORVANE_WARNING_FLAGS)
    set(KORVANE_WARNING_FLAGS "")
endif()
if(KORVANE_WARNINGS_AS_ERRORS)
    list(APPEND KORVANE_WARNING_FLAGS -Werror)
endif()

# Adds our sources to a target, compiled with the warning flags above.
function(korvane_add_own_sources target)
    target_sources(${target} PRIVATE ${ARGN})
    set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "${KORVANE_WARNING_FLAGS}")
endfunction()

# Lets a test or benchmark executable compile against the plug-in's shared code: the same JUCE
# includes and definitions, linked to the library that already holds the compiled modules.
function(korvane_link_shared_code target)
    target_link_libraries(${target} PRIVATE TheKorvane)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:TheKorvane,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:TheKorvane,COMPILE_DEFINITIONS>)
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU,Clang>:-ffp-contract=off>)
endfunction()
