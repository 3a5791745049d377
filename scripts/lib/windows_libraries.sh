#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libraries the Windows program links (zlib, libpng, SDL2, inih,
# nettle, and GoogleTest for the tests) from Debian's own source packages into
# a private MinGW-w64 prefix:
#   scripts/lib/windows_libraries.sh CACHE JOBS
# CACHE holds the apt configuration, the sources, the builds and CACHE/prefix;
# a library already built there from the same version and recipe is kept, so a
# second run fetches and builds nothing. apt-get fetches the sources through a
# configuration of its own (deb-src entries for the machine's own Debian
# suites), leaving the machine's sources untouched. Needs the MinGW-w64
# toolchain, cmake, make and dpkg-dev (scripts/windows.sh installs them).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cache="$1"
jobs="$2"
prefix="$cache/prefix"
toolchain="$root/packaging/windows/mingw-w64-x86_64.cmake"
host=x86_64-w64-mingw32
cc=$host-gcc-posix
mkdir -p "$prefix/lib/pkgconfig" "$prefix/include" "$cache/stamps" "$cache/src" "$cache/build"

# --- apt's private configuration ------------------------------------------------

apt_dir="$cache/apt"
apt_options() {
    local lists="$1"
    echo -o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt_dir/$lists/sources" \
        -o "Dir::State::Lists=$apt_dir/$lists/lists" -o "Dir::Cache=$apt_dir/cache" \
        -o Dir::State::status=/dev/null -o Debug::NoLocking=1 \
        -o APT::Sandbox::User="$(id -un)"
}

# deb-src entries for the Debian suites named (the machine's own by default),
# with the machine's own mirrors and keys.
write_sources() {
    local lists="$1"
    shift
    mkdir -p "$apt_dir/$lists/sources" "$apt_dir/$lists/lists/partial" "$apt_dir/cache/archives/partial"
    python3 "$root/scripts/lib/deb_src_entries.py" "$@" >"$apt_dir/$lists/sources/puffy-deb-src.sources"
    [ -s "$apt_dir/$lists/sources/puffy-deb-src.sources" ] || {
        echo "windows: no Debian suite in the machine's apt sources to fetch sources from" >&2
        return 1
    }
}

# Each suite's lists are brought up to date once a run (fetch_source runs in
# a subshell of its own, so a mark in the cache says which were).
rm -f "$apt_dir"/*/updated.*
update_lists() {
    local lists="$1"
    [ -f "$apt_dir/$lists/updated.$$" ] && return 0
    # shellcheck disable=SC2046
    apt-get $(apt_options "$lists") update >"$cache/apt-update-$lists.log" 2>&1 || {
        echo "windows: apt-get update of Debian's $lists suites failed (see $cache/apt-update-$lists.log)" >&2
        return 1
    }
    touch "$apt_dir/$lists/updated.$$"
}

# The versions of source package $2 that the lists $1 know, the one the
# machine's own -dev package $3 was built from first, then newest first.
candidate_versions() {
    local lists="$1" name="$2" dev="$3" installed=""
    installed="$(dpkg-query -W -f='${source:Package} ${source:Version}' "$dev" 2>/dev/null || true)"
    # shellcheck disable=SC2046
    apt-cache $(apt_options "$lists") showsrc "$name" 2>/dev/null |
        awk -v n="$name" '/^Package:/ {p = $2} /^Version:/ && p == n {print $2}' | sort -u |
        python3 -c '
import sys, subprocess, functools
versions = [v.strip() for v in sys.stdin if v.strip()]
def cmp(a, b):
    if subprocess.run(["dpkg", "--compare-versions", a, "gt", b]).returncode == 0: return -1
    return 1 if a != b else 0
versions.sort(key=functools.cmp_to_key(cmp))
first = sys.argv[1].split(" ")[-1] if sys.argv[1].startswith(sys.argv[2] + " ") else ""
print("\n".join(([first] if first in versions else []) + [v for v in versions if v != first]))
' "$installed" "$name"
}

# The folder of source package $1 at version $2 in the cache, once unpacked there.
cached_source() {
    local folder="$cache/src/${1}_${2#*:}"
    [ -f "$folder/.unpacked" ] && echo "$folder"
}

# Fetches and unpacks source package $1 into the cache, in the version the
# archive serves now: the one the machine's package $2 was built from when the
# mirror has it, else the newest the machine's suites list, else Debian's
# stable's. A version already unpacked there is not fetched again; other
# versions of it are dropped. Says which version it took; prints the folder.
# Where the archive cannot be reached at all, a version unpacked before is used.
fetch_source() {
    local name="$1" dev="$2" lists version folder reached=false
    for lists in own stable; do
        if [ "$lists" = own ]; then write_sources own; else write_sources stable stable; fi
        update_lists "$lists" || continue
        reached=true
        while read -r version; do
            [ -n "$version" ] || continue
            if folder="$(cached_source "$name" "$version")"; then
                echo "windows: $name $version from Debian's sources ($lists suites; unpacked before)" >&2
            else
                local download="$cache/download/$name"
                rm -rf "$download" && mkdir -p "$download"
                # shellcheck disable=SC2046
                if ! (cd "$download" && apt-get $(apt_options "$lists") source --download-only "$name=$version") \
                    >"$cache/fetch-$name.log" 2>&1; then
                    echo "windows: $name $version: not served by the archive's mirror, trying another version" >&2
                    continue
                fi
                folder="$cache/src/${name}_${version#*:}"
                rm -rf "$folder"
                dpkg-source --no-check -x "$download"/*.dsc "$folder" >>"$cache/fetch-$name.log" 2>&1
                touch "$folder/.unpacked"
                echo "windows: $name $version from Debian's sources ($lists suites)" >&2
            fi
            local other
            for other in "$cache/src/$name"_*/; do
                [ "${other%/}" = "$folder" ] || rm -rf "$other"
            done
            echo "$folder"
            return 0
        done < <(candidate_versions "$lists" "$name" "$dev")
    done
    if ! $reached; then
        for folder in "$cache/src/$name"_*/; do
            [ -f "$folder/.unpacked" ] || continue
            echo "windows: Debian's archive cannot be reached: $name $(basename "${folder%/}" | sed "s/^${name}_//") as unpacked before" >&2
            echo "${folder%/}"
            return 0
        done
    fi
    echo "windows: no source of $name could be fetched from Debian's archive (see $cache/fetch-$name.log)" >&2
    return 1
}

# Runs the recipe `build_$3 SOURCE BUILD` once per source version: the
# stamp holds both, so a changed recipe builds the library again.
build_once() {
    local name="$1" dev="$2" recipe="build_$3" source stamp want
    source="$(fetch_source "$name" "$dev")"
    want="$(basename "$source") $(declare -f "$recipe" cmake_library | sha256sum | cut -c1-16) $(sha256sum "$toolchain" | cut -c1-16)"
    stamp="$cache/stamps/$name"
    if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then return 0; fi
    echo "windows: building $name ($(basename "$source"))" >&2
    rm -rf "$cache/build/$name" && mkdir -p "$cache/build/$name"
    # A subshell of its own, so that the recipe stops at its first failing step.
    local status=0
    set +e
    (
        set -e
        "$recipe" "$source" "$cache/build/$name"
    ) >"$cache/build-$name.log" 2>&1
    status=$?
    set -e
    if [ "$status" -ne 0 ]; then
        tail -40 "$cache/build-$name.log" >&2
        echo "windows: building $name failed (all of it in $cache/build-$name.log)" >&2
        return 1
    fi
    echo "$want" >"$stamp"
}

cmake_library() {
    local source="$1" build="$2"
    shift 2
    cmake -S "$source" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DPUFFY_WINDOWS_PREFIX="$prefix" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib "$@"
    cmake --build "$build" -j "$jobs"
    cmake --install "$build"
}

# --- the libraries, each as small as the game needs it ---------------------------

build_zlib() {
    local source="$1" build="$2"
    cp -a "$source/." "$build/"
    (cd "$build" && CHOST="$host" CC="$cc" AR="$host-ar" RANLIB="$host-ranlib" ./configure --static --prefix="$prefix")
    make -C "$build" -j "$jobs" libz.a
    install -m 644 "$build/libz.a" "$prefix/lib/"
    install -m 644 "$build/zlib.h" "$build/zconf.h" "$prefix/include/"
}

build_libpng() {
    cmake_library "$1" "$2" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF \
        -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a"
}

# Video, events, audio, joystick and game controller with the Windows back ends
# (and the renderers, threads and timers they stand on); nothing else.
build_libsdl2() {
    cmake_library "$1" "$2" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_TESTS=OFF \
        -DSDL_HAPTIC=OFF -DSDL_POWER=OFF -DSDL_SENSOR=OFF -DSDL_LOCALE=OFF -DSDL_MISC=OFF \
        -DSDL_FILESYSTEM=OFF -DSDL_VULKAN=OFF -DSDL_OPENGLES=OFF
}

# One C file, compiled as Debian's own build compiles it (which calls the
# handler with the line number).
build_libinih() {
    local source="$1" build="$2" version
    version="$(basename "$source" | sed 's/^libinih_//; s/-.*//')"
    "$cc" -O2 -Wall -DINI_HANDLER_LINENO=1 -c "$source/ini.c" -o "$build/ini.o"
    "$host-ar" rcs "$build/libinih.a" "$build/ini.o"
    install -m 644 "$build/libinih.a" "$prefix/lib/"
    install -m 644 "$source/ini.h" "$prefix/include/"
    printf '%s\n' "prefix=$prefix" 'includedir=${prefix}/include' 'libdir=${prefix}/lib' '' 'Name: inih' \
        'Description: simple .INI file parser' "Version: $version" 'Libs: -L${libdir} -linih' \
        'Cflags: -I${includedir}' >"$prefix/lib/pkgconfig/inih.pc"
}

# The hashes only: no public-key part (it would need GMP), no documents, and C
# in place of the assembler (the same digests; no m4 needed).
build_nettle() {
    local source="$1" build="$2"
    (cd "$build" && "$source/configure" --host="$host" --prefix="$prefix" --libdir="$prefix/lib" CC="$cc" \
        --disable-shared --enable-static --disable-public-key --disable-documentation --disable-openssl \
        --disable-assembler)
    make -C "$build" -j "$jobs" libnettle.a
    make -C "$build" install-headers install-pkgconfig
    install -m 644 "$build/libnettle.a" "$prefix/lib/"
}

build_googletest() {
    cmake_library "$1" "$2" -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON
}

build_once zlib zlib1g-dev zlib
build_once libpng1.6 libpng-dev libpng
build_once libsdl2 libsdl2-dev libsdl2
build_once libinih libinih-dev libinih
build_once nettle nettle-dev nettle
build_once googletest libgtest-dev googletest
