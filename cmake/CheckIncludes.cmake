# SPDX-FileCopyrightText: 2026 Tarnwell
# SPDX-License-Identifier: MIT

# cmake -DROOT=<source tree> -DFOLDER=<folder> -DVISIBLE=<folders> [-DGENERATED=<names>]
#       -DSTAMP=<file> -P CheckIncludes.cmake
#
# Fails, naming each file and line, when a file of FOLDER includes what its layer may not see:
# a path that climbs ("../app/TMainForm.h") or starts beside the file ("./Outcome.h"), a quoted
# name without its folder ("Outcome.h", found beside the file), or a folder of the tree outside
# VISIBLE. Only a generated header (GENERATED) is included by its bare name. Touches STAMP when
# every include is one the layer may use.
cmake_minimum_required(VERSION 3.25)

foreach(required IN ITEMS ROOT FOLDER VISIBLE STAMP)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "CheckIncludes.cmake needs -D${required}=...")
    endif()
endforeach()

# The tree's folders: an include naming one must name a visible one.
file(GLOB entries LIST_DIRECTORIES true RELATIVE ${ROOT} ${ROOT}/*)
set(folders)
foreach(entry IN LISTS entries)
    if(IS_DIRECTORY ${ROOT}/${entry})
        list(APPEND folders ${entry})
    endif()
endforeach()

file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/${FOLDER}/*.h ${ROOT}/${FOLDER}/*.cpp)
list(SORT files)
set(refused)
foreach(file IN LISTS files)
    file(READ ${ROOT}/${file} text)
    # One list item per line: what CMake reads as list syntax goes first.
    foreach(listSyntax IN ITEMS "[" "]" "\\" "\;")
        string(REPLACE "${listSyntax}" " " text "${text}")
    endforeach()
    string(REPLACE "\n" ";" lines "${text}")
    set(number 0)
    foreach(line IN LISTS lines)
        math(EXPR number "${number} + 1")
        if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]*)[>\"]")
            continue()
        endif()
        set(quoted ${CMAKE_MATCH_1})
        set(path ${CMAKE_MATCH_2})
        string(REGEX MATCH "^[^/]*" first "${path}")
        set(why)
        if(path MATCHES "(^|/)\\.\\.?(/|$)")
            set(why "is looked for beside the file or above it: name the folder from the top")
        elseif(quoted STREQUAL "\"" AND path STREQUAL first)
            if(NOT path IN_LIST GENERATED)
                set(why "is found beside the file: name its folder (\"${FOLDER}/${path}\")")
            endif()
        elseif(first IN_LIST folders AND NOT first IN_LIST VISIBLE)
            list(JOIN VISIBLE ", " seen)
            set(why "is in ${first}/, which ${FOLDER}/ may not include (it sees ${seen})")
        elseif(quoted STREQUAL "\"" AND NOT first IN_LIST folders)
            set(why "names no folder of the tree")
        endif()
        if(why)
            string(STRIP "${line}" line)
            list(APPEND refused "${file}:${number}: ${line} ${why}")
        endif()
    endforeach()
endforeach()

# Each on a line of its own, as a compiler says it, so that an editor can go there.
if(refused)
    foreach(line IN LISTS refused)
        message("${line}")
    endforeach()
    message(FATAL_ERROR "${FOLDER}/ includes what its layer may not see")
endif()
file(TOUCH ${STAMP})
