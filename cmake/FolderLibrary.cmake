# SPDX-FileCopyrightText: 2026 Tarnwell
# SPDX-License-Identifier: MIT

# quillon_folder_library(folder [SOURCES ...] [BELOW folder...] [LINK target...])
#
# The library of one folder, linking the folders below it. It sees only its own folder and those
# below it, through a view of symlinks in QUILLON_LAYERS, so an include of a folder above finds
# nothing. A quoted include is looked for beside the including file first, though, which no view
# can stop ("../app/TMainForm.h", "Outcome.h" from inside storage/): so before anything of the
# folder is compiled, CheckIncludes.cmake reads every include of its files and fails the build on
# one that climbs out of the folder, names no folder, or names a folder it may not see, with the
# file and line. A folder without sources (headers alone) is an interface library, checked the
# same way before anything that links it is compiled. Headers the build generates are seen by
# their bare names (QUILLON_GENERATED_HEADERS).
set(QUILLON_CHECK_INCLUDES ${CMAKE_CURRENT_LIST_DIR}/CheckIncludes.cmake)
function(quillon_folder_library folder)
    cmake_parse_arguments(PARSE_ARGV 1 LAYER "" "" "SOURCES;BELOW;LINK")
    set(view ${QUILLON_LAYERS}/${folder})
    file(MAKE_DIRECTORY ${view})
    foreach(visible IN ITEMS ${folder} ${LAYER_BELOW})
        file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${visible} ${view}/${visible} SYMBOLIC)
    endforeach()

    file(GLOB_RECURSE checked CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h
         ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
    set(stamp ${QUILLON_LAYERS}/${folder}.includes-checked)
    add_custom_command(OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_CURRENT_SOURCE_DIR} -DFOLDER=${folder}
                "-DVISIBLE=${folder};${LAYER_BELOW}" "-DGENERATED=${QUILLON_GENERATED_HEADERS}"
                -DSTAMP=${stamp} -P ${QUILLON_CHECK_INCLUDES}
        DEPENDS ${checked} ${QUILLON_CHECK_INCLUDES}
        COMMENT "Checking the includes of ${folder}/" VERBATIM)
    add_custom_target(quillon_${folder}_includes DEPENDS ${stamp})

    if(NOT LAYER_SOURCES)
        add_library(quillon_${folder} INTERFACE)
        set(scope INTERFACE)
    else()
        add_library(quillon_${folder} STATIC ${LAYER_SOURCES})
        target_include_directories(quillon_${folder} PRIVATE ${view}
                                                             ${CMAKE_CURRENT_BINARY_DIR}/generated)
        set(scope PUBLIC)
    endif()
    add_dependencies(quillon_${folder} quillon_${folder}_includes)
    foreach(below IN ITEMS ${LAYER_BELOW})
        target_link_libraries(quillon_${folder} ${scope} quillon_${below})
    endforeach()
    target_link_libraries(quillon_${folder} ${scope} quillon_flags ${LAYER_LINK})
endfunction()
