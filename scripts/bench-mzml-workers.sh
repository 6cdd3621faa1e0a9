#!/usr/bin/env bash
# Compares the choices of how many workers encode the mzML arrays (BM_WorkerChoice of
# bench_mzml_arrays) and the profile conversions to mzXML and mzML (bench_conversions) under the
# same background load: none added, and four busy loops started here, pinned nowhere. The loads
# and the choices are interleaved and repeated; each run is a line of the raw table, with the
# machine's 1-minute load when it started, and the medians follow.
#
#   scripts/bench-mzml-workers.sh [build folder] [rounds]     (defaults: build, 3)
#
# A second conversion benchmark to compare with (another build's bench_conversions) may be named
# in BASELINE_CONVERSIONS; its rows are labelled "baseline".
set -euo pipefail

build=${1:-build}
rounds=${2:-3}
arrays="$build/bench/bench_mzml_arrays"
conversions="$build/bench/bench_conversions"
baseline=${BASELINE_CONVERSIONS:-}
for program in "$arrays" "$conversions" ${baseline:+"$baseline"}; do
  [ -x "$program" ] || { echo "missing $program: build the benchmarks first" >&2; exit 1; }
done

busy=()
start_busy() {
  for _ in 1 2 3 4; do
    (while :; do :; done) &
    busy+=("$!")
  done
  sleep 2  # let the loops show in the load
}
stop_busy() {
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${busy[@]}"; do wait "$pid" 2>/dev/null || true; done
  busy=()
}
trap stop_busy EXIT

raw=$(mktemp)
load1() { cut -d' ' -f1 /proc/loadavg; }

# One benchmark run: program, filter, label; appends "round load label loadavg ms [workers]".
run() {
  local program=$1 filter=$2 label=$3 before
  before=$(load1)
  "$program" --benchmark_filter="$filter" --benchmark_format=csv 2>/dev/null |
    awk -F, -v round="$round" -v load="$load" -v label="$label" -v before="$before" '
      NR == 1 { for (i = 1; i <= NF; ++i) { gsub(/"/, "", $i); column[$i] = i }; next }
      {
        name = $1; gsub(/"/, "", name)
        workers = ("workers" in column) ? $(column["workers"]) : ""
        printf "%s\t%s\t%s\t%s\t%s\t%s\t%s\n", round, load, label "/" name, before, $(column["real_time"]), workers, $(column["time_unit"])
      }' >>"$raw"
}

for round in $(seq "$rounds"); do
  # Alternate which load comes first, and rotate the order of the choices.
  if ((round % 2)); then loads="none busy4"; else loads="busy4 none"; fi
  for load in $loads; do
    [ "$load" = busy4 ] && start_busy
    echo "round $round, $load: $(uptime)" >&2
    for offset in 0 1 2; do
      choice=$(((round + offset) % 3))
      run "$arrays" "BM_WorkerChoice/${choice}/" arrays
    done
    run "$conversions" 'BM_Mz(Xml|Ml)Conversion/1' conversion
    if [ -n "$baseline" ]; then run "$baseline" 'BM_Mz(Xml|Ml)Conversion/1' baseline; fi
    stop_busy
  done
done

echo "round	load	benchmark	load1	time	workers	unit"
cat "$raw"
echo
echo "medians:"
python3 - "$raw" <<'EOF'
import statistics
import sys
from collections import defaultdict

rows = defaultdict(list)
loads = defaultdict(list)
workers = defaultdict(list)
for line in open(sys.argv[1]):
    _, load, name, before, time, count, _ = line.rstrip("\n").split("\t")
    rows[(load, name)].append(float(time))
    loads[(load, name)].append(float(before))
    if count:
        workers[(load, name)].append(float(count))
print("load\tbenchmark\tmedian ms\truns\tload1 (min-max)\tworkers")
for key in sorted(rows):
    load, name = key
    w = "%.1f" % statistics.median(workers[key]) if workers[key] else ""
    print("%s\t%s\t%.0f\t%d\t%.1f-%.1f\t%s" % (load, name, statistics.median(rows[key]), len(rows[key]),
                                            min(loads[key]), max(loads[key]), w))
for load in sorted({k[0] for k in rows}):
    for label in ("conversion", "baseline"):
        xml = rows.get((load, label + "/BM_MzXmlConversion/1/real_time"))
        ml = rows.get((load, label + "/BM_MzMlConversion/1/real_time"))
        if xml and ml:
            print("%s\t%s mzML/mzXML ratio of medians: %.1f" % (load, label, statistics.median(ml) / statistics.median(xml)))
EOF
rm -f "$raw"
