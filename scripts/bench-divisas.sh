#!/usr/bin/env bash
# Installs what is missing, builds the rate service and its yardstick, and
# prints what the service costs beside a bare libmicrohttpd server with the
# same threads and limits that answers the same bytes:
#   - throughput: wrk posting the calculator's ConversionRate call on 64
#     keep-alive connections to each server in turn (ROUNDS rounds of
#     SECONDS seconds, default 3 of 10), the medians of requests per second
#     and of requests per second of the server's processor time, and the
#     service's ratio to the bare server;
#   - instructions: what each request costs each server in its own code and
#     its libraries (not the kernel's), under valgrind's callgrind, over 2,000
#     requests on one keep-alive connection: a count the machine's load does
#     not move;
#   - fair share: the worst wait of requests from 127.0.0.1 beside a crowd of
#     2,000 idle or dripping connections from 127.0.0.2 (tst_divisas_reparto).
# Everything runs on 127.0.0.1; wrk shares the machine with the servers, so
# the ratios are the figures to read. SERVICE=PROGRAM measures another build
# of the service (an older one, say), THREADS=N gives the bare server N
# threads when that build has not the service's one per processor.
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=${ROUNDS:-3}
seconds=${SECONDS_EACH:-10}
connections=64

scripts/setup-deps.sh --bench
cmake --preset release >/dev/null
cmake --build --preset release --target calculadora-divisas bench_bare_http tst_divisas_reparto

build=build/release
scratch=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

# Starts a bare server on the file $2 with $1 threads; its pid in $bare_pid
# and its port in $bare_port.
start_bare() {
    "$build/bench/bench_bare_http" --threads "$1" "$2" >"$scratch/bare.port" &
    bare_pid=$!
    pids+=("$bare_pid")
    for _ in $(seq 100); do
        [[ -s "$scratch/bare.port" ]] && break
        sleep 0.1
    done
    bare_port=$(head -n1 "$scratch/bare.port")
}

# Processor time of a process so far, in clock ticks.
cpu_ticks() {
    awk '{ print $14 + $15 }' "/proc/$1/stat"
}

threads=${THREADS:-$(nproc)}
service_program=${SERVICE:-$build/divisas/calculadora-divisas}

# The ECB's document, served by the bare server, for the service to fetch.
start_bare 1 tests/divisas/feeds/eurofxref-daily.xml
"$service_program" --listen 127.0.0.1:0 \
    --feed "http://127.0.0.1:$bare_port/eurofxref-daily.xml" --cache-dir "$scratch/cache" \
    >"$scratch/service.url" 2>"$scratch/service.log" &
service_pid=$!
pids+=("$service_pid")
for _ in $(seq 300); do
    grep -q "Cambios del BCE" "$scratch/service.log" && break
    sleep 0.1
done
grep -q "Cambios del BCE" "$scratch/service.log" || { cat "$scratch/service.log" >&2; exit 1; }
kill "$bare_pid"
service_url=$(head -n1 "$scratch/service.url")

# The service's answer, byte for byte, for the bare server to give.
curl -sS -o "$scratch/answer.xml" -H 'Content-Type: text/xml; charset=utf-8' \
    -H 'SOAPAction: "http://www.webserviceX.NET/ConversionRate"' \
    --data-binary @bench/conversion-rate.xml "$service_url"
grep -q "<ConversionRateResult>" "$scratch/answer.xml" \
    || { echo "the service did not answer the call:" >&2; cat "$scratch/answer.xml" >&2; exit 1; }
start_bare "$threads" "$scratch/answer.xml"
bare_url="http://127.0.0.1:$bare_port/CurrencyConvertor.asmx"

echo "machine: $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "answer: $(wc -c <"$scratch/answer.xml") bytes; bare server: $threads thread(s)"
echo
echo "== Throughput ($rounds rounds of ${seconds} s, wrk with $connections keep-alive connections)"
ticks_per_second=$(getconf CLK_TCK)
declare -A rates per_cpu
for round in $(seq "$rounds"); do
    order=(service bare)
    ((round % 2 == 0)) && order=(bare service)
    for name in "${order[@]}"; do
        if [[ $name == service ]]; then pid=$service_pid url=$service_url; else pid=$bare_pid url=$bare_url; fi
        before=$(cpu_ticks "$pid")
        wrk -t2 -c"$connections" -d"${seconds}s" -s bench/conversion-rate.lua "$url" \
            >"$scratch/wrk.out"
        after=$(cpu_ticks "$pid")
        if grep -q "Non-2xx\|Socket errors" "$scratch/wrk.out"; then
            echo "$name: errors" >&2
            cat "$scratch/wrk.out" >&2
            exit 1
        fi
        rate=$(awk '/^Requests\/sec:/ { print $2 }' "$scratch/wrk.out")
        cpu=$(awk -v t="$((after - before))" -v hz="$ticks_per_second" 'BEGIN { print t / hz }')
        echo "  round $round, $name: $rate requests/s, $cpu s of processor time"
        rates[$name]+="$rate "
        per_cpu[$name]+="$(awk -v r="$rate" -v s="$seconds" -v c="$cpu" 'BEGIN { print r * s / c }') "
    done
done
median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
service_rate=$(median <<<"${rates[service]}")
bare_rate=$(median <<<"${rates[bare]}")
service_cpu=$(median <<<"${per_cpu[service]}")
bare_cpu=$(median <<<"${per_cpu[bare]}")
echo
printf '%-12s %14s %22s\n' "" "requests/s" "per processor-second"
printf '%-12s %14.0f %22.0f\n' "bare server" "$bare_rate" "$bare_cpu"
printf '%-12s %14.0f %22.0f\n' "service" "$service_rate" "$service_cpu"
printf '%-12s %13.2fx %21.2fx\n' "ratio" "$(awk -v a="$service_rate" -v b="$bare_rate" 'BEGIN { print a / b }')" \
    "$(awk -v a="$service_cpu" -v b="$bare_cpu" 'BEGIN { print a / b }')"

# Instructions per request of the server that "$@" starts (it writes its URL
# or port first on its output) under callgrind, over 2,000 requests after
# 200 to warm it up.
count_instructions() {
    local url_file="$scratch/count.url"
    rm -f "$scratch"/callgrind.* "$url_file"
    valgrind --tool=callgrind --callgrind-out-file="$scratch/callgrind.out" "$@" \
        >"$url_file" 2>/dev/null &
    local pid=$!
    for _ in $(seq 600); do
        [[ -s "$url_file" ]] && break
        sleep 0.1
    done
    local url
    url=$(head -n1 "$url_file")
    [[ $url == http* ]] || url="http://127.0.0.1:$url/CurrencyConvertor.asmx"
    # One curl, one connection, the same call again and again.
    requests() {
        echo 'silent'
        echo 'header = "Content-Type: text/xml; charset=utf-8"'
        echo 'header = "SOAPAction: \"http://www.webserviceX.NET/ConversionRate\""'
        echo 'data-binary = "@bench/conversion-rate.xml"'
        for _ in $(seq "$1"); do
            echo "url = \"$url\""
            echo 'output = "/dev/null"'
        done
    }
    curl -K <(requests 200)
    callgrind_control -z "$pid" >/dev/null 2>&1
    curl -K <(requests 2000)
    callgrind_control -d "$pid" >/dev/null 2>&1
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    local total
    total=$(callgrind_annotate "$scratch/callgrind.out.1" 2>/dev/null \
        | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')
    echo $((total / 2000))
}

echo
echo "== Instructions per request (callgrind, 2,000 requests on one connection)"
bare_count=$(count_instructions "$build/bench/bench_bare_http" --threads "$threads" \
    "$scratch/answer.xml")
# The service takes its rates from the copy that its first run kept.
service_count=$(count_instructions "$service_program" --listen 127.0.0.1:0 \
    --feed http://127.0.0.1:9/ --cache-dir "$scratch/cache")
printf '%-12s %14s\n' "bare server" "$bare_count"
printf '%-12s %14s\n' "service" "$service_count"
printf '%-12s %13.2fx  (fewer is better)\n' "ratio" \
    "$(awk -v a="$service_count" -v b="$bare_count" 'BEGIN { print a / b }')"

echo
echo "== Fair share (tst_divisas_reparto)"
"$build/tests/divisas/tst_divisas_reparto" 2>&1 | sed -n 's/^QINFO *: [^)]*() /  /p'

echo
echo "load average after the run: $(cut -d' ' -f1-3 /proc/loadavg)"
