#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 Tarnwell
# SPDX-License-Identifier: MIT

# Set up, build and test Quillon on Debian 12.
#
#   ./build.sh run     install what is missing, build the program alone in build/run and start it
#   ./build.sh test    install what is missing, check the formatting and that every file states
#                      its copyright and licence (reuse lint), build build/release and
#                      build/asan (warnings are errors), check the desktop entry, the metainfo and
#                      the release tree's Debian package, run every test in both trees, fuzz
#                      for a bounded time in build/fuzz (tests/fuzz/run.sh), then build the
#                      Windows program, its zip and installer in build/windows and run its tests
#                      under Wine; exits non-zero if any check, build, test or fuzz run fails
#   ./build.sh package install what is missing, build the program alone in build/package as Debian
#                      builds its packages, make the Debian package and print its path
#   ./build.sh windows install what is missing, build Qt for Windows once (cached outside the clone,
#                      see windows_qt) and the program for Windows with MinGW-w64 in build/windows,
#                      make its portable zip and its installer and print their paths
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
    # the X server's Present extension: when the display showed the frame with the circle; and
    # SYNC, for the frame counter a compositing window manager times the window's frames by
    libxcb-present-dev libxcb-sync-dev
    # and a Wayland compositor's presentation-time feedback: the protocol's description and
    # wayland-scanner, the client library, and Qt's private headers for the window's surface
    wayland-protocols libwayland-dev qt6-base-private-dev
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
    # and on GNOME's compositor: mutter, headless, PipeWire for its screen cast sessions, and its
    # remote desktop's input spoken over D-Bus from Debian's python3 (python3-dbus)
    mutter pipewire python3-dbus
    # a compositing X window manager that offers no frame timings
    xcompmgr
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

# What the Windows build needs on top: MinGW-w64 (the posix thread model), Wine to run the program
# and its tests, NSIS, zip and icoutils for the installer, the portable zip and the icon, and
# Debian's source tools for Qt's source package (which the host Qt's moc, rcc and uic go with).
WINDOWS_PACKAGES=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    mingw-w64-x86-64-dev wine wine64 nsis zip icoutils dpkg-dev patch perl xz-utils
    qt6-base-dev-tools
)

usage() {
    cat >&2 <<'USAGE'
Usage: ./build.sh run      install what is missing, build the program in build/run and start it
       ./build.sh test     install what is missing, build build/release and build/asan, run all tests
       ./build.sh package  install what is missing, build the Debian package in build/package
       ./build.sh windows  install what is missing, build the program for Windows in build/windows,
                           make its zip and installer
USAGE
    exit 2
}

# install_packages [MORE PACKAGES...]: PACKAGES and those given, where missing.
install_packages() {
    local missing=() package
    for package in "${PACKAGES[@]}" "$@"; do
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
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 \
        install -y "${missing[@]}" </dev/null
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

# Qt for Windows, built by MinGW-w64 from Debian's source package of the host Qt (whose moc, rcc
# and uic the cross build uses) with Debian's patches (its security fixes among them), once: it
# takes 4 minutes on 15 cores, 40 on two. It is installed in a cache outside the clone
# ($QUILLON_QT_WINDOWS_CACHE, by default /var/cache/quillon), in a folder keyed on the Qt and
# MinGW-w64 versions, the configure flags, the toolchain file and the patch, so every clone and CI
# run on the machine reuses it; runs at the same time wait for one another. Sets WINDOWS_QT to the
# folder (no command substitution: a failure must stop the script).
WINDOWS_TOOLCHAIN=packaging/windows/mingw-w64-x86_64.cmake
WINDOWS_QT_PATCH=packaging/windows/qtbase-mingw.patch
# Only what the program uses. The +dfsg source has no wintab (tablet events); Direct2D goes with
# the patch above, which also turns PCRE2's JIT off.
WINDOWS_QT_FLAGS=(
    -release -shared -xplatform win32-g++ -device-option CROSS_COMPILE=x86_64-w64-mingw32-
    -qt-host-path /usr -nomake examples -nomake tests -no-opengl -no-dbus -no-icu
    -no-feature-vulkan -qt-zlib -qt-pcre -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz
    -no-feature-sql -no-feature-network -no-feature-xml -no-feature-concurrent
    -no-feature-printsupport -no-feature-tabletevent -no-feature-direct2d
)
windows_qt() {
    local qt_version mingw_version key prefix
    qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
    mingw_version="$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix) $(dpkg-query -W \
        -f='${Version}' mingw-w64-x86-64-dev)"
    key=$({
        echo "$qt_version" "$mingw_version" "${WINDOWS_QT_FLAGS[*]}"
        cat "$WINDOWS_TOOLCHAIN" "$WINDOWS_QT_PATCH"
    } | sha256sum | cut -c1-12)
    local cache=${QUILLON_QT_WINDOWS_CACHE:-/var/cache/quillon}
    prefix=$cache/qt-windows-${qt_version%%+*}-$key
    WINDOWS_QT=$prefix
    if [[ -f "$prefix/.complete" ]]; then
        return
    fi
    mkdir -p "$cache"
    local lock
    exec {lock}>"$cache/.lock"
    flock "$lock"
    if [[ -f "$prefix/.complete" ]]; then
        exec {lock}>&-
        return
    fi
    echo "== Qt $qt_version for Windows, into $prefix (once)"
    local work
    work=$(mktemp -d "${TMPDIR:-/var/tmp}/quillon-qt-windows.XXXXXX")
    # shellcheck disable=SC2064
    trap "rm -rf '$work'" EXIT
    windows_qt_source "$qt_version" "$work"
    local source
    source=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*')
    patch -d "$source" -p1 --forward <"$WINDOWS_QT_PATCH"
    # The toolchain goes with the cache, which outlives the clone it was built from.
    rm -rf "$prefix"
    mkdir -p "$prefix" "$work/build"
    cp "$WINDOWS_TOOLCHAIN" "$prefix/"
    local started=$SECONDS
    (
        cd "$work/build"
        nice "$source/configure" -prefix "$prefix" "${WINDOWS_QT_FLAGS[@]}" -- -G Ninja \
            -DCMAKE_TOOLCHAIN_FILE="$prefix/${WINDOWS_TOOLCHAIN##*/}" \
            -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
        nice cmake --build . --parallel "$(nproc)"
        cmake --install .
    )
    # The licence texts the Windows package ships with Qt's DLLs.
    cp -r "$source/LICENSES" "$prefix/licenses"
    cp "$source/debian/copyright" "$prefix/licenses/debian-copyright"
    echo "$qt_version / $mingw_version" >"$prefix/.complete"
    echo "== Qt for Windows built in $((SECONDS - started)) s"
    rm -rf "$work"
    trap - EXIT
    exec {lock}>&-
}

# windows_qt_source VERSION DIR: Debian's source package qt6-base at VERSION, unpacked in DIR, with
# a deb-src entry for the release's own archive added first if apt has none.
windows_qt_source() {
    local version=$1 dir=$2
    local as_root=()
    if ((EUID != 0)); then
        as_root=(sudo)
    fi
    if ! apt-cache showsrc qt6-base 2>/dev/null | grep -q '^Package: qt6-base'; then
        local codename uri
        codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
        uri=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1)
        "${as_root[@]}" tee /etc/apt/sources.list.d/quillon-deb-src.sources >/dev/null <<SOURCES
Types: deb-src
URIs: ${uri:-http://deb.debian.org/debian}
Suites: $codename $codename-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
        "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
    fi
    (cd "$dir" && apt-get source "qt6-base=$version" </dev/null)
}

# windows_build: Qt for Windows (windows_qt), then the program and its tests cross-built in
# build/windows, warnings as errors.
windows_build() {
    windows_qt
    echo "== Quillon for Windows in build/windows"
    # A tree configured against another Qt keeps finding that one: start it afresh.
    if [[ -f build/windows/CMakeCache.txt ]] &&
        ! grep -qx "CMAKE_PREFIX_PATH:[A-Z]*=$WINDOWS_QT" build/windows/CMakeCache.txt; then
        rm -rf build/windows
    fi
    configure build/windows -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_WARNINGS_AS_ERRORS=ON \
        -DCMAKE_TOOLCHAIN_FILE="$PWD/$WINDOWS_TOOLCHAIN" -DCMAKE_PREFIX_PATH="$WINDOWS_QT" \
        -DQT_HOST_PATH=/usr -DCMAKE_CROSSCOMPILING_EMULATOR=/usr/lib/wine/wine64
    cmake --build build/windows
}

# windows_package: the portable zip and the installer of the program built in build/windows, in
# build/windows/package; prints their paths.
windows_package() {
    local dir=build/windows/package version name
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/windows/CMakeCache.txt)
    name=quillon-$version-windows-x64
    rm -rf "$dir"
    mkdir -p "$dir"
    cmake --install build/windows --prefix "$dir/$name" --strip >/dev/null
    # MinGW-w64's run-time comes with its debugging information: 23 of libstdc++'s 24 MB.
    x86_64-w64-mingw32-strip --strip-debug "$dir/$name"/lib*.dll
    (cd "$dir" && zip -q -r -X "$name.zip" "$name")
    # What the installer puts in place, folder by folder, and what its uninstaller removes: that
    # alone, deepest first, so that a folder chosen for it that held more keeps the rest.
    local stage folder file
    stage=$(readlink -f "$dir/$name")
    while IFS= read -r folder; do
        folder=${folder#.}
        echo "SetOutPath \"\$INSTDIR${folder//\//\\}\""
        for file in "$stage$folder"/*; do
            if [[ -f "$file" ]]; then echo "File \"$file\""; fi
        done
    done < <(cd "$stage" && find . -type d | sort) >"$dir/files.nsh"
    {
        while IFS= read -r file; do
            file=${file#.}
            echo "Delete \"\$INSTDIR${file//\//\\}\""
        done < <(cd "$stage" && find . -type f | sort)
        while IFS= read -r folder; do
            folder=${folder#.}
            echo "RMDir \"\$INSTDIR${folder//\//\\}\""
        done < <(cd "$stage" && find . -mindepth 1 -type d | sort -r)
    } >"$dir/unfiles.nsh"
    local here=$PWD
    makensis -V2 -DVERSION="$version" -DSTAGE="$stage" \
        -DICON="$here/build/windows/generated/quillon.ico" -DFILES="$here/$dir/files.nsh" \
        -DUNFILES="$here/$dir/unfiles.nsh" -DOUTFILE="$here/$dir/$name-setup.exe" \
        packaging/windows/quillon.nsi
    echo "The portable zip: $(readlink -f "$dir/$name.zip")"
    echo "The installer: $(readlink -f "$dir/$name-setup.exe")"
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
    # Windows: the program and its tests cross-built (Qt for Windows from the cache, built there
    # first when missing), the zip and the installer made, every test run under Wine.
    install_packages "${WINDOWS_PACKAGES[@]}"
    windows_build
    windows_package
    run_tests build/windows || failed+=(build/windows)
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
windows)
    (($# == 1)) || usage
    install_packages "${WINDOWS_PACKAGES[@]}"
    windows_build
    windows_package
    ;;
*)
    usage
    ;;
esac
