# SPDX-FileCopyrightText: 2026 Tarnwell
# SPDX-License-Identifier: MIT

# Sanitizer options for the tests of a sanitizer build, read by ctest before it runs them.
# Any report ends the process with a non-zero status and a stack trace, so it fails its test.
# Options already in the environment come last and so override these one by one.

set(ENV{ASAN_OPTIONS}
    "halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:$ENV{ASAN_OPTIONS}")
set(ENV{UBSAN_OPTIONS} "halt_on_error=1:print_stacktrace=1:$ENV{UBSAN_OPTIONS}")
# Leaks are reported; lsan.supp names the few that system libraries make and we cannot free.
set(ENV{LSAN_OPTIONS}
    "suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp:print_suppressions=0:$ENV{LSAN_OPTIONS}")
