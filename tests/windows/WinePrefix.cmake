# SPDX-FileCopyrightText: 2026 Tarnwell
# SPDX-License-Identifier: MIT

# A fresh Wine prefix for the Windows tests of one run, in the build tree:
#   cmake -DSETARCH=... -DWINE=... -DWINEPREFIX=... [-DUSER_LOCAL_APPDATA=ON] -P WinePrefix.cmake
# Wine reports Windows 7 unless told otherwise, and Qt 6 wants Windows 10. Without Mono and Gecko
# (which Wine would offer to download): the tests need neither. The user's local application data
# folder (%LOCALAPPDATA%, where Qt puts configuration and data) is whatever the environment's
# QUILLON_TEST_LOCALAPPDATA names, so each test has its own (tests/support/UserFolders.h); with
# USER_LOCAL_APPDATA it is the prefix's own, where the end-to-end tests look as a user would.
file(REMOVE_RECURSE ${WINEPREFIX})
file(MAKE_DIRECTORY ${WINEPREFIX})
set(ENV{WINEPREFIX} ${WINEPREFIX})
set(ENV{WINEDEBUG} -all)
set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=")
unset(ENV{DISPLAY})
set(shell_folders "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders")
set(local_appdata "")
if(NOT USER_LOCAL_APPDATA)
    set(local_appdata
        "reg;add;${shell_folders};/v;Local AppData;/t;REG_EXPAND_SZ;/d;%QUILLON_TEST_LOCALAPPDATA%;/f")
endif()
foreach(step IN ITEMS "wineboot;--init" "winecfg;-v;win10" "${local_appdata}")
    if(step STREQUAL "")
        continue()
    endif()
    execute_process(COMMAND ${SETARCH} x86_64 -R ${WINE} ${step} RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "wine ${step} failed: ${result}")
    endif()
endforeach()
# The prefix is written to disk by the server when it ends.
get_filename_component(wine_folder ${WINE} DIRECTORY)
execute_process(COMMAND ${wine_folder}/wineserver -w)
