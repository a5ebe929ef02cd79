# SPDX-FileCopyrightText: 2026 Tarnwell
# SPDX-License-Identifier: MIT

# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the posix thread model, which
# std::thread and std::mutex need), for Qt for Windows and for the program built against it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(_quillon_target x86_64-w64-mingw32)
set(CMAKE_C_COMPILER /usr/bin/${_quillon_target}-gcc-posix)
set(CMAKE_CXX_COMPILER /usr/bin/${_quillon_target}-g++-posix)
set(CMAKE_RC_COMPILER /usr/bin/${_quillon_target}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${_quillon_target})
# Tools run here come from the host; libraries and headers from the Windows side only.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
