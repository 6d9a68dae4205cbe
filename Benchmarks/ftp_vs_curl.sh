#!/usr/bin/env bash
# Compares the engine's FTP and FTPS transfers with curl's against one local vsftpd: a big file
# (1 GiB) each way, and 1,000 files of 4 KiB over one control connection. Both tools are timed the
# same way, as whole processes (start, connect, login, transfer, quit), taking turns within every
# round; the report gives the medians of the rounds and the time ratio qarvo/curl (below 1.0: the
# engine is faster). One TCP stream measured by iperf3 in the same run shows what the loopback
# carries at all.
# Usage: Benchmarks/ftp_vs_curl.sh [BUILD_DIR]   (default build-bench: a Release build with the
# benchmarks, configured and built here when needed). Runs scripts/setup first, so a fresh machine
# needs nothing else; needs root (vsftpd). A private account with a random password and its own
# PAM service are made for the run and removed afterwards.
# QARVO_BENCH_ROUNDS (3, at least 3), QARVO_BENCH_MIB (size of the big file, 1024),
# QARVO_BENCH_PARTS (all, big or small), QARVO_BENCH_LIMIT (seconds per process, 600).
set -uo pipefail
. "$(cd "$(dirname "$0")" && pwd)/bench_lib.sh"
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
rounds=${QARVO_BENCH_ROUNDS:-3}
[ "$rounds" -ge 3 ] || rounds=3
mib=${QARVO_BENCH_MIB:-1024}
parts=${QARVO_BENCH_PARTS:-all}
limit=${QARVO_BENCH_LIMIT:-600}
[ "$(id -u)" = 0 ] || { echo "vsftpd needs root" >&2; exit 1; }

"$root/scripts/setup" > /dev/null || exit 1
timing="$build/bin/bench_FTPTransferTiming"
if [ ! -x "$timing" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQARVO_BENCHMARKS=ON > /dev/null &&
        cmake --build "$build" --target bench_FTPTransferTiming > /dev/null || exit 1
fi

work=$(mktemp -d /tmp/qarvo-bench-XXXXXX)
chmod 755 "$work"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    remove_ftp_account
    rm -rf "$work"
}
trap cleanup EXIT
make_ftp_account
user=$bench_user password=$bench_password

mkdir -p "$work/root/small" "$work/source" "$work/out"
head -c $((mib << 20)) /dev/urandom > "$work/root/big.bin"
cp "$work/root/big.bin" "$work/source/big.bin"
for i in $(seq -f %04g 0 999); do head -c 4096 /dev/urandom > "$work/root/small/f$i"; done
chown -R "$user" "$work/root"
expected=$(cksum < "$work/source/big.bin")
port=$(free_port)
start_vsftpd "$work" "$port"
pids+=("$bench_vsftpd_pid")

# timed NAME COMMAND...: the wall-clock seconds of the whole process go to $work/NAME.time
# ("failed" or "timed-out" otherwise).
timed() {
    local name=$1 t0 t1 status
    shift
    t0=$(date +%s.%N)
    timeout "$limit" "$@" > "$work/$name.out" 2> "$work/$name.err"
    status=$?
    t1=$(date +%s.%N)
    if [ $status = 124 ]; then echo timed-out > "$work/$name.time"
    elif [ $status != 0 ]; then echo failed > "$work/$name.time"; cat "$work/$name.err" >&2
    else python3 -c "print(f'{$t1-$t0:.3f}')" > "$work/$name.time"; fi
    cat "$work/$name.time"
}
check() { [ -f "$1" ] && [ "$(cksum < "$1")" = "$expected" ] || echo "MISMATCH($2) " >> "$work/mismatches"; }
report() { # LABEL OURS-TIMES CURL-TIMES
    local label=$1 ours curl
    read -ra ours <<< "$2"
    read -ra curl <<< "$3"
    local o c
    o=$(median "${ours[@]}") c=$(median "${curl[@]}")
    printf '%-26s qarvo %8ss  curl %8ss  ratio %s   (rounds: qarvo %s; curl %s)\n' \
        "$label" "$o" "$c" "$(ratio "$o" "$c")" "${ours[*]}" "${curl[*]}"
}

# One TCP stream over the loopback, in the same run, for scale.
echo "one TCP stream (iperf3, 5 s): $(iperf_stream "$work" "$mib")"
echo "big file $mib MiB; $rounds rounds; seconds are whole processes (connect and login included)"

url="ftp://127.0.0.1:$port"
for tls in 0 1; do
    label=$([ $tls = 1 ] && echo FTPS || echo FTP)
    flags=(-s -S -u "$user:$password")
    [ $tls = 1 ] && flags+=(--ssl-reqd --cacert "$work/cert.pem")
    export QARVO_BENCH_PORT=$port QARVO_BENCH_USER=$user QARVO_BENCH_PASSWORD=$password \
        QARVO_BENCH_TLS=$tls QARVO_BENCH_LOCAL="$work/out" QARVO_BENCH_SOURCE="$work/source/big.bin" \
        SSL_CERT_FILE="$work/cert.pem"
    small_args=()
    for i in $(seq -f %04g 0 999); do small_args+=(-o "$work/out/f$i" "$url/small/f$i"); done
    down_q=() down_c=() up_q=() up_c=() small_q=() small_c=()
    : > "$work/mismatches"
    for r in $(seq "$rounds"); do
        # Who goes first alternates from round to round.
        order=(ours curl)
        [ $((r % 2)) = 0 ] && order=(curl ours)
        for who in "${order[@]}"; do
            if [ "$parts" != small ]; then
                if [ $who = ours ]; then
                    down_q+=("$(QARVO_BENCH_MODE=download timed q-down "$timing")")
                    check "$work/out/big.bin" "qarvo download"
                    up_q+=("$(QARVO_BENCH_MODE=upload timed q-up "$timing")")
                else
                    down_c+=("$(timed c-down curl "${flags[@]}" -o "$work/out/big.bin" "$url/big.bin")")
                    check "$work/out/big.bin" "curl download"
                    up_c+=("$(timed c-up curl "${flags[@]}" -T "$work/source/big.bin" "$url/big.up")")
                fi
                check "$work/root/big.up" "$who upload"
                rm -f "$work/out/big.bin" "$work/root/big.up"
            fi
            if [ "$parts" != big ]; then
                if [ $who = ours ]; then
                    small_q+=("$(QARVO_BENCH_MODE=small timed q-small "$timing")")
                else
                    small_c+=("$(timed c-small curl "${flags[@]}" "${small_args[@]}")")
                fi
                [ "$(ls "$work/out" | wc -l)" = 1000 ] || echo "MISSING($who small) " >> "$work/mismatches"
                rm -f "$work/out/"*
            fi
        done
    done
    [ "$parts" != small ] && report "$label download $mib MiB" "${down_q[*]}" "${down_c[*]}"
    [ "$parts" != small ] && report "$label upload $mib MiB" "${up_q[*]}" "${up_c[*]}"
    [ "$parts" != big ] && report "$label 1000 x 4 KiB" "${small_q[*]}" "${small_c[*]}"
    echo "$label bytes compared: $([ -s "$work/mismatches" ] && cat "$work/mismatches" || echo all equal)"
done
