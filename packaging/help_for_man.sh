#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# puffy_world's --help laid out for help2man: "Usage:" for the synopsis, an
# "Options:" heading for the option list; the exit statuses are the manual's
# own section (puffy_world.h2m), with more to say. Anything else (--version)
# goes to the program as it is.
# Usage: help_for_man.sh PROGRAM ARGUMENT...
program="$1"
shift
if [ "$1" != "--help" ]; then
    exec "$program" "$@"
fi
"$program" --help | sed -E -e '1s/^usage:/Usage:/' -e '1a Options:' -e '/^exit status:/,$ d'
