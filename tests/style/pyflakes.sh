#!/bin/sh
# Every Python script of the tree passes pyflakes: no unused or undefined
# names, no imports that hide one another. Exits 77 (skipped) where pyflakes
# is missing.
set -eu
cd "$(dirname "$0")/../.."
if ! command -v pyflakes3 >/dev/null 2>&1; then
    echo "skip: no pyflakes3 (tools/setup-deps.sh installs it)"
    exit 77
fi
if git rev-parse --git-dir >/dev/null 2>&1; then
    scripts=$(git ls-files --cached --others --exclude-standard '*.py')
else
    scripts=$(find src tests tools bench -name '*.py')
fi
# shellcheck disable=SC2086 # one word a script: the names have no spaces
pyflakes3 $scripts
echo "$(echo "$scripts" | wc -w) Python scripts pass pyflakes"
