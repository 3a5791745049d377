#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package with cpack (its dependencies computed by
# dpkg-shlibdeps) and checks it: its file list, that apt can resolve its
# dependencies, and the program unpacked into a scratch root, started headless
# once with a short script and seeding a fresh player's folder.
# With --lint it also runs lintian (failing on its errors), desktop-file-validate
# and appstreamcli validate on the packaged files.
# Prints the package's path last. Environment: PUFFY_PACKAGE_DIR (default build-package).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${PUFFY_PACKAGE_DIR:-$root/build-package}"
lint=false
case "${1:-}" in
"") ;;
--lint) lint=true ;;
*) echo "usage: scripts/package.sh [--lint]" >&2; exit 2 ;;
esac

# The game's own packages, then what making and checking the package needs.
"$root/scripts/setup.sh" --game --install-only
packages=(help2man dpkg-dev xvfb xauth)
$lint && packages+=(lintian desktop-file-utils appstream)
"$root/scripts/lib/install_packages.sh" "${packages[@]}"

# Debian's own compiler and linker flags, with all its hardening, for what is shipped.
cd "$root"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DPUFFY_BENCHMARKS=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr -DPUFFY_INSTALL_BINDIR=games \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build_dir" -j "$(nproc 2>/dev/null || echo 2)"
rm -f "$build_dir"/*.deb
(cd "$build_dir" && cpack -G DEB >/dev/null)
debs=("$build_dir"/*.deb)
deb="${debs[0]}"
[ -f "$deb" ] || { echo "package.sh: cpack made no package" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
problem() { echo "package.sh: $*" >&2; failed=1; }

# Every file the installed program needs, where the desktop looks for it.
dpkg-deb --contents "$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$work/contents"
expected=(/usr/games/puffy_world /usr/share/puffy_world/PUFFY_S.DAT /usr/share/puffy_world/PUFFY_W.DAT
    /usr/share/applications/org.puffy_world.puffy_world.desktop
    /usr/share/metainfo/org.puffy_world.puffy_world.metainfo.xml
    /usr/share/man/man6/puffy_world.6.gz /usr/share/doc/puffy-world/copyright
    /usr/share/doc/puffy-world/changelog.gz)
for size in 16 22 24 32 48 64 128 256; do
    expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/org.puffy_world.puffy_world.png")
done
for path in "${expected[@]}"; do
    grep -qxF "$path" "$work/contents" || problem "the package lacks $path"
done

depends="$(dpkg-deb --field "$deb" Depends)"
echo "Depends: $depends"
for library in libc6 libsdl2 libpng libinih; do
    [[ "$depends" == *"$library"* ]] || problem "the computed dependencies lack $library"
done
# apt resolves the dependencies as `apt install ./package.deb` would, without installing.
if ! apt-get install --simulate --no-install-recommends "$deb" >"$work/apt.log" 2>&1; then
    cat "$work/apt.log" >&2
    problem "apt cannot install $deb"
fi

# The unpacked program, run headless from a scratch root with a fresh home.
dpkg-deb -x "$deb" "$work/root"
mkdir -p "$work/home" "$work/run"
# Title, instructions, level select, then a game, which reads both data files.
printf 'wait 1\nshot title.png\npress RETURN\nwait 2\npress RETURN\nwait 1\npress RETURN\nwait 2\ntext play.txt\n' \
    >"$work/run/script.txt"
if (cd "$work/run" && env -u XDG_DATA_HOME HOME="$work/home" "$work/root/usr/games/puffy_world" \
    --headless --script script.txt --date 2026-12-21 >"$work/run.log" 2>&1); then
    for name in PUFFY_S.DAT PUFFY_W.DAT; do
        cmp -s "$work/home/.local/share/puffy_world/$name" "$root/data/$name" ||
            problem "the installed program did not seed $name into the player's folder"
    done
    [ -s "$work/run/title.png" ] || problem "the installed program's script wrote no picture"
    grep -q "LEVEL" "$work/run/play.txt" 2>/dev/null || problem "the installed program did not reach a game"
else
    cat "$work/run.log" >&2
    problem "the installed program failed to run headless"
fi
"$work/root/usr/games/puffy_world" --version

# As the desktop menu starts it: the entry's command, no options, on a virtual
# X server without a sound device. It must still be running (in its window)
# when stopped after four seconds, and have seeded the player's folder.
exec_line="$(grep '^Exec=' "$work/root/usr/share/applications/org.puffy_world.puffy_world.desktop")"
[ "$exec_line" = "Exec=/usr/games/puffy_world" ] || problem "the desktop entry starts \"${exec_line#Exec=}\""
rm -rf "$work/home"
mkdir -p "$work/home"
status=0
(cd "$work/run" && env -u XDG_DATA_HOME HOME="$work/home" SDL_AUDIODRIVER=dummy \
    xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
    timeout 4 "$work/root/usr/games/puffy_world" >"$work/window.log" 2>&1) || status=$?
if ((status != 124)); then
    cat "$work/window.log" >&2
    problem "the installed program started with no options ended with status $status instead of running"
fi
[ -f "$work/home/.local/share/puffy_world/PUFFY_W.DAT" ] ||
    problem "the installed program in a window did not seed the player's folder"

if $lint; then
    # Warnings and notes are reported; errors fail the check.
    lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || true
    if [ -s "$work/lintian.log" ]; then
        echo "lintian:"
        sed 's/^/  /' "$work/lintian.log"
    else
        echo "lintian: no findings"
    fi
    grep -q '^E: ' "$work/lintian.log" && problem "lintian reports errors"
    desktop-file-validate "$work/root/usr/share/applications/org.puffy_world.puffy_world.desktop" ||
        problem "the desktop entry does not validate"
    appstreamcli validate --pedantic --no-net "$work/root/usr/share/metainfo/org.puffy_world.puffy_world.metainfo.xml" ||
        problem "the metainfo does not validate"
fi

((failed == 0)) || exit 1
echo "$deb"
