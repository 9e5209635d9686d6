#!/usr/bin/env bash
# Makes the test clips twice, once on one core and once on every core this
# process may use, into two scratch folders, and compares them byte for
# byte. ffmpeg sizes its threads by the cores it sees, so a clip whose bytes
# depend on the thread count differs here; checksums kept from an earlier run
# would instead fail at the next ffmpeg release. The benchmark clips are
# left out: making them twice takes a minute.
#
#   tests/tools/same-clips.sh
#
# Exits 77 (a skip) where there is only one core to run on, or no taskset.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

if ! command -v taskset >/dev/null; then
    echo "same-clips: no taskset to choose the cores with" >&2
    exit 77
fi
cores=$(python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0)))))')
one=${cores%%,*}
if [[ $cores == "$one" ]]; then
    echo "same-clips: only core $one to run on; both runs would see the same" >&2
    exit 77
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/same-clips.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

taskset -c "$one" "$source_dir/tools/make-clips.sh" "$scratch/one" &
first=$!
taskset -c "$cores" "$source_dir/tools/make-clips.sh" "$scratch/all"
wait "$first"

count=$(find "$scratch/one" -type f ! -name '.*' | wc -l)
if ! diff -r -q "$scratch/one" "$scratch/all"; then
    echo "same-clips: the clips made on core $one and on cores $cores differ (above)" >&2
    exit 1
fi
echo "same-clips: $count clips, the same bytes on core $one and on cores $cores"
