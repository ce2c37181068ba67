#!/bin/sh
# SPDX-License-Identifier: MIT
# The window's generation pass against bench/'s plain int32 pass (comparison_points.h): rounds of
# BM_WindowOverPlain on one pinned core, each counter's median over the rounds.
#   bench/compare_pass.sh [REFERENCE] [CORE] [ROUNDS]
# Optional extra check: with CCA_REF naming a built external reference benchmark of the same pass
# (one whose `time 5 10` prints a summary table with the rows fast, fused-u8 and floor-io), each
# round also runs its timing once and BM_Pass once, and a second table gives, per neighbourhood,
# the medians over the rounds and the median of the per-round ratios; a first argument naming an
# executable file is taken for CCA_REF. BENCH_PASS overrides
# build/bench/bench/bench_pass, and BENCH_FILTER the benchmark compared there (BM_Pass/, the
# kernel this processor runs; BM_PassAvx2/ for the AVX2 one).
set -eu
if [ -n "${1:-}" ] && [ -f "$1" ] && [ -x "$1" ]; then
    CCA_REF=$1
    shift
fi
core=${1:-13}
rounds=${2:-5}
case ${CCA_REF:-} in
    "" | /*) ;;
    *) CCA_REF=$PWD/$CCA_REF ;;
esac
cd "$(dirname "$0")/.."
bench/compare_rounds BM_WindowOverPlain "$rounds" "$core"
[ -n "${CCA_REF:-}" ] || exit 0
ref=$CCA_REF
pass=${BENCH_PASS:-build/bench/bench/bench_pass}
filter=${BENCH_FILTER:-BM_Pass/}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
echo "processor: $(lscpu | sed -n 's/^Model name: *//p'), core $core, $rounds rounds, $filter"
i=1
while [ "$i" -le "$rounds" ]; do
    taskset -c "$core" "$ref" time 5 10 >"$out/ref$i"
    taskset -c "$core" "$pass" --benchmark_filter="$filter" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true >"$out/pass$i" 2>&1
    i=$((i + 1))
done
# One line a round: ours at 8 and 24 (the mean of the thresholds 1 and 3, ns a cell), then the
# reference's summary for fast, fused-u8 and floor-io at 8 and 24.
for f in "$out"/ref*; do
    n=${f##*ref}
    awk '/_median/ { v = $NF; sub(/ns_per_cell=/, "", v); x = v + 0; if (v ~ /ps$/) x /= 1000;
                     if ($1 ~ /ring:8\//) a += x / 2; else b += x / 2 }
         END { printf "%.4f %.4f", a, b }' "$out/pass$n"
    awk -F'|' '$2 ~ /^ (fast|fused-u8|floor-io) $/ { split($3, e, " "); split($7, t, " "); v[$2] = e[1] " " t[1] }
               END { printf " %s %s %s\n", v[" fast "], v[" fused-u8 "], v[" floor-io "] }' "$f"
done >"$out/rounds"
awk 'function median(a, n,   i, j, t) { for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
                                        return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
     { n++; for (k = 1; k <= 8; k++) col[k, n] = $k
       for (k = 0; k < 2; k++) { rf[k, n] = $(1 + k) / $(3 + k); ru[k, n] = $(1 + k) / $(5 + k); ri[k, n] = $(1 + k) / $(7 + k) } }
     END {
       print "| neighbours | ours ns/cell | fast | fused-u8 | floor-io | ours / fast | ours / fused-u8 | ours / floor-io |"
       print "|---|---|---|---|---|---|---|---|"
       for (k = 0; k < 2; k++) {
         for (c = 0; c < 4; c++) { for (i = 1; i <= n; i++) m[i] = col[1 + k + 2 * c, i]; med[c] = median(m, n) }
         for (i = 1; i <= n; i++) m[i] = rf[k, i]; a = median(m, n)
         for (i = 1; i <= n; i++) m[i] = ru[k, i]; b = median(m, n)
         for (i = 1; i <= n; i++) m[i] = ri[k, i]; c2 = median(m, n)
         printf "| %d | %.3f | %.3f | %.3f | %.3f | %.2f | %.2f | %.2f |\n", k ? 24 : 8, med[0], med[1], med[2], med[3], a, b, c2
       } }' "$out/rounds"
