#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up and builds when needed, then starts PUFFY_WORLD in a window. The data
# files live in the per-user data folder ($XDG_DATA_HOME/puffy_world, else
# ~/.local/share/puffy_world), seeded with the shipped defaults on the first
# run and never overwritten. Extra arguments go to the game; a --data-dir
# among them chooses another folder (seeded the same way).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${PUFFY_BUILD_DIR:-$root/build-release}"

"$root/scripts/setup.sh" --game

data_home="${XDG_DATA_HOME:-}"
case "$data_home" in
/*) ;;                                   # only an absolute path counts
*) data_home="$HOME/.local/share" ;;
esac
data_dir="$data_home/puffy_world"
args=("$@")
for ((i = 0; i < ${#args[@]}; ++i)); do
    case "${args[i]}" in
    --data-dir) ((i + 1 < ${#args[@]})) && data_dir="${args[i + 1]}" ;;
    --data-dir=*) data_dir="${args[i]#--data-dir=}" ;;
    esac
done

mkdir -p "$data_dir"
for name in PUFFY_S.DAT PUFFY_W.DAT; do
    [ -e "$data_dir/$name" ] || cp "$root/data/$name" "$data_dir/$name"
done

exec "$build_dir/puffy_world" --data-dir "$data_dir" "$@"
