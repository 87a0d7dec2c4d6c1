#!/usr/bin/env bash
# The shipped program side by side with `curl --parallel` on the same URLs, in one run, against
# nginx as the exchange on a private loopback (harness/exchange.sh: its own network and mount
# namespaces, HTTP/2 and gzip, every answer held 50 ms, a throwaway CA trusted in the bundle and
# the hashed folder alike). Then the JSON screen+write figures on the realistic answers.
#   bench/fetcher/compare.sh [--build DIR] [--rounds N] [--sweep]
# --sweep: only the options run, on the realistic answers and then at tickers answers of 10, 100,
# 1000, 5000 and 16600 instruments, each with the size of its largest (decoded) answer.
# Pinned to some cores, everything (nginx included) runs on them: taskset -c 8-11 compare.sh ...
# Needs root, nginx and libnginx-mod-http-echo. Talks to 127.0.0.1 only.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$here/../../build
rounds=11
sweep=0
while [[ $# -gt 0 ]]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --sweep) sweep=1; shift ;;
    *) echo "usage: compare.sh [--build DIR] [--rounds N] [--sweep]" >&2; exit 2 ;;
  esac
done
build=$(cd "$build" && pwd)
for exe in "$build/fetcher/mervane" "$build/fetcher/mervane-json-bench"; do
  [[ -x $exe ]] || { echo "$exe is missing: cmake -S . -B build -DTARVO_BENCH=ON && cmake --build build" >&2; exit 2; }
done
export PERF_WORK=${PERF_WORK:-/tmp/mervane-compare}
h=$here/harness
o=https://www.okx.com/api/v5/
options_urls=("${o}market/tickers?instType=OPTION&instFamily=BTC-USD"
  "${o}public/opt-summary?instFamily=BTC-USD" "${o}market/index-tickers?instId=BTC-USD")
p=${o}public/
swap_urls=("${p}liquidation-orders?instType=SWAP&instFamily=BTC-USDT&state=filled&limit=100"
  "${p}open-interest?instType=SWAP&instId=BTC-USDT-SWAP" "${p}funding-rate?instId=BTC-USDT-SWAP"
  "${p}instruments?instType=SWAP&instId=BTC-USDT-SWAP" "${p}mark-price?instType=SWAP&instId=BTC-USDT-SWAP")
curl_of() {
  local c="curl -s --compressed --parallel"
  for u in "$@"; do c+=" -o /dev/null $u"; done
  echo "$c"
}

if ((sweep)); then
  largest() {  # MiB, of the answers the options run asks for
    local d=$1/api/v5
    stat -c %s "$d/market/tickers" "$d/public/opt-summary" "$d/market/index-tickers" |
      sort -n | tail -1 | awk '{printf "%.2f", $1 / 1048576}'
  }
  for n in real 10 100 1000 5000 16600; do
    label="$n instruments"
    if [[ $n == real ]]; then
      label="realistic answers"
      d=$PERF_WORK/bodies-real
      [[ -f $d/api/v5/market/tickers ]] || python3 "$h/gen_bodies.py" "$d" >/dev/null
    else
      d=$PERF_WORK/bodies-$n
      [[ -f $d/api/v5/market/tickers ]] || python3 "$h/gen_sized.py" "$d" "$n" $((n < 1860 ? n : 1860)) >/dev/null
    fi
    echo "options mode, $label: $("$h/exchange.sh" --bodies "$d" -- python3 "$h/ratio.py" \
      "$rounds" "$(curl_of "${options_urls[@]}")" "$build/fetcher/mervane --options BTC") largest_mib=$(largest "$d")"
  done
  exit 0
fi
echo "options mode, realistic bodies (tickers 217 KB, opt-summary 395 KB):"
"$h/exchange.sh" --bodies real -- python3 "$h/ratio.py" "$rounds" \
  "$(curl_of "${options_urls[@]}")" "$build/fetcher/mervane --options BTC"
echo "options mode, 4.9 MB tickers answer:"
"$h/exchange.sh" --bodies big -- python3 "$h/ratio.py" "$rounds" \
  "$(curl_of "${options_urls[@]}")" "$build/fetcher/mervane --options BTC"
echo "swap mode, five requests:"
"$h/exchange.sh" --bodies real -- python3 "$h/ratio.py" "$rounds" \
  "$(curl_of "${swap_urls[@]}")" "$build/fetcher/mervane BTCUSDT 0"
echo "screen+write (JSON benchmark, median and best of 300):"
for f in market/tickers public/opt-summary; do
  "$build/fetcher/mervane-json-bench" "$PERF_WORK/bodies-real/api/v5/$f" 300
done
