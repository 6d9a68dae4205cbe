#!/usr/bin/env bash
# Compares the engine's FTP and FTPS transfer times with curl's against one local vsftpd:
# a 1 GiB download and upload, and 1,000 files of 4 KiB over one control connection.
# Usage: Benchmarks/ftp_vs_curl.sh BUILD_DIR (a Release build configured with -DQARVO_BENCHMARKS=ON).
# Needs root (vsftpd) and the local test account that the integration tests create.
set -euo pipefail
build=${1:?build folder}
timing="$build/bin/bench_FTPTransferTiming"
vsftpd=${QARVO_VSFTPD:-$(command -v vsftpd || echo /opt/qarvo-test-peers/vsftpd/usr/sbin/vsftpd)}
user=qarvo-ftp
password=qarvo-test-login
work=$(mktemp -d /tmp/qarvo-bench-XXXXXX)
chmod 755 "$work"
trap 'kill $server 2>/dev/null || true; rm -rf "$work"' EXIT

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj /CN=127.0.0.1 \
    -addext subjectAltName=IP:127.0.0.1 -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
mkdir -p "$work/root/small" "$work/empty" "$work/local" "$work/curl"
head -c 1073741824 /dev/urandom > "$work/root/big.bin"
for i in $(seq -f %04g 0 999); do head -c 4096 /dev/urandom > "$work/root/small/f$i"; done
chown -R "$user" "$work/root"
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
sleep 1

now() { date +%s.%N; }
ratio() { python3 -c "print(f'{$1/$2:.2f}')"; }
for tls in 0 1; do
    flags=(-s -u "$user:$password")
    [ $tls = 1 ] && flags+=(--ssl-reqd --cacert "$work/cert.pem")
    label=$([ $tls = 1 ] && echo FTPS || echo FTP)
    url="ftp://127.0.0.1:$port"
    t0=$(now); curl "${flags[@]}" -o "$work/curl/big.bin" "$url/big.bin"; t1=$(now)
    curl_down=$(python3 -c "print($t1-$t0)")
    t0=$(now); curl "${flags[@]}" -T "$work/curl/big.bin" "$url/big.curl"; t1=$(now)
    curl_up=$(python3 -c "print($t1-$t0)")
    args=()
    for i in $(seq -f %04g 0 999); do args+=(-o "$work/curl/f$i" "$url/small/f$i"); done
    t0=$(now); curl "${flags[@]}" "${args[@]}"; t1=$(now)
    curl_small=$(python3 -c "print($t1-$t0)")
    rm -f "$work/curl/"*

    export QARVO_BENCH_PORT=$port QARVO_BENCH_USER=$user QARVO_BENCH_PASSWORD=$password QARVO_BENCH_TLS=$tls \
        QARVO_BENCH_LOCAL="$work/local" SSL_CERT_FILE="$work/cert.pem"
    /usr/bin/time -f "peak_kib %M" -o "$work/mem" env QARVO_BENCH_MODE=big "$timing" > "$work/big"
    ours_down=$(awk '/download/{print $2}' "$work/big"); ours_up=$(awk '/upload/{print $2}' "$work/big")
    ours_small=$(QARVO_BENCH_MODE=small "$timing" | awk '/small/{print $2}')
    rm -f "$work/local/"*
    echo "$label 1 GiB download: qarvo ${ours_down}s curl ${curl_down}s ratio $(ratio $ours_down $curl_down)"
    echo "$label 1 GiB upload:   qarvo ${ours_up}s curl ${curl_up}s ratio $(ratio $ours_up $curl_up)"
    # 1,000 files: the seconds of the whole run are the milliseconds per file.
    echo "$label 1000 x 4 KiB:   qarvo ${ours_small}s curl ${curl_small}s ratio $(ratio $ours_small $curl_small)"
    echo "$label peak memory during 1 GiB: $(cat "$work/mem")"
done
