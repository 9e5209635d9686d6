#!/bin/sh
# Every shell script of the tree passes shellcheck (its default checks, all
# levels): the scripts git knows that end in .sh or start with a shell's #!
# line, the kiosk session's template among them. A finding that is meant
# stays, with a disable comment saying why. Exits 77 (skipped) where the
# checker is missing.
set -eu
cd "$(dirname "$0")/../.."
if ! command -v shellcheck >/dev/null 2>&1; then
    echo "skip: no shellcheck (tools/setup-deps.sh installs it)"
    exit 77
fi
if git rev-parse --git-dir >/dev/null 2>&1; then
    files=$(git ls-files --cached --others --exclude-standard)
else
    files=$(find . -path ./build\* -prune -o -type f -print | sed 's|^\./||')
fi
scripts=""
for f in $files; do
    [ -f "$f" ] || continue
    case $f in
    *.sh) scripts="$scripts $f" ;;
    *)
        case $(head -n 1 "$f") in
        '#!/bin/sh'* | '#!/bin/bash'* | '#!/usr/bin/env sh'* | '#!/usr/bin/env bash'*)
            scripts="$scripts $f"
            ;;
        esac
        ;;
    esac
done
# shellcheck disable=SC2086 # one word a script: the names have no spaces
shellcheck $scripts
echo "$(echo "$scripts" | wc -w) shell scripts pass shellcheck"
