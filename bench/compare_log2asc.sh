#!/usr/bin/env bash
# Conversion speed side by side: zxdatcnv (text and CSV reports of a 1,000,000-record mixed
# capture), can-utils log2asc (the same frames as a candump log to Vector ASC), and the write
# floor (the same number of bytes as each report through one buffered write loop).
#   bench/compare_log2asc.sh [BUILD_DIR]     (default build-release, as ./run bench builds it)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}
for tool in hyperfine log2asc python3; do
    command -v "$tool" >/dev/null || { echo "needs $tool (apt-get install hyperfine can-utils)"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/out"
"$build/bin/convert_bench" --export-capture "$work/mixed.DT" --export-candump "$work/mixed.log"
"$build/bin/zxdatcnv" convert -o "$work/out" "$work/mixed.DT"
"$build/bin/zxdatcnv" convert --csv -o "$work/out" "$work/mixed.DT"
text_bytes=$(stat -c %s "$work/out/mixed.txt")
csv_bytes=$(stat -c %s "$work/out/mixed.csv")
floor="$build/bin/convert_bench --write-floor"
hyperfine --style basic --warmup 1 --runs 7 --export-json "$work/times.json" \
    -n text "$build/bin/zxdatcnv convert -o $work/out $work/mixed.DT" \
    -n csv "$build/bin/zxdatcnv convert --csv -o $work/out $work/mixed.DT" \
    -n log2asc "log2asc -I $work/mixed.log -O $work/out/mixed.asc can0 can1" \
    -n floor-text "$floor $text_bytes $((text_bytes / 1000000)) $work/out/floor.txt" \
    -n floor-csv "$floor $csv_bytes $((csv_bytes / 1000000)) $work/out/floor.csv" >/dev/null
python3 - "$work/times.json" "$text_bytes" "$csv_bytes" "$(stat -c %s "$work/out/mixed.asc")" <<'PY'
import json, sys
runs = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
text_bytes, csv_bytes, asc_bytes = (int(a) for a in sys.argv[2:5])
n = 1_000_000
med = {k: v["median"] for k, v in runs.items()}
def row(name, seconds, size):
    print(f"| {name} | {seconds*1000:.0f} ms | {n/seconds/1e6:.2f} M/s | {size/seconds/1e6:.0f} MB/s |")
print("| run | median | records (frames) per second | written |")
print("|---|---|---|---|")
row("zxdatcnv convert (text)", med["text"], text_bytes)
row("zxdatcnv convert --csv", med["csv"], csv_bytes)
row("log2asc (candump log to ASC)", med["log2asc"], asc_bytes)
row("write floor, text bytes", med["floor-text"], text_bytes)
row("write floor, CSV bytes", med["floor-csv"], csv_bytes)
print()
for k in ("text", "csv"):
    print(f"{k}: {med['log2asc']/med[k]:.1f} x the log2asc frame rate, "
          f"{med[k]/med['floor-' + k]:.2f} x the write floor")
PY
