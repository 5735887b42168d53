#!/bin/sh
# A steady-state call touches no file: the same driver run with 0 and with 100,000 measured
# steady-state calls after the same warm-up makes exactly the same file and descriptor
# system calls. Exits non-zero when the counts differ.
#
#   bench/no_file_access.sh [BUILD_DIR]      (default: build/release)
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
driver=$build/bin/instruction_driver
calls=${CALLS:-100000}
kind=${KIND:-steady}  # KIND=save shows the check failing

[ -x "$driver" ] || { echo "no_file_access.sh: $driver not found" >&2; exit 1; }
command -v strace >/dev/null || { echo "no_file_access.sh: strace not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Syscall name and call count, one per line, from strace's summary table.
trace() {
    strace -f -c -o "$work/strace.$1" -e trace=%file,%desc,read,write,openat,close,fsync,rename,unlink \
        "$driver" "$kind" 100 "$1" "$work/data-$1" >/dev/null
    awk '$1 ~ /^[0-9.]+$/ && NF >= 5 { print $NF, $4 }' "$work/strace.$1" |
        sort >"$work/counts.$1"
}

trace 0
trace "$calls"
echo "file and descriptor system calls, warm-up only vs warm-up + $calls $kind calls:"
join -a1 -a2 -e 0 -o 0,1.2,2.2 "$work/counts.0" "$work/counts.$calls" |
    awk '{ printf "  %-16s %8s %8s\n", $1, $2, $3 }'
if cmp -s "$work/counts.0" "$work/counts.$calls"; then
    echo "no file access on a steady-state call: counts are equal"
else
    echo "$kind calls made file or descriptor system calls" >&2
    exit 1
fi
