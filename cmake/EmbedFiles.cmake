# Script mode (cmake -P): writes OUTPUT, a C++ source that defines one constant byte array and its
# size for each file, inside NAMESPACE.
#   -DOUTPUT=<file.cpp> -DNAMESPACE=<name> -DHEADER=<include> -DENTRIES=<arrayName=path;...>
# The size is always the file's own, so replacing a file never leaves a stale number behind.
cmake_minimum_required(VERSION 3.22)

foreach(required OUTPUT NAMESPACE HEADER ENTRIES)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "EmbedFiles.cmake needs -D${required}=...")
    endif()
endforeach()

string(REPLACE "|" ";" ENTRIES "${ENTRIES}")

set(text "// Generated from resource files by cmake/EmbedFiles.cmake: do not edit.\n\n")
string(APPEND text "#include \"${HEADER}\"\n\nnamespace ${NAMESPACE}\n{\n")

foreach(entry IN LISTS ENTRIES)
    string(FIND "${entry}" "=" split)
    string(SUBSTRING "${entry}" 0 ${split} arrayName)
    math(EXPR pathStart "${split} + 1")
    string(SUBSTRING "${entry}" ${pathStart} -1 path)

    if(NOT EXISTS "${path}")
        message(FATAL_ERROR "Resource file missing: ${path}")
    endif()

    file(SIZE "${path}" size)
    if(size EQUAL 0)
        message(FATAL_ERROR "Resource file is empty: ${path}")
    endif()

    file(READ "${path}" hex HEX)
    # 24 bytes a line, each byte as 0xNN.
    string(REPEAT "[0-9a-f]" 48 lineOfHex)
    string(REGEX REPLACE "(${lineOfHex})" "\\1\n" hex "${hex}")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")

    get_filename_component(fileName "${path}" NAME)
    string(APPEND text "// ${fileName}\n")
    string(APPEND text "const unsigned char ${arrayName}[${size}] = {\n${bytes}\n};\n")
    string(APPEND text "const std::size_t ${arrayName}Size = ${size};\n\n")
endforeach()

string(APPEND text "} // namespace ${NAMESPACE}\n")

# Only touch the output when it changes, so an unrelated rebuild does not recompile it.
set(temporary "${OUTPUT}.tmp")
file(WRITE "${temporary}" "${text}")
file(COPY_FILE "${temporary}" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${temporary}")
