#!/bin/sh
# Instructions per call under callgrind: the bare study, a gated call, a steady-state
# evaluated call, an evaluated call that saves (tmpfs), one at a new trade day (reads the state
# file first, then saves) and one paint through a counting canvas.
# Counted inside the study function (the host operations it calls included) or inside the
# paint; instruction counts repeat from run to run where timings do not.
#
#   bench/instructions.sh [BUILD_DIR]      (default: build/release)
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
driver=$build/bin/instruction_driver
warmUp=${WARM_UP:-1000}
measured=${MEASURED:-2000}

if [ ! -x "$driver" ]; then
    echo "instructions.sh: $driver not found; build with: cmake --preset release && cmake --build --preset release" >&2
    exit 1
fi
command -v valgrind >/dev/null || { echo "instructions.sh: valgrind not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

count() {
    kind=$1
    out=$work/callgrind.$kind
    valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out" \
        "$driver" "$kind" "$warmUp" "$measured" "$work/data-$kind" >/dev/null 2>"$work/log.$kind" || {
        cat "$work/log.$kind" >&2
        exit 1
    }
    total=$(sed -n 's/^totals: *\([0-9]*\).*/\1/p' "$out")
    [ -n "$total" ] || total=$(sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$out")
    echo $((total / measured))
}

bare=$(count bare)
printf '%-28s %14s %10s %s\n' "call" "instr/call" "x bare" "target"
row() {
    printf '%-28s %14d %10s %s\n' "$1" "$2" "$(awk -v a="$2" -v b="$bare" 'BEGIN { printf "%.2f", a / b }')" "$3"
}
row "bare study" "$bare" ""
row "gated call" "$(count gated)" "<= 1.1 x bare"
row "steady evaluated call" "$(count steady)" "<= 2.0 x bare"
row "steady, 10 more accounts" "$(count steady-10)" ""
row "evaluated call that saves" "$(count save)" ""
row "new trade day (read + save)" "$(count rollover)" ""
paint=$(count paint)
printf '%-28s %14d %10s %s\n' "paint, 2 rows + 3 notes" "$paint" "-" "<= 25,000 instructions"
