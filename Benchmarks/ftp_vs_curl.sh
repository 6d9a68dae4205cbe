#!/usr/bin/env bash
# Compares the engine's FTP and FTPS transfer times with curl's against one local vsftpd:
# a 1 GiB download and upload, and 1,000 files of 4 KiB over one control connection.
# Usage: Benchmarks/ftp_vs_curl.sh BUILD_DIR (a Release build configured with -DQARVO_BENCHMARKS=ON).
# Needs root (vsftpd) and the local test account that the integration tests create.
# The 1 GiB parts run QARVO_BENCH_ROUNDS times (3). Every part runs under its own time limit
# (QARVO_BENCH_BIG_LIMIT, QARVO_BENCH_SMALL_LIMIT seconds);
# a part that runs out is reported as such and the others still run. QARVO_BENCH_PARTS=big (or
# small) runs only those parts. The whole run takes up to about twenty minutes, most of it curl
# fetching the small files (up to half a second a file over FTPS on a busy machine).
set -uo pipefail
build=${1:?build folder}
timing="$build/bin/bench_FTPTransferTiming"
vsftpd=${QARVO_VSFTPD:-$(command -v vsftpd || echo /opt/qarvo-test-peers/vsftpd/usr/sbin/vsftpd)}
big_limit=${QARVO_BENCH_BIG_LIMIT:-180}
small_limit=${QARVO_BENCH_SMALL_LIMIT:-900}
parts=${QARVO_BENCH_PARTS:-all}
rounds=${QARVO_BENCH_ROUNDS:-3}
user=qarvo-ftp
password=qarvo-test-login
work=$(mktemp -d /tmp/qarvo-bench-XXXXXX)
chmod 755 "$work"
server=
trap '[ -n "$server" ] && kill $server 2>/dev/null; rm -rf "$work"' EXIT

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj /CN=127.0.0.1 \
    -addext subjectAltName=IP:127.0.0.1 -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
mkdir -p "$work/root/small" "$work/empty" "$work/local" "$work/curl"
wanted() { [ "$parts" = all ] || [ "$parts" = "$1" ]; }
head -c 1073741824 /dev/urandom > "$work/root/big.bin"
wanted small && for i in $(seq -f %04g 0 999); do head -c 4096 /dev/urandom > "$work/root/small/f$i"; done
chown -R "$user" "$work/root"
expected=$(cksum < "$work/root/big.bin")
port=$(python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])')
cat > "$work/vsftpd.conf" <<CONF
listen=YES
listen_address=127.0.0.1
listen_port=$port
background=NO
seccomp_sandbox=NO
isolate=NO
isolate_network=NO
secure_chroot_dir=$work/empty
pam_service_name=qarvo-test-ftp
anonymous_enable=NO
local_enable=YES
write_enable=YES
chroot_local_user=YES
allow_writeable_chroot=YES
local_root=$work/root
ssl_enable=YES
allow_anon_ssl=YES
force_local_logins_ssl=NO
force_local_data_ssl=NO
require_ssl_reuse=YES
ssl_request_cert=NO
ssl_ciphers=HIGH
rsa_cert_file=$work/cert.pem
rsa_private_key_file=$work/key.pem
CONF
"$vsftpd" "$work/vsftpd.conf" & server=$!
for _ in $(seq 50); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.1
done

# timed LIMIT NAME COMMAND...: runs the command under the limit; its seconds go to $work/NAME.time
# (or "timed-out-after-LIMIT"/"failed"), its peak resident KiB and user and system CPU seconds to
# $work/NAME.usage.
timed() {
    local limit=$1 name=$2
    shift 2
    local t0 t1 status
    t0=$(date +%s.%N)
    timeout "$limit" /usr/bin/time -f "%M %U %S" -o "$work/$name.usage" "$@" > "$work/$name.out" 2> "$work/$name.err"
    status=$?
    t1=$(date +%s.%N)
    if [ $status = 124 ]; then echo "timed-out-after-$limit" > "$work/$name.time"
    elif [ $status != 0 ]; then echo failed > "$work/$name.time"; cat "$work/$name.err" >&2
    else python3 -c "print(f'{$t1-$t0:.3f}')" > "$work/$name.time"; fi
}
seconds() { cat "$work/$1.time"; }
ratio() {
    python3 -c "
try: print(f'{float(\"$1\")/float(\"$2\"):.2f}')
except ValueError: print('-')"
}
kib() { tail -1 "$work/$1.usage" | awk '{print $1}'; }
cpu() { tail -1 "$work/$1.usage" | awk '{printf "%.2f", $2 + $3}'; }
# The median of the numbers given; "-" when any of them is not a number (a part that failed).
median() {
    python3 -c "
import statistics, sys
try: print(f'{statistics.median(float(v) for v in sys.argv[1:]):.3f}')
except (ValueError, statistics.StatisticsError): print('-')" "$@"
}
per_file_ms() {
    python3 -c "
try: print(f'{float(\"$1\"):.1f} ms/file')
except ValueError: print('-')"
}
# The engine prints the seconds of each part; the whole program's time includes its login.
engine_seconds() { awk -v part="$2" '$1 == part {print $2}' "$work/$1.out"; }
same_as_source() {
    [ -f "$1" ] && [ "$(cksum < "$1")" = "$expected" ] && echo ok || echo MISMATCH
}

# run_big TLS LABEL: the 1 GiB download and upload, curl's and ours taking turns for a few rounds
# (a busy machine makes single runs vary by half), each result checked against the source; the
# medians are compared, the memory is the largest of the rounds.
run_big() {
    local tls=$1 label=$2 url="ftp://127.0.0.1:$port" r
    local curl_down=() curl_up=() ours_down=() ours_up=() checks=() ours_kib=0 curl_kib=0
    local ours_cpu=() curl_cpu=()
    for r in $(seq "$rounds"); do
        timed "$big_limit" curl_down$tls.$r curl "${flags[@]}" -o "$work/curl/big.bin" "$url/big.bin"
        checks+=("curl-down:$(same_as_source "$work/curl/big.bin")")
        timed "$big_limit" curl_up$tls.$r curl "${flags[@]}" -T "$work/curl/big.bin" "$url/big.curl"
        checks+=("curl-up:$(same_as_source "$work/root/big.curl")")
        rm -f "$work/curl/big.bin" "$work/root/big.curl"
        QARVO_BENCH_MODE=big timed $((2 * big_limit)) ours_big$tls.$r "$timing"
        checks+=("qarvo-down:$(same_as_source "$work/local/big.bin")" "qarvo-up:$(same_as_source "$work/root/big.up")")
        rm -f "$work/local/big.bin" "$work/root/big.up"
        curl_down+=("$(seconds curl_down$tls.$r)")
        curl_up+=("$(seconds curl_up$tls.$r)")
        ours_down+=("$(engine_seconds ours_big$tls.$r download)")
        ours_up+=("$(engine_seconds ours_big$tls.$r upload)")
        ours_kib=$(python3 -c "print(max($ours_kib, $(kib ours_big$tls.$r)))")
        curl_kib=$(python3 -c "print(max($curl_kib, $(kib curl_down$tls.$r), $(kib curl_up$tls.$r)))")
        ours_cpu+=("$(cpu ours_big$tls.$r)")
        curl_cpu+=("$(cpu curl_down$tls.$r)+$(cpu curl_up$tls.$r)")
    done
    local mismatches
    mismatches=$(printf '%s\n' "${checks[@]}" | grep -v ':ok$' | tr '\n' ' ')
    local d_ours d_curl u_ours u_curl
    d_ours=$(median "${ours_down[@]}") d_curl=$(median "${curl_down[@]}")
    u_ours=$(median "${ours_up[@]}") u_curl=$(median "${curl_up[@]}")
    echo "$label 1 GiB download: qarvo ${d_ours}s curl ${d_curl}s ratio $(ratio "$d_ours" "$d_curl")" \
        "(rounds: qarvo ${ours_down[*]}; curl ${curl_down[*]})"
    echo "$label 1 GiB upload:   qarvo ${u_ours}s curl ${u_curl}s ratio $(ratio "$u_ours" "$u_curl")" \
        "(rounds: qarvo ${ours_up[*]}; curl ${curl_up[*]})"
    echo "$label peak memory during 1 GiB: qarvo $ours_kib KiB, curl $curl_kib KiB;" \
        "bytes compared: ${mismatches:-all equal}"
    echo "$label CPU seconds (down+up) by round: qarvo ${ours_cpu[*]}; curl ${curl_cpu[*]}"
}

# run_small TLS LABEL: the 1,000 files of 4 KiB over one control connection (curl: one invocation
# with every URL, so that it keeps its connection).
run_small() {
    local tls=$1 label=$2 url="ftp://127.0.0.1:$port" args=() i
    for i in $(seq -f %04g 0 999); do args+=(-o "$work/curl/f$i" "$url/small/f$i"); done
    timed "$small_limit" curl_small$tls curl "${flags[@]}" "${args[@]}"
    rm -f "$work/curl/"*
    QARVO_BENCH_MODE=small timed "$small_limit" ours_small$tls "$timing"
    rm -f "$work/local/"*
    local ours
    ours=$(engine_seconds ours_small$tls small)
    # 1,000 files: the seconds of the whole run are the milliseconds per file.
    echo "$label 1000 x 4 KiB:   qarvo ${ours:-$(seconds ours_small$tls)}s ($(per_file_ms "$ours"))" \
        "curl $(seconds curl_small$tls)s ($(per_file_ms "$(seconds curl_small$tls)"))" \
        "ratio $(ratio "$ours" "$(seconds curl_small$tls)")"
}

for tls in 0 1; do
    label=$([ $tls = 1 ] && echo FTPS || echo FTP)
    flags=(-s -S -u "$user:$password")
    [ $tls = 1 ] && flags+=(--ssl-reqd --cacert "$work/cert.pem")
    export QARVO_BENCH_PORT=$port QARVO_BENCH_USER=$user QARVO_BENCH_PASSWORD=$password \
        QARVO_BENCH_TLS=$tls QARVO_BENCH_LOCAL="$work/local" SSL_CERT_FILE="$work/cert.pem"
    wanted big && run_big $tls $label
    wanted small && run_small $tls $label
done
