#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 Tarnwell
# SPDX-License-Identifier: MIT

# Set up, build and test Quillon on Debian 12.
#
#   ./build.sh run     install what is missing, build the program alone in build/run and start it
#   ./build.sh test    install what is missing, check the formatting and that every file states
#                      its copyright and licence (reuse lint), build build/release and
#                      build/asan (warnings are errors), check the desktop entry, the metainfo and
#                      the release tree's Debian package, run every test in both trees, then fuzz
#                      for a bounded time in build/fuzz (tests/fuzz/run.sh); exits non-zero if any
#                      check, build, test or fuzz run fails
#   ./build.sh package install what is missing, build the program alone in build/package as Debian
#                      builds its packages, make the Debian package and print its path
set -euo pipefail

cd "$(dirname "$(readlink -f "$0")")"

# Everything the build, the program and its tests need, by Debian package name.
PACKAGES=(
    # build, and the formatting check
    cmake ninja-build g++ qt6-base-dev libgl-dev clang-format git
    # Qt's Wayland platform plugin: the program runs natively on a Wayland desktop
    qt6-wayland
    # fontconfig's headers: the program sets up its fonts on a thread of its own while it starts
    libfontconfig-dev
    # fuzz targets: clang with libFuzzer and the sanitizer run-times
    clang-14 libclang-rt-14-dev
    # a font for the program's text
    fonts-dejavu-core
    # end-to-end tests: a virtual X display, a window manager, X input, window and clipboard tools
    xvfb openbox xdotool wmctrl x11-utils x11-apps xclip python3
    # and the texts on screen read as a screen reader reads them: a D-Bus session, the
    # accessibility bus (AT-SPI) and its Python binding
    dbus-daemon dbus-bin at-spi2-core python3-pyatspi
    # the same on a Wayland desktop: a headless compositor (sway, which also serves XWayland), its
    # screenshots and clipboard
    sway xwayland grim wl-clipboard
    # timing benchmark (bench/run_timing.py): X client libraries for its input injector and window
    # watcher, /usr/bin/time for peak memory, stress-ng for the loaded condition and chrt
    # (util-linux) for the X server's real-time priority
    libx11-dev libxtst-dev libxdamage-dev time stress-ng util-linux
    # installing as a desktop program: the icon's PNGs drawn from its SVG, the Debian package
    # (cpack reads the executable's libraries with file and dpkg-shlibdeps), and the checks of the
    # licences, the desktop entry, the metainfo and the package
    librsvg2-bin file dpkg-dev reuse desktop-file-utils appstream lintian
    # the BIDS validator that checks the results datasets (installed from npm, see
    # install_bids_validator)
    nodejs
    # a network share for the test of two instances writing one study: an sshd of the test's own
    # on 127.0.0.1 serves a folder that sshfs mounts through FUSE
    openssh-server openssh-client sshfs fuse3
    # the README's analysis snippets, run on a dataset the program wrote: pandas under Debian's
    # python3, and R
    python3-pandas r-base-core
)

usage() {
    cat >&2 <<'USAGE'
Usage: ./build.sh run      install what is missing, build the program in build/run and start it
       ./build.sh test     install what is missing, build build/release and build/asan, run all tests
       ./build.sh package  install what is missing, build the Debian package in build/package
USAGE
    exit 2
}

install_packages() {
    local missing=() package
    for package in "${PACKAGES[@]}"; do
        if [[ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" != "install ok installed" ]]; then
            missing+=("$package")
        fi
    done
    # Debian's nodejs comes without npm, others' with it: npm only where the command is missing.
    if ! command -v npm >/dev/null; then
        missing+=(npm)
    fi
    if ((${#missing[@]} == 0)); then
        return
    fi
    echo "Installing missing packages: ${missing[*]}"
    local as_root=()
    if ((EUID != 0)); then
        as_root=(sudo)
    fi
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}" </dev/null
}

# configure DIR [CMAKE OPTIONS...]
configure() {
    local dir=$1
    shift
    # A tree configured with another generator cannot be reused: start it afresh.
    if [[ -f "$dir/CMakeCache.txt" ]] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$dir/CMakeCache.txt"; then
        rm -rf "$dir"
    fi
    cmake -S . -B "$dir" -G Ninja "$@"
}

# Every C++ file of the project as .clang-format lays it out.
check_formatting() {
    echo "== Formatting"
    git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
}

# The desktop entry, the metainfo and the release tree's Debian package, as desktops, software
# centres and Debian's own checker read them. Goes through every check even when one fails.
check_desktop_program() {
    echo "== Desktop entry, metainfo and package"
    local status=0
    desktop-file-validate resources/example.tarnwell.Quillon.desktop || status=1
    appstreamcli validate --no-net build/release/generated/example.tarnwell.Quillon.metainfo.xml ||
        status=1
    make_package build/release >/dev/null || return 1
    lintian --fail-on error build/release/deb/*.deb || status=1
    return $status
}

# make_package DIR: the Debian package of the tree DIR (whose program is built), as DIR/deb/*.deb.
make_package() {
    local dir=$1
    rm -rf "$dir/deb"
    cpack --config "$dir/CPackConfig.cmake" -B "$dir/deb"
    ls "$dir"/deb/*.deb
}

# Every file states its copyright and licence, in a header or through .reuse/dep5 (REUSE).
check_licences() {
    echo "== Licences"
    reuse lint
}

# The BIDS validator at the version, and with the dependencies, that tests/e2e/bids-validator's
# lock file pins (each checked against its hash), in build/bids-validator; the dataset tests run
# it. Kept while the lock file is unchanged. Install scripts are not run: it needs none.
install_bids_validator() {
    local source=tests/e2e/bids-validator dir=build/bids-validator
    if cmp -s "$source/package-lock.json" "$dir/package-lock.json" &&
        [[ -x "$dir/node_modules/.bin/bids-validator" ]]; then
        return
    fi
    echo "== BIDS validator"
    rm -rf "$dir"
    mkdir -p "$dir"
    cp "$source/package.json" "$source/package-lock.json" "$dir/"
    (cd "$dir" && npm ci --ignore-scripts --no-audit --no-fund)
}

run_tests() {
    local dir=$1
    echo "== Tests in $dir"
    ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)"
}

case "${1:-}" in
run)
    (($# == 1)) || usage
    install_packages
    # The program alone: no tests, no benchmark tools.
    configure build/run -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build build/run --target quillon
    exec build/run/quillon
    ;;
test)
    (($# == 1)) || usage
    install_packages
    install_bids_validator
    check_formatting
    check_licences
    configure build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_WARNINGS_AS_ERRORS=ON
    cmake --build build/release
    configure build/asan -DCMAKE_BUILD_TYPE=Debug -DQUILLON_SANITIZE=ON \
        -DQUILLON_WARNINGS_AS_ERRORS=ON
    cmake --build build/asan
    # Run both trees even when the first fails, so one run shows every failure.
    failed=()
    check_desktop_program || failed+=("desktop entry, metainfo or package")
    run_tests build/release || failed+=(build/release)
    run_tests build/asan || failed+=(build/asan)
    tests/fuzz/run.sh 60 || failed+=(build/fuzz)
    if ((${#failed[@]} > 0)); then
        echo "Tests failed in: ${failed[*]}" >&2
        exit 1
    fi
    ;;
package)
    (($# == 1)) || usage
    install_packages
    # The program alone, with the compiler and linker flags Debian builds its packages with
    # (hardening included).
    export DEB_BUILD_MAINT_OPTIONS=hardening=+all
    configure build/package -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
        -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
    cmake --build build/package --target quillon
    package=$(make_package build/package | tail -n 1)
    echo "The Debian package: $(readlink -f "$package")"
    ;;
*)
    usage
    ;;
esac
