# Warning flags for our own sources only: JUCE's modules compile inside the same targets, and their
# warnings are not ours to fix.
set(KORVANE_WARNINGS_AS_ERRORS_FLAGS "")
if(KORVANE_WARNINGS_AS_ERRORS)
    set(KORVANE_WARNINGS_AS_ERRORS_FLAGS -Werror)
endif()
get_target_property(KORVANE_WARNING_FLAGS juce_recommended_warning_flags INTERFACE_COMPILE_OPTIONS)
if(NOT KORVANE_WARNING_FLAGS)
    set(KORVANE_WARNING_FLAGS "")
endif()
list(APPEND KORVANE_WARNING_FLAGS ${KORVANE_WARNINGS_AS_ERRORS_FLAGS})

# Bit-exact DSP: no fused multiply-add contraction, no host-specific instruction sets. Every target
# that compiles our code compiles it alike.
set(KORVANE_EXACT_FLOAT_FLAGS $<$<CXX_COMPILER_ID:GNU,Clang>:-ffp-contract=off>)

# Adds our sources to a target, compiled with the warning flags above.
function(korvane_add_own_sources target)
    target_sources(${target} PRIVATE ${ARGN})
    set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "${KORVANE_WARNING_FLAGS}")
endfunction()

# The same warning flags for a whole executable that compiles only our own sources (no JUCE module).
function(korvane_own_target_warnings target)
    target_link_libraries(${target} PRIVATE juce::juce_recommended_warning_flags)
    target_compile_options(${target} PRIVATE ${KORVANE_WARNINGS_AS_ERRORS_FLAGS})
endfunction()

# Lets a test or benchmark executable compile against the plug-in's shared code: the same JUCE
# includes and definitions, linked to the library that already holds the compiled modules.
function(korvane_link_shared_code target)
    target_link_libraries(${target} PRIVATE TheKorvane)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:TheKorvane,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:TheKorvane,COMPILE_DEFINITIONS>)
    target_compile_options(${target} PRIVATE ${KORVANE_EXACT_FLOAT_FLAGS})
endfunction()

# JUCE's module headers make up most of what each of our sources compiles: a target that compiles
# many of our sources parses them once, into a precompiled header. JUCE's headers are then read as
# system headers, so their own warnings stay out of our -Werror (a precompiled header drops the
# warning pragmas JUCE puts around them).
set(KORVANE_PRECOMPILED_HEADERS
    "$<$<COMPILE_LANGUAGE:CXX>:<juce_audio_processors/juce_audio_processors.h$<ANGLE-R>>"
    "$<$<COMPILE_LANGUAGE:CXX>:<juce_dsp/juce_dsp.h$<ANGLE-R>>")

# korvane_precompile_headers(<target> [<header> ...]): the extra headers are the target's own heavy
# includes (GoogleTest for the tests).
function(korvane_precompile_headers target)
    set(extra "")
    foreach(header IN LISTS ARGN)
        list(APPEND extra "$<$<COMPILE_LANGUAGE:CXX>:<${header}$<ANGLE-R>>")
    endforeach()
    target_precompile_headers(${target} PRIVATE ${KORVANE_PRECOMPILED_HEADERS} ${extra})
    # The header compiles with our warning flags, as our sources do: -Wpedantic changes what the
    # compiler predefines, and a header built without it would not fit them.
    get_target_property(binary_dir ${target} BINARY_DIR)
    set_source_files_properties("${binary_dir}/CMakeFiles/${target}.dir/cmake_pch.hxx.cxx"
                                TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "${KORVANE_WARNING_FLAGS}")
    target_include_directories(${target} SYSTEM PRIVATE "${KORVANE_JUCE_DIR}/modules")
endfunction()
