#!/usr/bin/env bash
# Times 200 (or COUNT) short remote shell commands on an SCP host, each an ssh client through one
# shared master connection, against one private sshd on 127.0.0.1: the engine's SCP-mode commands
# (every SCP file and every step of a remote walk is one) and OpenSSH's own client through a
# ControlMaster doing the same. Prints the medians of RUNS runs and the ratio engine / OpenSSH; run
# it on two builds to compare them.
#   Benchmarks/ssh_commands.sh <build dir with bench_SSHCommandTiming> [count] [runs]
# The server sets HOME to an empty folder, so that the account's own shell start-up files stay out
# of both sides' figures.
set -euo pipefail
. "$(cd "$(dirname "$0")" && pwd)/bench_lib.sh"
bin=${1:?build dir}/bin/bench_SSHCommandTiming
count=${2:-200}
runs=${3:-5}
work=$(mktemp -d /tmp/qarvo-bench.XXXXXX)
cleanup() {
    ssh -S "$work/ctl" -O exit x 2>/dev/null || true
    kill "$(cat "$work/sshd.pid" 2>/dev/null)" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
port=$(free_port)
start_sshd "$work" "$port"
mkdir -p "$work/home"
opts="-F /dev/null -o UserKnownHostsFile=$work/known_hosts -o GlobalKnownHostsFile=/dev/null -o IdentitiesOnly=yes -o IdentityAgent=none -o BatchMode=yes"
export QARVO_SSH_EXTRA="$opts"
user=$(id -un)
key=$work/client_key

now() { date +%s.%N; }
openssh() {
    ssh $opts -i "$key" -p "$port" -M -S "$work/ctl" -o ControlPersist=yes -f -N "$user@127.0.0.1"
    local s
    s=$(now)
    for _ in $(seq "$count"); do ssh $opts -S "$work/ctl" x true; done
    echo "$(now) - $s" | bc
    ssh -S "$work/ctl" -O exit x 2>/dev/null
}

ours=() theirs=()
for _ in $(seq "$runs"); do
    ours+=("$("$bin" "$port" "$user" "$key" "$count")")
    theirs+=("$(openssh)")
done
a=$(median "${ours[@]}")
b=$(median "${theirs[@]}")
printf '%d commands, median of %d runs: engine %s s, OpenSSH %s s, ratio %s\n' "$count" "$runs" "$a" "$b" "$(ratio "$a" "$b")"
