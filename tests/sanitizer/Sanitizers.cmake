# SPDX-FileCopyrightText: 2026 Tarnwell
# SPDX-License-Identifier: MIT

# In a build with QUILLON_SANITIZE, ctest reads test_environment.cmake before it runs any test, so
# every test process (and the program an end-to-end test starts) gets the sanitizer options there.
if(QUILLON_SANITIZE)
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
                 "${CMAKE_CURRENT_LIST_DIR}/test_environment.cmake")
endif()
