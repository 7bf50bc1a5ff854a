# Opt-in checking builds: -DKORVANE_SANITIZE=address,undefined or -DKORVANE_SANITIZE=thread.
if(KORVANE_SANITIZE)
    if(KORVANE_SANITIZE MATCHES "thread" AND KORVANE_SANITIZE MATCHES "address")
        message(FATAL_ERROR "ThreadSanitizer can't be combined with AddressSanitizer")
    endif()
    # Light optimisation: JUCE's modules compile in half the time of -O3 (CI has two cores for both
    # builds), and the checks need no more. CMakeLists.txt leaves JUCE's -O3 out of such a build.
    add_compile_options(-fsanitize=${KORVANE_SANITIZE} -fno-omit-frame-pointer -g -O1)
    add_link_options(-fsanitize=${KORVANE_SANITIZE})
    if(KORVANE_SANITIZE MATCHES "undefined")
        add_compile_options(-fno-sanitize-recover=undefined)
    endif()
endif()

# A checking build also checks JUCE's own assertions: they are logged, and the test runner turns each
# logged assertion into a test failure.
if(KORVANE_SANITIZE)
    set(KORVANE_JUCE_ASSERTIONS_DEFAULT ON)
else()
    set(KORVANE_JUCE_ASSERTIONS_DEFAULT OFF)
endif()
option(KORVANE_JUCE_ASSERTIONS "Check JUCE's assertions in this build (tests fail on any)" ${KORVANE_JUCE_ASSERTIONS_DEFAULT})
