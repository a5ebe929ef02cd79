# SPDX-FileCopyrightText: 2026 Tarnwell
# SPDX-License-Identifier: MIT
#
# Quillon as a desktop program: the window's icon, the install rules (cmake --install) that put
# the executable, its desktop entry, metainfo, icons, manual page and package documents in their
# standard places, and the Debian package made of them (cpack). Nothing else of the build is
# installed: the tests, the benchmark tools and the static libraries stay in the tree.

# One name for the desktop entry, the metainfo and the icon; the program tells it to the desktop.
set(QUILLON_APP_ID example.tarnwell.Quillon)
target_compile_definitions(quillon PRIVATE QUILLON_APP_ID="${QUILLON_APP_ID}")
# The release: its version is project()'s; its date goes into the metainfo, the manual page and
# the package's changelog.
set(QUILLON_RELEASE_DATE 2026-12-16)
set(QUILLON_RELEASE_DATE_RFC2822 "Wed, 16 Dec 2026 12:00:00 +0000")
set(QUILLON_MAINTAINER "Tarnwell <quillon@tarnwell.example>")

# The icon is drawn once, as SVG; its PNG sizes are made from it, for the icon theme and for the
# window, which carries them as a Qt resource (Qt reads SVG only through a plugin of its own).
find_program(QUILLON_RSVG_CONVERT rsvg-convert REQUIRED) # Debian: librsvg2-bin
set(QUILLON_ICON_SVG ${CMAKE_CURRENT_LIST_DIR}/${QUILLON_APP_ID}.svg)
set(QUILLON_ICON_SIZES 16 24 32 48 64 128 256)
set(QUILLON_ICON_DIR ${CMAKE_CURRENT_BINARY_DIR}/icons)
set(QUILLON_ICON_PNGS)
foreach(size IN LISTS QUILLON_ICON_SIZES)
    set(png ${QUILLON_ICON_DIR}/${size}x${size}/${QUILLON_APP_ID}.png)
    add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${QUILLON_ICON_DIR}/${size}x${size}
        COMMAND ${QUILLON_RSVG_CONVERT} --width ${size} --height ${size} --output ${png}
                ${QUILLON_ICON_SVG}
        DEPENDS ${QUILLON_ICON_SVG}
        COMMENT "Drawing the ${size} px icon"
        VERBATIM)
    list(APPEND QUILLON_ICON_PNGS ${png})
endforeach()
qt_add_resources(quillon quillon_icons PREFIX /icons BASE ${QUILLON_ICON_DIR}
                 FILES ${QUILLON_ICON_PNGS})

if(WIN32)
    # One folder, the program at its top, as Windows programs are shipped.
    install(TARGETS quillon RUNTIME DESTINATION .)
    include(${PROJECT_SOURCE_DIR}/packaging/windows/Windows.cmake)
    return()
endif()

include(GNUInstallDirs)
install(TARGETS quillon RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(NOT UNIX OR APPLE)
    return()
endif()

# The freedesktop.org places: the menu entry, the software centre's metainfo, the hicolor icons.
set(generated ${CMAKE_CURRENT_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/${QUILLON_APP_ID}.metainfo.xml.in
               ${generated}/${QUILLON_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/${QUILLON_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${generated}/${QUILLON_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${QUILLON_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size IN LISTS QUILLON_ICON_SIZES)
    install(FILES ${QUILLON_ICON_DIR}/${size}x${size}/${QUILLON_APP_ID}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# The manual page and the package's documents: Debian wants them compressed, without a time
# stamp, so that the same sources make the same package.
find_program(QUILLON_GZIP gzip REQUIRED)
function(quillon_gzip file)
    execute_process(COMMAND ${QUILLON_GZIP} -9 -n -c INPUT_FILE ${file} OUTPUT_FILE ${file}.gz
                    COMMAND_ERROR_IS_FATAL ANY)
endfunction()

configure_file(${CMAKE_CURRENT_LIST_DIR}/quillon.1.in ${generated}/quillon.1 @ONLY)
quillon_gzip(${generated}/quillon.1)
install(FILES ${generated}/quillon.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The licence as Debian's machine-readable copyright file, its text taken from LICENSE.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX REPLACE "^.*\nCopyright \\(c\\) ([^\n]*)\n\n" "" licence_text "${licence}")
string(REGEX MATCH "\nCopyright \\(c\\) ([^\n]*)\n" _ "${licence}")
set(copyright_holder "${CMAKE_MATCH_1}")
string(STRIP "${licence_text}" licence_text)
string(REPLACE "\n\n" "\n.\n" licence_text "${licence_text}")
string(REPLACE "\n" "\n " licence_text "${licence_text}")
set(doc ${generated}/doc)
file(WRITE ${doc}/copyright
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: ${PROJECT_NAME}\n"
     "Upstream-Contact: ${QUILLON_MAINTAINER}\n"
     "Source: https://tarnwell.example/\n"
     "\n"
     "Files: *\n"
     "Copyright: ${copyright_holder}\n"
     "License: MIT\n"
     " ${licence_text}\n")
file(WRITE ${doc}/changelog
     "quillon (${PROJECT_VERSION}) stable; urgency=medium\n"
     "\n"
     "  * Release ${PROJECT_VERSION}.\n"
     "\n"
     " -- ${QUILLON_MAINTAINER}  ${QUILLON_RELEASE_DATE_RFC2822}\n")
quillon_gzip(${doc}/changelog)
# Debian names the folder after the package, not the project.
install(FILES ${doc}/copyright ${doc}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/quillon)

# The Debian package: quillon_<version>_<architecture>.deb, its library dependencies worked out
# by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillon)
set(CPACK_PACKAGE_VENDOR Tarnwell)
set(CPACK_PACKAGE_CONTACT ${QUILLON_MAINTAINER})
set(CPACK_PACKAGE_HOMEPAGE_URL https://tarnwell.example/)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "measure visual reaction times with the mouse")
# Lines of at most 80 characters, as Debian's tools show them (no semicolons: CMake would take
# them for list separators).
set(CPACK_PACKAGE_DESCRIPTION
    "Quillon measures visual reaction times for psychophysics laboratory\n"
    "experiments. The subject holds the left mouse button. After a random delay a\n"
    "circle appears, and the subject lets go of the left button and presses the\n"
    "right one as fast as possible. Each trial records both intervals in\n"
    "milliseconds, and every measurement is written to a results file as it is made.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_STRIP_FILES ON)
# Whatever the builder's umask, the package's folders are as Debian wants them.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's Wayland platform plugin, so that on a Wayland desktop the window is the compositor's own
# client rather than XWayland's; without it the program still runs there, through XWayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-wayland)
include(CPack)
