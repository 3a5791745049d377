#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows edition, cross-built here with Debian's MinGW-w64 from Debian's
# own source packages (as root or through sudo, on a Debian machine):
#   scripts/windows.sh                   the zip: build-windows/puffy_world-VERSION-windows-x64.zip
#   scripts/windows.sh --test            the zip, then the tests under Wine: --version and --help,
#                                        the test suite, the example replay's digest, runs compared
#                                        byte for byte with the Linux build's, the unzipped program's
#                                        data folders, and the window on Xvfb
#   scripts/windows.sh --test --if-able  the same, but where the toolchain cannot be installed (or
#                                        Debian's sources fetched), says so and stops with status 0 (CI)
# The libraries are built once into a cache outside the tree; a second run takes seconds.
# Environment: PUFFY_WINDOWS_BUILD_DIR (default build-windows),
#              PUFFY_WINDOWS_CACHE (default ${XDG_CACHE_HOME:-~/.cache}/puffy_world/windows),
#              PUFFY_BUILD_DIR (the Linux build compared with, default build-release),
#              PUFFY_JOBS (default: every processor), PUFFY_WERROR=ON (warnings are errors).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${PUFFY_WINDOWS_BUILD_DIR:-$root/build-windows}"
cache="${PUFFY_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/puffy_world/windows}"
linux_build="${PUFFY_BUILD_DIR:-$root/build-release}"
jobs="${PUFFY_JOBS:-$(nproc 2>/dev/null || echo 2)}"
run_tests=false
if_able=false
for argument in "$@"; do
    case "$argument" in
        --test) run_tests=true ;;
        --if-able) if_able=true ;;
        *)
            echo "usage: scripts/windows.sh [--test [--if-able]]" >&2
            exit 2
            ;;
    esac
done

skip_or_fail() {
    if $if_able; then
        echo "windows: SKIPPED: $1" >&2
        exit 0
    fi
    echo "windows: $1" >&2
    exit 1
}

packages=(g++-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64 cmake make pkg-config python3
    dpkg-dev pcf2bdf xfonts-shinonome)
$run_tests && packages+=(wine64 wine xvfb xauth x11-apps)
"$root/scripts/lib/install_packages.sh" "${packages[@]}" ||
    skip_or_fail "the MinGW-w64 toolchain or Wine does not install here"
"$root/scripts/lib/windows_libraries.sh" "$cache" "$jobs" ||
    skip_or_fail "the libraries could not be fetched from Debian's sources and built"

# --- the program and the zip ---------------------------------------------------------

cmake -S "$root" -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE="$root/packaging/windows/mingw-w64-x86_64.cmake" \
    -DPUFFY_WINDOWS_PREFIX="$cache/prefix" -DCMAKE_BUILD_TYPE=Release -DPUFFY_WERROR="${PUFFY_WERROR:-OFF}" \
    -DPUFFY_BENCHMARKS=OFF -DBUILD_TESTING="$($run_tests && echo ON || echo OFF)" >/dev/null
cmake --build "$build_dir" -j "$jobs"
(cd "$build_dir" && cpack -G ZIP >/dev/null)
version="$(sed -n 's/^project(puffy_world VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
name="puffy_world-$version-windows-x64"
zip="$build_dir/$name.zip"

# The zip holds the program, the data files and the two texts, nothing else,
# and the program needs no library that Windows itself does not have.
expected="$(printf '%s\n' "$name/LICENSE.txt" "$name/PUFFY_S.DAT" "$name/PUFFY_W.DAT" "$name/README.txt" \
    "$name/puffy_world.exe")"
contents="$(python3 -c 'import sys, zipfile; print("\n".join(sorted(n for n in zipfile.ZipFile(sys.argv[1]).namelist() if not n.endswith("/"))))' "$zip")"
if [ "$contents" != "$expected" ]; then
    printf 'windows: the zip holds\n%s\nnot\n%s\n' "$contents" "$expected" >&2
    exit 1
fi
system_dlls='^(advapi32|cfgmgr32|gdi32|imm32|kernel32|msvcrt|ole32|oleaut32|setupapi|shell32|user32|version|winmm)\.dll$'
unknown="$(x86_64-w64-mingw32-objdump -p "$build_dir/puffy_world.exe" | sed -n 's/^\s*DLL Name: //p' |
    tr 'A-Z' 'a-z' | grep -Ev "$system_dlls" || true)"
if [ -n "$unknown" ]; then
    echo "windows: puffy_world.exe needs libraries that are not Windows' own: $unknown" >&2
    exit 1
fi
echo "windows: $zip"
$run_tests || exit 0

# --- the tests under Wine ----------------------------------------------------------------

# A Wine of the cache's own, its server kept running for the tests and stopped after them.
export WINEPREFIX="$cache/wine" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
# A server already running for this prefix (another run's, a developer's) is used; the window's
# check at the end starts it afresh.
if wineserver -p 2>/dev/null; then
    trap 'wineserver -k 2>/dev/null || true' EXIT
fi
wine wineboot --init >/dev/null 2>&1 || true

# puffy_world.exe as a program of this system, for the tools that run the Linux
# one: its output passes through files, since Wine's own background processes
# would otherwise hold the pipes open.
wrapper_dir="$build_dir/under_wine"
mkdir -p "$wrapper_dir"
cat >"$wrapper_dir/puffy_world" <<EOF
#!/bin/sh
out="\$(mktemp -d)"
wine '$build_dir/puffy_world.exe' "\$@" >"\$out/stdout" 2>"\$out/stderr"
status=\$?
cat "\$out/stdout"
cat "\$out/stderr" >&2
rm -rf "\$out"
exit \$status
EOF
chmod +x "$wrapper_dir/puffy_world"
windows_exe="$wrapper_dir/puffy_world"

[ -x "$linux_build/puffy_world" ] || PUFFY_BUILD_DIR="$linux_build" "$root/scripts/setup.sh" --game
linux_exe="$linux_build/puffy_world"

for option in --version --help; do
    if ! cmp -s <("$linux_exe" "$option") <("$windows_exe" "$option"); then
        echo "windows: $option prints otherwise than on Linux" >&2
        exit 1
    fi
done
echo "windows: --version and --help as on Linux"

# Now and then Wine fails to start one of many programs started at once (the test prints
# nothing at all): a test that fails is run once more.
ctest --test-dir "$build_dir" --output-on-failure --no-tests=error -j "$jobs" --repeat until-pass:2

# The settings file read as on Linux, where the INI reader may be another
# version of Debian's: a byte-order mark, comments, a continued line, lines
# too long, without a value, in unknown sections.
settings="$(mktemp -d)"
mkdir "$settings/data"
cp "$root/data/PUFFY_S.DAT" "$root/data/PUFFY_W.DAT" "$settings/data/"
printf 'wait 1\n' >"$settings/script.txt"
{
    printf '\xef\xbb\xbf; a comment\n# another\n[window]\nscale = 3 ; inline\nscale = 4\nfullscreen\n'
    printf '  continued\nvolume=abc\n[nosuch]\nx=1\n[keys]\nF5 = Space,  Return ;c\nnot a setting\n=none\n'
    printf '[display]\nscale = 2\nscale = 3\nrenderer = %0300d\n[sound]\nmute = maybe\nvolume = 101\n' 0
} >"$settings/settings.ini"
read_settings() {
    (cd "$settings" && "$1" --headless --script script.txt --data-dir data --settings settings.ini 2>&1) |
        sed 's/^puffy_world: .*settings.ini:/puffy_world: settings.ini:/' >"$settings/$2.txt"
}
read_settings "$linux_exe" linux
read_settings "$windows_exe" windows
if ! cmp -s "$settings/linux.txt" "$settings/windows.txt"; then
    diff "$settings/linux.txt" "$settings/windows.txt" >&2 || true
    echo "windows: the settings file is read otherwise than on Linux" >&2
    exit 1
fi
rm -rf "$settings"
echo "windows: the settings file read as on Linux"

PUFFY_BUILD_DIR="$wrapper_dir" "$root/scripts/ci/check_demo_replay.sh"

# Every output of a varied set of headless runs, byte for byte.
if ! python3 "$root/scripts/maintenance/compare_builds.py" "$linux_exe" "$windows_exe" >"$build_dir/compare.txt"; then
    cat "$build_dir/compare.txt" >&2
    echo "windows: runs of the Windows program differ from the Linux program's" >&2
    exit 1
fi
echo "windows: compared with the Linux program: $(tail -1 "$build_dir/compare.txt")"

"$root/scripts/lib/windows_zip_check.sh" "$zip"
"$root/scripts/lib/windows_window_check.sh" "$build_dir/puffy_world.exe" "$linux_exe"
