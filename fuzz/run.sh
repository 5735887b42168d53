#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target for a bounded time.
# Usage: fuzz/run.sh [seconds per target, default 60]
# The seed corpus is copied into the build tree, so the repository's corpus never grows.
set -euo pipefail

seconds="${1:-60}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
    echo "usage: $0 [seconds per target]" >&2
    exit 2
fi

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j2

build="$root/build/fuzz"
status=0
for seeds in "$root"/fuzz/corpus/*/; do
    name="$(basename "$seeds")"
    target="$build/bin/${name}_fuzz"
    if [ ! -x "$target" ]; then
        echo "missing fuzz target for corpus $name" >&2
        status=1
        continue
    fi
    work="$build/fuzz-run/$name"
    rm -rf "$work"
    mkdir -p "$work/corpus" "$work/artifacts"
    cp "$seeds"* "$work/corpus/"
    echo "== $name: ${seconds}s"
    if ! "$target" -max_total_time="$seconds" -print_final_stats=1 \
            -artifact_prefix="$work/artifacts/" "$work/corpus"; then
        status=1
    fi
    if compgen -G "$work/artifacts/*" >/dev/null; then
        echo "findings for $name in $work/artifacts" >&2
        status=1
    fi
done
exit "$status"
