#!/usr/bin/env bash
# Compares the remote total size and recursive delete of a tree of 10,000 files in 1,000 folders
# with lftp's "du -s" and "rm -r", against the same local vsftpd (FTP) and sshd (SFTP). The tree is
# made again on the server before every delete; runs alternate, the one going first changing from
# round to round; rounds (QARVO_BENCH_ROUNDS, 5) give medians; prints the load, seconds and the
# ratio qarvo / lftp.
#   Benchmarks/tree_commands_vs_lftp.sh BUILD_DIR [rows]
# rows: an extended regular expression over the row names ("FTP du", "SFTP rm" ...).
# BUILD_DIR: a Release build configured with -DQARVO_BENCHMARKS=ON. Needs root (vsftpd); a private
# FTP account is made for the run and removed afterwards. QARVO_BENCH_TMP: where the trees live
# (/tmp; /dev/shm keeps the disk out of the figures).
set -uo pipefail
. "$(cd "$(dirname "$0")" && pwd)/bench_lib.sh"
bin=${1:?build dir}/bin/bench_TreeCommandTiming
rows=${2:-.}
rounds=${QARVO_BENCH_ROUNDS:-5}
work=$(mktemp -d "${QARVO_BENCH_TMP:-/tmp}/qarvo-bench-XXXXXX")
chmod 755 "$work"
trap 'stop_servers "$work"' EXIT
make_ftp_account
user=$bench_user password=$bench_password
mkdir -p "$work/root" "$work/home"

# make_tree: 1,000 folders of 10 files of 1 KiB under root/tree, owned by the FTP user.
make_tree() {
    rm -rf "$work/root/tree"
    python3 - "$work/root/tree" <<'PY'
import os, sys
for d in range(1000):
    folder = os.path.join(sys.argv[1], "d%04d" % d)
    os.makedirs(folder)
    for f in range(10):
        with open(os.path.join(folder, "f%d" % f), "wb") as out:
            out.write(b"x" * 1024)
PY
    chown -R "$user" "$work/root"
    sync
}

ftp_port=$(free_port)
start_vsftpd "$work" "$ftp_port"
ssh_port=$(free_port)
start_sshd "$work" "$ssh_port"
ssh_opts="-F /dev/null -o UserKnownHostsFile=$work/known_hosts -o GlobalKnownHostsFile=/dev/null -o IdentitiesOnly=yes -o IdentityAgent=none -o BatchMode=yes"
export QARVO_SSH_EXTRA="$ssh_opts"
me=$(id -un)

seconds_of() {
    local s e
    s=$(date +%s.%N)
    "$@" > /dev/null 2> "$work/last.err" || { echo failed; cat "$work/last.err" >&2; return; }
    e=$(date +%s.%N)
    python3 -c "print(f'{$e-$s:.3f}')"
}
ours() {
    if [ "$1" = ftp ]; then "$bin" ftp "$ftp_port" "$user" "$password" "$2" / tree
    else "$bin" sftp "$ssh_port" "$me" "$work/client_key" "$2" "$work/root" tree; fi
}
lftp_open() {
    # The server offers TLS, which lftp would take; the engine's side runs in plain FTP.
    if [ "$1" = ftp ]; then echo "set ftp:ssl-allow no; open -u $user,$password ftp://127.0.0.1:$ftp_port"
    else echo "set sftp:connect-program 'ssh -a -x $ssh_opts -i $work/client_key'; open -u $me, sftp://127.0.0.1:$ssh_port; cd $work/root"; fi
}

# One run of each tool; the tree is whole before each run, and a delete that left it is counted.
ours_turn() {
    [ "$what" = rm ] && make_tree
    ours_t+=("$(seconds_of ours "$proto" "$what")")
    [ "$what" = rm ] && [ -e "$work/root/tree" ] && left=$((left + 1))
}
lftp_turn() {
    [ "$what" = rm ] && make_tree
    lftp_t+=("$(seconds_of lftp -c "$(lftp_open "$proto"); $([ "$what" = du ] && echo 'du -s tree' || echo 'rm -r tree')")")
    [ "$what" = rm ] && [ -e "$work/root/tree" ] && left=$((left + 1))
}

# row PROTO du|rm: rounds of qarvo and lftp taking turns.
row() {
    local proto=$1 what=$2 r ours_t=() lftp_t=() o l left=0
    [[ "${proto^^} $what" =~ $rows ]] || return 0
    # A delete row before leaves no tree to measure.
    [ -e "$work/root/tree" ] || make_tree
    for r in $(seq "$rounds"); do
        # Who goes first changes from round to round.
        if ((r % 2)); then ours_turn; lftp_turn; else lftp_turn; ours_turn; fi
    done
    # The next protocol's rows start from a whole tree.
    [ "$what" = rm ] && make_tree
    o=$(median "${ours_t[@]}") l=$(median "${lftp_t[@]}")
    printf '%-8s %-3s qarvo %8ss  lftp %8ss  ratio %s  (load %s; rounds: qarvo %s; lftp %s; trees left: %s)\n' \
        "${proto^^}" "$what" "$o" "$l" "$(ratio "$o" "$l")" "$(cut -d' ' -f1-3 /proc/loadavg)" "${ours_t[*]}" "${lftp_t[*]}" "$left"
}

echo "10,000 files in 1,000 folders; medians of $rounds alternating rounds; load $(cut -d' ' -f1-3 /proc/loadavg)"
for proto in ftp sftp; do
    row "$proto" du
    row "$proto" rm
done
