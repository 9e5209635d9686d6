#!/bin/sh
# Every C++ file of the tree is as clang-format (Debian 12's, version 14)
# writes it under .clang-format; `make format` rewrites the ones that differ.
# Exits 77 (skipped) where that clang-format is not the one on PATH: another
# version formats some constructs differently.
set -eu
cd "$(dirname "$0")/../.."
if ! command -v clang-format >/dev/null 2>&1; then
    echo "skip: no clang-format (tools/setup-deps.sh installs it)"
    exit 77
fi
version=$(clang-format --version | sed -n 's/.*version \([0-9]*\)\..*/\1/p')
if [ "$version" != 14 ]; then
    echo "skip: clang-format $version is not 14, the version the tree is formatted with"
    exit 77
fi
if [ -d .git ] || git rev-parse --git-dir >/dev/null 2>&1; then
    files=$(git ls-files --cached --others --exclude-standard 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h')
else
    files=$(find src tests bench -name '*.cpp' -o -name '*.h')
fi
# shellcheck disable=SC2086
if ! clang-format --dry-run -Werror $files; then
    echo "the files above differ from .clang-format: run make format"
    exit 1
fi
echo "$(echo "$files" | wc -w) files as .clang-format writes them"
