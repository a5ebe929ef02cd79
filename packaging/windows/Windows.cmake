# SPDX-FileCopyrightText: 2026 Tarnwell
# SPDX-License-Identifier: MIT
#
# Quillon for Windows as a folder of its own (cmake --install), the way a portable zip and the
# installer ship it: the program, its icon, Qt's and MinGW-w64's DLLs and the plugins Qt loads from
# beside the program, and the licence texts of everything in it. Included by
# resources/Install.cmake in a Windows build.

# The icon the executable carries (Explorer, the Start menu, the installer), from the drawn PNGs.
find_program(QUILLON_ICOTOOL icotool REQUIRED) # Debian: icoutils
set(icon_pngs)
foreach(size IN ITEMS 16 24 32 48 256)
    list(APPEND icon_pngs ${QUILLON_ICON_DIR}/${size}x${size}/${QUILLON_APP_ID}.png)
endforeach()
add_custom_command(OUTPUT ${QUILLON_WINDOWS_ICON}
    COMMAND ${QUILLON_ICOTOOL} --create --output=${QUILLON_WINDOWS_ICON} ${icon_pngs}
    DEPENDS ${icon_pngs}
    COMMENT "Making the Windows icon"
    VERBATIM)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/generated/version.rc PROPERTIES
                            OBJECT_DEPENDS ${QUILLON_WINDOWS_ICON})

# Qt's DLLs; its plugins in the folders beside the program where Qt looks for them.
foreach(module IN ITEMS Core Gui Widgets)
    install(FILES $<TARGET_FILE:Qt6::${module}> DESTINATION .)
endforeach()
get_target_property(qt_core Qt6::Core IMPORTED_LOCATION_RELEASE)
get_filename_component(qt_prefix ${qt_core} DIRECTORY)
get_filename_component(qt_prefix ${qt_prefix} DIRECTORY)
install(FILES ${qt_prefix}/plugins/platforms/qwindows.dll DESTINATION platforms)
install(FILES ${qt_prefix}/plugins/styles/qwindowsvistastyle.dll DESTINATION styles)

# MinGW-w64's C++ run-time, which the program and Qt's DLLs link.
foreach(runtime IN ITEMS libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
                    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE ${found})
        message(FATAL_ERROR "MinGW-w64's ${runtime} not found")
    endif()
    install(FILES ${found} DESTINATION .)
endforeach()

# The licences: Quillon's; Qt's texts (LGPL-3.0 among them) and Debian's account of Qt's sources
# and their bundled libraries, kept with the Qt it was built from (see ./build.sh); GCC's run-time
# (GPL-3.0 with its run-time exception) and MinGW-w64's (winpthreads), as Debian gives them.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
install(DIRECTORY ${qt_prefix}/licenses/ DESTINATION licenses/Qt)
install(FILES /usr/share/doc/gcc-mingw-w64-base/copyright DESTINATION licenses/GCC
        RENAME copyright.txt)
install(FILES /usr/share/doc/mingw-w64-common/copyright DESTINATION licenses/MinGW-w64
        RENAME copyright.txt)
