#!/usr/bin/env bash
# How close the engine's single transfers come to what the machine allows, on the loopback against
# one local vsftpd (FTP, explicit FTPS) and one private sshd (SFTP), with a 1 GiB file each way.
# Every row times, as whole processes (connect and login included), taking turns in an order that
# rotates from round to round:
#   ceiling  the least a client can do: bench_WireCeiling (splice download, sendfile upload; FTPS
#            with 1 MiB SSL_read/SSL_write), and a bare "ssh cat" for SFTP
#   qarvo    the engine of BUILD_DIR
#   peer     curl (FTP; explicit FTPS with session reuse) or OpenSSH's sftp (its defaults)
#   before   the engine of BEFORE_DIR, a build of an earlier commit (optional)
# and prints the medians with time ratios, the engine's time ÷ the other's (below 1.00: the engine
# is faster), as the other benchmark scripts print them.
# Every transferred file is compared byte for byte with its source; the engine's peak resident
# size (of its process and the ssh clients it waits for) is measured in every run. iperf3 with one stream gives the loopback's scale.
#   Benchmarks/wire_speed.sh BUILD_DIR [BEFORE_DIR]
# Both are Release builds configured with -DQARVO_BENCHMARKS=ON. Needs root (vsftpd, a private
# account with a random password and its own PAM service, removed afterwards).
# QARVO_BENCH_ROUNDS (5), QARVO_BENCH_MIB (1024), QARVO_BENCH_ROWS (an extended regular expression
# over the row names, "FTP download" ... "SFTP upload"), QARVO_BENCH_TMP (where the files live,
# /tmp; /dev/shm keeps the disk out of the figures, at four times the file size in memory).
set -uo pipefail
. "$(cd "$(dirname "$0")" && pwd)/bench_lib.sh"
build=${1:?build dir}
before=${2:-}
rounds=${QARVO_BENCH_ROUNDS:-5}
mib=${QARVO_BENCH_MIB:-1024}
rows=${QARVO_BENCH_ROWS:-.}
[ "$(id -u)" = 0 ] || { echo "vsftpd needs root" >&2; exit 1; }
for program in bench_WireCeiling bench_FTPTransferTiming bench_SSHTransferTiming; do
    [ -x "$build/bin/$program" ] || { echo "$build/bin/$program is missing" >&2; exit 1; }
done
[ -z "$before" ] || [ -x "$before/bin/bench_FTPTransferTiming" ] || { echo "no engine in $before" >&2; exit 1; }

work=$(mktemp -d "${QARVO_BENCH_TMP:-/tmp}/qarvo-bench-XXXXXX")
chmod 755 "$work"
trap 'stop_servers "$work"' EXIT
make_ftp_account
mkdir -p "$work/root" "$work/source" "$work/out" "$work/home"
head -c $((mib << 20)) /dev/urandom > "$work/source/big.bin"
cp "$work/source/big.bin" "$work/root/big.bin"
chown -R "$bench_user" "$work/root"
ftp_port=$(free_port)
start_vsftpd "$work" "$ftp_port"
ssh_port=$(free_port)
start_sshd "$work" "$ssh_port"
ssh_opts="-F /dev/null -o UserKnownHostsFile=$work/known_hosts -o GlobalKnownHostsFile=/dev/null -o IdentitiesOnly=yes -o IdentityAgent=none -o BatchMode=yes -c aes128-gcm@openssh.com"
ssh_user=$(id -un)
export QARVO_SSH_EXTRA="$ssh_opts" SSL_CERT_FILE="$work/cert.pem" QARVO_BENCH_PORT=$ftp_port \
    QARVO_BENCH_USER=$bench_user QARVO_BENCH_PASSWORD=$bench_password QARVO_BENCH_LOCAL="$work/out" \
    QARVO_BENCH_SOURCE="$work/source/big.bin"

# run NAME COMMAND...: times the command; its seconds (or "failed") go to $work/NAME.time.
run() {
    local name=$1 t0 t1
    shift
    t0=$(date +%s.%N)
    if "$@" > /dev/null 2> "$work/$name.err"; then
        t1=$(date +%s.%N)
        python3 -c "print(f'{$t1-$t0:.3f}')" > "$work/$name.time"
    else
        echo failed > "$work/$name.time"
        echo "$name failed: $(tail -3 "$work/$name.err")" >&2
    fi
}
# measured PROGRAM...: runs the engine with its peak resident size (KiB) kept in $work/rss.
measured() { /usr/bin/time -f %M -o "$work/rss" "$@"; }

# The commands of one row and tool, as "download" or "upload" into $work/out/got or
# $work/root/up (ours name them as the FTP timing program does).
out=$work/out/got
ftp_url=ftp://127.0.0.1:$ftp_port
curl_flags=(-s -S -u "$bench_user:$bench_password")
sftp_batch() { printf '%s\n' "$1" > "$work/batch"; sftp -q -P "$ssh_port" -i "$work/client_key" $ssh_opts -b "$work/batch" "$ssh_user@127.0.0.1"; }
ssh_cat() { ssh -p "$ssh_port" -i "$work/client_key" $ssh_opts "$ssh_user@127.0.0.1" "$@"; }
engine_ftp() { QARVO_BENCH_TLS=$2 QARVO_BENCH_MODE=$3 measured "$1/bin/bench_FTPTransferTiming" && { [ "$3" = upload ] || mv "$work/out/big.bin" "$out"; }; }
engine_sftp() {
    if [ "$2" = download ]; then measured "$1/bin/bench_SSHTransferTiming" "$ssh_port" "$ssh_user" "$work/client_key" sftp get "$work/root/big.bin" "$out"
    else measured "$1/bin/bench_SSHTransferTiming" "$ssh_port" "$ssh_user" "$work/client_key" sftp put "$work/root/big.up" "$work/source/big.bin"; fi
}
transfer() { # PROTOCOL DIRECTION TOOL
    local protocol=$1 direction=$2 tool=$3 tls=0 flags=("${curl_flags[@]}")
    [ "$protocol" = FTPS ] && tls=1 flags+=(--ssl-reqd --cacert "$work/cert.pem")
    local kind=ftp
    [ $tls = 1 ] && kind=ftps
    case "$protocol/$tool/$direction" in
    FTP*/ceiling/download) "$build/bin/bench_WireCeiling" $kind get "$ftp_port" "$bench_user" big.bin "$out" ;;
    FTP*/ceiling/upload) "$build/bin/bench_WireCeiling" $kind put "$ftp_port" "$bench_user" big.up "$work/source/big.bin" ;;
    FTP*/qarvo/*) engine_ftp "$build" $tls $direction ;;
    FTP*/before/*) engine_ftp "$before" $tls $direction ;;
    FTP*/peer/download) curl "${flags[@]}" -o "$out" "$ftp_url/big.bin" ;;
    FTP*/peer/upload) curl "${flags[@]}" -T "$work/source/big.bin" "$ftp_url/big.up" ;;
    SFTP/ceiling/download) ssh_cat cat "$work/root/big.bin" > "$out" ;;
    SFTP/ceiling/upload) ssh_cat "cat > $work/root/big.up" < "$work/source/big.bin" ;;
    SFTP/qarvo/*) engine_sftp "$build" $direction ;;
    SFTP/before/*) engine_sftp "$before" $direction ;;
    SFTP/peer/download) sftp_batch "get $work/root/big.bin $out" ;;
    SFTP/peer/upload) sftp_batch "put $work/source/big.bin $work/root/big.up" ;;
    esac
}

tools=(ceiling qarvo peer)
[ -n "$before" ] && tools+=(before)
: > "$work/mismatches"
echo "one TCP stream (iperf3, 5 s): $(iperf_stream "$work" "$mib")"
echo "load before the run: $(cut -d' ' -f1-3 /proc/loadavg); file $mib MiB; $rounds rounds; medians of whole-process seconds"
printf '%-14s %9s %9s %9s %9s   %-9s %-9s %-9s %s\n' row ceiling qarvo peer before \
    "vs ceil" "vs peer" "vs before" "qarvo peak RSS"
for protocol in FTP FTPS SFTP; do
    for direction in download upload; do
        row="$protocol $direction"
        [[ $row =~ $rows ]] || continue
        declare -A times=()
        for r in $(seq "$rounds"); do
            # Who goes first rotates from round to round.
            order=("${tools[@]:$(((r - 1) % ${#tools[@]}))}" "${tools[@]:0:$(((r - 1) % ${#tools[@]}))}")
            for tool in "${order[@]}"; do
                rm -f "$out" "$work/root/big.up" "$work/rss"
                sync
                run "$tool" transfer "$protocol" "$direction" "$tool"
                got=$out
                [ "$direction" = upload ] && got=$work/root/big.up
                cmp -s "$got" "$work/source/big.bin" || echo "$row $tool round $r" >> "$work/mismatches"
                times[$tool]="${times[$tool]:-} $(cat "$work/$tool.time")"
                [ "$tool" = qarvo ] && { cat "$work/rss" 2>/dev/null || echo 0; } >> "$work/rss-$protocol-$direction"
            done
        done
        declare -A m=()
        for tool in ceiling qarvo peer before; do
            # shellcheck disable=SC2086
            m[$tool]=$(median ${times[$tool]:--})
        done
        peak=$(sort -n "$work/rss-$protocol-$direction" | tail -1)
        printf '%-14s %9s %9s %9s %9s   %-9s %-9s %-9s %s MiB\n' "$row" "${m[ceiling]}" "${m[qarvo]}" "${m[peer]}" \
            "${m[before]}" "$(ratio "${m[qarvo]}" "${m[ceiling]}")" "$(ratio "${m[qarvo]}" "${m[peer]}")" \
            "$(ratio "${m[qarvo]}" "${m[before]}")" "$((peak / 1024))"
        for tool in "${tools[@]}"; do echo "    $tool:${times[$tool]}"; done
        unset times m
    done
done
echo "bytes compared after every transfer: $([ -s "$work/mismatches" ] && cat "$work/mismatches" || echo all equal)"
