#!/usr/bin/env bash
# Times a full-screen capture of a 1920x1080 Xvfb screen to PNG with our
# capture tool and, in the same run and interleaved, with scrot, maim and
# ImageMagick's import where they are installed; prints medians and ratios.
#   bench/capture_bench.sh SCREENCAPTURE BENCH_DESKTOP [RUNS]
set -euo pipefail

tool=$1
desktop=$2
runs=${3:-15}

if [ -z "${FENNROW_BENCH_INNER:-}" ]; then
  FENNROW_BENCH_INNER=1 exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" "$0" "$@"
fi

out=$(mktemp -d)
desktop_pid=
cleanup() {
  [ -n "$desktop_pid" ] && kill "$desktop_pid" 2>/dev/null || true
  rm -rf "$out"
}
trap cleanup EXIT

coproc DESKTOP { QT_QPA_PLATFORM=xcb "$desktop" 2>/dev/null; }
desktop_pid=$DESKTOP_PID
read -r -t 30 ready <&"${DESKTOP[0]}"
[ "$ready" = ready ] || { echo "the bench desktop did not start" >&2; exit 1; }

names=(fennrow)
commands=("\"$tool\" -x \"$out/fennrow.png\"")
if command -v scrot >/dev/null; then names+=(scrot); commands+=("scrot -o \"$out/scrot.png\""); fi
if command -v maim >/dev/null; then names+=(maim); commands+=("maim \"$out/maim.png\""); fi
if command -v import >/dev/null; then names+=(import); commands+=("import -window root \"$out/import.png\""); fi

declare -A times
for ((i = 0; i <= runs; i++)); do
  for k in "${!names[@]}"; do
    start=$(date +%s%N)
    sh -c "${commands[$k]}" >/dev/null 2>&1
    end=$(date +%s%N)
    # The first round warms caches and is not counted.
    [ "$i" -gt 0 ] && times[${names[$k]}]+="$(( (end - start) / 1000 )) "
  done
done

median() { tr ' ' '\n' | grep . | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ours=$(echo "${times[fennrow]}" | median)
printf "%-8s %12s %10s %12s\n" tool "median ms" "vs ours" "file bytes"
for name in "${names[@]}"; do
  m=$(echo "${times[$name]}" | median)
  size=$(stat -c %s "$out/$name.png" 2>/dev/null || echo -)
  awk -v n="$name" -v m="$m" -v o="$ours" -v s="$size" \
    'BEGIN { printf "%-8s %12.1f %9.2fx %12s\n", n, m / 1000, m / o, s }'
done
echo "($runs interleaved runs each, 1920x1080x24 Xvfb, $(nproc) cores; ratio > 1 means slower than ours)"
