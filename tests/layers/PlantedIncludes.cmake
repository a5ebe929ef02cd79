# SPDX-FileCopyrightText: 2026 Tarnwell
# SPDX-License-Identifier: MIT

# cmake -DROOT=<source tree> -DWORK=<scratch folder> -DGENERATOR=<generator>
#       -DCOMPILER=<C++ compiler> [-DTOOLCHAIN=<file>] -P PlantedIncludes.cmake
#
# Builds a tree of three layers (core/ below low/ below high/) with the folder libraries of
# cmake/FolderLibrary.cmake, once per planted include: each that leaves its folder's layer must
# fail the build and be named with its file and line; those a layer may use must build. The first
# ones compile without the check, since a quoted include is found beside the including file.

cmake_minimum_required(VERSION 3.25)

# name | file the line is planted in | the line | what the failed build says (empty: it builds)
set(cases
    "climbs to a folder above|low/Low.cpp|#include \"../high/High.h\"|low/Low.cpp:2: #include \"../high/High.h\" is looked for beside the file"
    "climbs, spaced|low/Low.cpp|#  include   \"../high/High.h\"|low/Low.cpp:2: #  include   \"../high/High.h\" is looked for beside"
    "starts beside the file|low/Low.cpp|#include \"./Low.h\"|low/Low.cpp:2: #include \"./Low.h\" is looked for beside"
    "a bare name beside the file|low/Low.cpp|#include \"Low.h\"|low/Low.cpp:2: #include \"Low.h\" is found beside the file: name its folder \\(\"low/Low.h\"\\)"
    "a header of the bottom climbs|core/Core.h|#include \"../low/Low.h\"|core/Core.h:2: #include \"../low/Low.h\" is looked for beside"
    "a folder above by its name|low/Low.cpp|#include \"high/High.h\"|low/Low.cpp:2: #include \"high/High.h\" is in high/, which low/ may not include \\(it sees low, core\\)"
    "a folder above in brackets|low/Low.cpp|#include <high/High.h>|low/Low.cpp:2: #include <high/High.h> is in high/"
    "a folder below|high/High.cpp|#include \"core/Core.h\"|"
    "the system's header|low/Low.cpp|#include <vector>|")

# The tree, each file with @<its path>@ where a line may be planted.
set(files core/Core.h low/Low.h low/Low.cpp high/High.h high/High.cpp)
set(core/Core.h "#pragma once\n@core/Core.h@\ninline int core() { return 1; }\n")
set(low/Low.h "#pragma once\n#include \"core/Core.h\"\ninline int low() { return core() + 1; }\n")
set(low/Low.cpp "#include \"low/Low.h\"\n@low/Low.cpp@\nint lowTwice() { return 2 * low(); }\n")
set(high/High.h "#pragma once\n#include \"low/Low.h\"\nint high();\n")
set(high/High.cpp "#include \"high/High.h\"\n@high/High.cpp@\nint high() { return low() + 1; }\n")

set(project [=[
cmake_minimum_required(VERSION 3.25)
project(PlantedIncludes LANGUAGES CXX)
add_library(quillon_flags INTERFACE)
set(QUILLON_LAYERS ${CMAKE_CURRENT_BINARY_DIR}/layers)
include(@ROOT@/cmake/FolderLibrary.cmake)
quillon_folder_library(core)
quillon_folder_library(low SOURCES low/Low.cpp BELOW core)
quillon_folder_library(high SOURCES high/High.cpp BELOW low core)
]=])
string(REPLACE "@ROOT@" "${ROOT}" project "${project}")

set(failures)
set(number 0)
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 name)
    list(GET case 1 planted)
    list(GET case 2 line)
    list(GET case 3 expected)
    math(EXPR number "${number} + 1")
    set(tree ${WORK}/${number})
    file(REMOVE_RECURSE ${tree})
    file(WRITE ${tree}/src/CMakeLists.txt "${project}")
    foreach(path IN LISTS files)
        set(text "${${path}}")
        string(REPLACE "@${planted}@" "${line}" text "${text}")
        string(REGEX REPLACE "@[^@]*@" "" text "${text}")
        file(WRITE ${tree}/src/${path} "${text}")
    endforeach()
    set(toolchain)
    if(TOOLCHAIN)
        set(toolchain -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${tree}/src -B ${tree}/build -G ${GENERATOR}
                            -DCMAKE_CXX_COMPILER=${COMPILER} ${toolchain}
                    RESULT_VARIABLE configured OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT configured EQUAL 0)
        list(APPEND failures "${name}: the tree does not configure:\n${output}")
        continue()
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${tree}/build
                    RESULT_VARIABLE built OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(expected STREQUAL "" AND NOT built EQUAL 0)
        list(APPEND failures "${name}: \"${line}\" in ${planted} should build:\n${output}")
    elseif(NOT expected STREQUAL "" AND built EQUAL 0)
        list(APPEND failures "${name}: \"${line}\" in ${planted} built")
    elseif(NOT expected STREQUAL "" AND NOT output MATCHES "${expected}")
        list(APPEND failures "${name}: the build failed without saying \"${expected}\":\n${output}")
    else()
        message(STATUS "${name}: as it should")
    endif()
endforeach()

if(failures)
    list(JOIN failures "\n\n" failures)
    message(FATAL_ERROR "${failures}")
endif()
