# Compiles the fonts and the logo under resources/ into TheKorvane as constant byte arrays.
# The arrays need fixed names in fixed namespaces (juce_add_binary_data can't give those), so a
# small script writes one source per namespace at build time; it reruns when a resource changes.

set(KORVANE_RESOURCES_DIR "${CMAKE_CURRENT_SOURCE_DIR}/resources")
set(KORVANE_GENERATED_DIR "${CMAKE_CURRENT_BINARY_DIR}/generated")
set(KORVANE_EMBED_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/EmbedFiles.cmake")

# korvane_embed_files(<namespace> <header> <arrayName> <file> [<arrayName> <file> ...])
function(korvane_embed_files namespace header)
    set(entries "")
    set(files "")
    set(args ${ARGN})
    list(LENGTH args count)
    math(EXPR last "${count} - 1")
    foreach(index RANGE 0 ${last} 2)
        math(EXPR fileIndex "${index} + 1")
        list(GET args ${index} arrayName)
        list(GET args ${fileIndex} path)
        list(APPEND entries "${arrayName}=${path}")
        list(APPEND files "${path}")
    endforeach()
    string(REPLACE ";" "|" entries "${entries}")

    set(output "${KORVANE_GENERATED_DIR}/${namespace}.cpp")
    add_custom_command(OUTPUT "${output}"
        COMMAND "${CMAKE_COMMAND}" -DOUTPUT=${output} -DNAMESPACE=${namespace} -DHEADER=${header}
                "-DENTRIES=${entries}" -P "${KORVANE_EMBED_SCRIPT}"
        DEPENDS ${files} "${KORVANE_EMBED_SCRIPT}"
        COMMENT "Embedding ${namespace}"
        VERBATIM)
    target_sources(TheKorvane PRIVATE "${output}")
    # Plain byte arrays: nothing of JUCE's to parse.
    set_source_files_properties("${output}" TARGET_DIRECTORY TheKorvane PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

file(MAKE_DIRECTORY "${KORVANE_GENERATED_DIR}")

# Two copies of the same font files: one for the product's font singleton, one for the kit's.
foreach(namespace OstrandFontData OstrandCoreFontData)
    korvane_embed_files(${namespace} "style/${namespace}.h"
        satoshiRegularData "${KORVANE_RESOURCES_DIR}/fonts/Manrope-Regular.ttf"
        satoshiMediumData "${KORVANE_RESOURCES_DIR}/fonts/Manrope-Medium.ttf"
        satoshiLightData "${KORVANE_RESOURCES_DIR}/fonts/Manrope-Light.ttf")
endforeach()

# The company logo for the brand header.
korvane_embed_files(OstrandCoreLogoData "style/OstrandCoreLogoData.h"
    pngData "${KORVANE_RESOURCES_DIR}/logo/OstrandLogo.png")
