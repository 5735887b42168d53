#!/bin/sh
# Replay speed of the real command: veskar-sim run on a generated day of 1,000,000 CSV rows
# (a tick every 100 ms, a closed trade every 500 ticks, fixed seed), --quiet, with the default
# painting (as a chart repaints: at most once per 250 ms of the day's clock), once with the
# study, once with the bare study loaded in its place and once with the bare study that also
# saves a file of the state file's size as often as the study saves it (flushed and renamed by
# the same code), then the study painted after every call and only at the end. Prints calls per
# second of each, the ratios to both references and the peak memory (maximum resident set size)
# of each run.
# Builds the release build first when its programs are missing.
#
#   bench/replay.sh [BUILD_DIR]      (default: build/release)
#   ROWS=...  another length of day; KEEP=DIR  leaves the day and the runs' files in DIR
#   INSTRUCTIONS=1  also counts instructions per row under callgrind: the difference between
#                   the first 20,000 and the first 40,000 rows of the day, so that the start
#                   and the end are left out (needs ROWS of at least 40,000, and valgrind)
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
rows=${ROWS:-1000000}
sim=$build/bin/veskar-sim
study=$build/bin/KorvelVeskar_64.so
bare=$build/bin/bare-study.so
saving=$build/bin/bare-saving-study.so

if [ ! -x "$sim" ] || [ ! -f "$study" ] || [ ! -f "$bare" ] || [ ! -f "$saving" ]; then
    if [ "$build" = "$root/build/release" ]; then
        (cd "$root" && cmake --preset release >/dev/null &&
            cmake --build --preset release --target veskar-sim KorvelVeskar_64 bare-study \
                bare-saving-study)
    else
        echo "replay.sh: $sim, $study, $bare or $saving missing" >&2
        exit 1
    fi
fi
if [ ! -x /usr/bin/time ]; then
    apt-get install -y time >/dev/null 2>&1 || { apt-get update >/dev/null && apt-get install -y time >/dev/null; }
fi

if [ -n "${KEEP:-}" ]; then
    work=$KEEP
    mkdir -p "$work"
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi

# The day: the price walks a tick up or down every 100 ms; every 500th tick a trade closes and
# the cash balance moves by a whole number of ticks. The generator is a Park-Miller
# minimal-standard sequence, so every awk makes the same day.
awk -v rows="$rows" 'BEGIN {
    seed = 20240102
    price = 4780; cash = 50000
    print "at,advance,price,cashBalance"
    for (i = 1; i <= rows; i++) {
        seed = (seed * 48271) % 2147483647
        price += (seed % 2 == 0) ? 0.25 : -0.25
        line = (i == 1 ? "2024-01-02T14:30:00Z" : "") ",0.1," price ","
        if (i % 500 == 0) {
            seed = (seed * 48271) % 2147483647
            cash += ((seed % 41) - 20) * 12.5
            line = line cash
        } else if (i == 1) {
            line = line cash
        }
        print line
    }
}' >"$work/day.csv"

cat >"$work/day.json" <<'JSON'
{
  "inputs": {
    "Account size (0 = current balance)": 50000,
    "Daily loss limit (0 = off)": 1000,
    "Rule preset": "Trailing end-of-day, stops at start",
    "Drawdown amount": 2000,
    "Session reset time": {"time": "17:00:00", "zone": 6}
  },
  "charts": [{"tradeAccount": "TR-55021", "priceIncrement": 0.25, "incrementValue": 12.5,
              "area": [0, 0, 640, 360], "price": 4780}],
  "accounts": {"TR-55021": {"cashBalance": 50000, "openProfitLoss": 0,
                            "label": "Evaluation 50K"}},
  "steps": [{"csv": "day.csv"}]
}
JSON

# Prints "user-seconds system-seconds peak-kB" of one run. Processor time, not elapsed time:
# on a machine shared with other work it is what the run itself cost. The runs write into the
# work folder, so the state file's saves land on that folder's file system (TMPDIR or KEEP).
run() {
    name=$1
    library=$2
    shift 2
    /usr/bin/time -f "%U %S %M" -o "$work/time.$name" \
        "$sim" run "$work/day.json" --out "$work/out-$name" --library "$library" --quiet "$@" \
        >/dev/null
    tail -n 1 "$work/time.$name"
}

# "user system peak" of each run, then its processor time (user + system).
set -- $(run study "$study")
studyUser=$1 studySystem=$2 studyPeak=$3
set -- $(run bare "$bare")
bareUser=$1 bareSystem=$2 barePeak=$3
set -- $(run saving "$saving")
savingUser=$1 savingSystem=$2 savingPeak=$3
# The same day painted after every call and once at the end: what the paint costs.
set -- $(run each "$study" --paint each)
eachUser=$1 eachSystem=$2 eachPeak=$3
set -- $(run last "$study" --paint last)
lastUser=$1 lastSystem=$2 lastPeak=$3

echo "veskar-sim run, $rows rows of one call, --quiet; whole process, processor time:"
awk -v n="$rows" \
    -v su="$studyUser" -v ss="$studySystem" -v sp="$studyPeak" \
    -v bu="$bareUser" -v bs="$bareSystem" -v bp="$barePeak" \
    -v vu="$savingUser" -v vs="$savingSystem" -v vp="$savingPeak" \
    -v eu="$eachUser" -v es="$eachSystem" -v ep="$eachPeak" \
    -v lu="$lastUser" -v ls="$lastSystem" -v lp="$lastPeak" 'BEGIN {
    s = su + ss; b = bu + bs; v = vu + vs; e = eu + es; l = lu + ls
    if (s <= 0) s = 0.01
    if (b <= 0) b = 0.01
    if (v <= 0) v = 0.01
    if (e <= 0) e = 0.01
    if (l <= 0) l = 0.01
    if (bu <= 0) bu = 0.01
    printf "  %-24s %10s %9s %8s %8s %13s\n", "library", "calls/s", "seconds", "user", "system", "peak memory"
    printf "  %-24s %10.0f %9.2f %8.2f %8.2f %10.1f MB\n", "study (--paint chart)", n / s, s, su, ss, sp / 1024
    printf "  %-24s %10.0f %9.2f %8.2f %8.2f %10.1f MB\n", "bare study", n / b, b, bu, bs, bp / 1024
    printf "  %-24s %10.0f %9.2f %8.2f %8.2f %10.1f MB\n", "bare study that saves", n / v, v, vu, vs, vp / 1024
    printf "  %-24s %10.0f %9.2f %8.2f %8.2f %10.1f MB\n", "study, --paint each", n / e, e, eu, es, ep / 1024
    printf "  %-24s %10.0f %9.2f %8.2f %8.2f %10.1f MB\n", "study, --paint last", n / l, l, lu, ls, lp / 1024
    printf "  study / bare: %.2f x (--paint each: %.2f x, --paint last: %.2f x); user time alone: %.2f x\n", s / b, e / b, l / b, su / bu
    printf "  study / bare study that saves: %.2f x (--paint last: %.2f x)\n", s / v, l / v
    printf "  (system time is mostly saving the state file: write, flush to disk, rename)\n"
    printf "  targets: the default within 1.5 x the bare study that saves, < 64 MB\n"
}'

# The two files saved last: the reference writes as many bytes as the study.
for name in study saving; do
    for file in "$work/out-$name"/data/KorvelVeskar/*.state; do
        echo "  state file of the $name run: $(wc -c <"$file") bytes"
    done
done

if [ -n "${INSTRUCTIONS:-}" ]; then
    command -v valgrind >/dev/null || { echo "replay.sh: valgrind not installed" >&2; exit 1; }
    # The first rows of the day are the same whatever its length.
    for count in 20000 40000; do
        head -n $((count + 1)) "$work/day.csv" >"$work/day-$count.csv"
        sed "s/day\.csv/day-$count.csv/" "$work/day.json" >"$work/day-$count.json"
    done
    # Instructions of one whole run under callgrind.
    instructions() {
        out=$work/callgrind.$1.$2
        valgrind --tool=callgrind --callgrind-out-file="$out" "$sim" run "$work/day-$2.json" \
            --out "$work/out-$1-$2" --library "$3" --quiet >/dev/null 2>"$work/valgrind.log" || {
            cat "$work/valgrind.log" >&2
            exit 1
        }
        total=$(sed -n 's/^totals: *\([0-9]*\).*/\1/p' "$out")
        [ -n "$total" ] || total=$(sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$out")
        echo "$total"
    }
    perRow() {
        first=$(instructions "$1" 20000 "$2")
        second=$(instructions "$1" 40000 "$2")
        echo $(((second - first) / 20000))
    }
    studyRow=$(perRow study "$study")
    bareRow=$(perRow bare "$bare")
    savingRow=$(perRow saving "$saving")
    echo "instructions per row (callgrind, rows 20,001 to 40,000):"
    awk -v s="$studyRow" -v b="$bareRow" -v v="$savingRow" 'BEGIN {
        printf "  study %d, bare study %d, bare study that saves %d\n", s, b, v
        printf "  study / bare: %.2f x, study / bare study that saves: %.2f x\n", s / b, s / v
        printf "  target: within 2.0 x the bare study\n"
    }'
fi
