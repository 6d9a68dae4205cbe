#!/usr/bin/env bash
# Compares the engine's SFTP and SCP transfers with OpenSSH's sftp (its defaults: 64 requests of
# 32 KiB in flight) and scp (-O, the scp protocol) against one private sshd on 127.0.0.1 with one
# cipher: a 1 GiB file and 1,000 files of 4 KiB, each way. Prints seconds and the time ratio
# engine / OpenSSH (at most 1.0 means at least OpenSSH's throughput).
#   Benchmarks/ssh_transfers.sh <build dir with bench_SSHTransferTiming> [cipher] [rows]
# rows: an extended regular expression; only the rows whose name it matches run (an A/B of one
# path need not wait for all the others).
# The engine runs one remote command per SCP file (through its master, no new login), OpenSSH's
# scp -r one for all: every remote command starts the account's login shell, so the server sets
# HOME to an empty folder, as the tests' sshd does, to keep this account's own shell start-up
# files (which may take seconds) out of both sides' figures.
set -euo pipefail
. "$(cd "$(dirname "$0")" && pwd)/bench_lib.sh"
bin=${1:?build dir}/bin/bench_SSHTransferTiming
cipher=${2:-aes128-gcm@openssh.com}
rows=${3:-.}
work=$(mktemp -d /tmp/qarvo-bench.XXXXXX)
trap 'kill $(cat "$work/sshd.pid" 2>/dev/null) 2>/dev/null || true; rm -rf "$work"' EXIT
port=$(free_port)
start_sshd "$work" "$port"
opts="-F /dev/null -o UserKnownHostsFile=$work/known_hosts -o GlobalKnownHostsFile=/dev/null -o IdentitiesOnly=yes -o IdentityAgent=none -o BatchMode=yes -c $cipher"
export QARVO_SSH_EXTRA="$opts"
user=$(id -un)
key=$work/client_key

mkdir -p "$work/src/many" "$work/out" "$work/home"
head -c $((1 << 30)) /dev/urandom > "$work/src/big"
for i in $(seq 1000); do head -c 4096 /dev/urandom > "$work/src/many/f$i"; done

now() { date +%s.%N; }
timed() { local s; s=$(now); "$@" > /dev/null; echo "$(now) - $s" | bc; }
reset_out() { rm -rf "$work/out"; mkdir -p "$work/out"; sync; }

sftp_batch() { printf '%s\n' "$1" > "$work/batch"; sftp -q -P "$port" -i "$key" $opts -b "$work/batch" "$user@127.0.0.1"; }
ours() { "$bin" "$port" "$user" "$key" "$@"; }

want() { [[ $1 =~ $rows ]]; }
row() { printf '%-28s %9.2f s %9.2f s   %.2f\n' "$1" "$2" "$3" "$(echo "$2 / $3" | bc -l)"; }
echo "cipher $cipher; seconds for engine, OpenSSH; ratio engine/OpenSSH"

if want "SFTP download 1 GiB"; then
    reset_out; a=$(ours sftp get "$work/src/big" "$work/out/big"); cmp "$work/src/big" "$work/out/big"
    reset_out; b=$(timed sftp_batch "get $work/src/big $work/out/big"); row "SFTP download 1 GiB" "$a" "$b"
fi
if want "SFTP upload 1 GiB"; then
    reset_out; a=$(ours sftp put "$work/out/up" "$work/src/big"); cmp "$work/src/big" "$work/out/up"
    reset_out; b=$(timed sftp_batch "put $work/src/big $work/out/up"); row "SFTP upload 1 GiB" "$a" "$b"
fi
if want "SFTP download 1000x4 KiB"; then
    reset_out; a=$(ours sftp get-many "$work/src/many" "$work/out/many"); diff -r "$work/src/many" "$work/out/many"
    reset_out; b=$(timed sftp_batch "get -r $work/src/many $work/out/many"); row "SFTP download 1000x4 KiB" "$a" "$b"
fi
if want "SFTP upload 1000x4 KiB"; then
    reset_out; a=$(ours sftp put-many "$work/out/many" "$work/src/many"); diff -r "$work/src/many" "$work/out/many"
    reset_out; b=$(timed sftp_batch "put -r $work/src/many $work/out/many"); row "SFTP upload 1000x4 KiB" "$a" "$b"
fi

scp_o() { scp -O -q -P "$port" -i "$key" $opts "$@"; }
if want "SCP download 1 GiB"; then
    reset_out; a=$(ours scp get "$work/src/big" "$work/out/big"); cmp "$work/src/big" "$work/out/big"
    reset_out; b=$(timed scp_o "$user@127.0.0.1:$work/src/big" "$work/out/big"); row "SCP download 1 GiB" "$a" "$b"
fi
if want "SCP upload 1 GiB"; then
    reset_out; a=$(ours scp put "$work/out/up" "$work/src/big"); cmp "$work/src/big" "$work/out/up"
    reset_out; b=$(timed scp_o "$work/src/big" "$user@127.0.0.1:$work/out/up"); row "SCP upload 1 GiB" "$a" "$b"
fi
if want "SCP download 1000x4 KiB"; then
    reset_out; a=$(ours scp get-many "$work/src/many" "$work/out/many"); diff -r "$work/src/many" "$work/out/many"
    reset_out; b=$(timed scp_o -r "$user@127.0.0.1:$work/src/many" "$work/out/many"); row "SCP download 1000x4 KiB" "$a" "$b"
fi
if want "SCP upload 1000x4 KiB"; then
    reset_out; a=$(ours scp put-many "$work/out/many" "$work/src/many"); diff -r "$work/src/many" "$work/out/many"
    reset_out; b=$(timed scp_o -r "$work/src/many" "$user@127.0.0.1:$work/out/many"); row "SCP upload 1000x4 KiB" "$a" "$b"
fi
