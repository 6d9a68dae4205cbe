#!/usr/bin/env bash
# Compares trees moved by the transfer engine with four workers against lftp's mirror with four
# parallel transfers, both against the same local vsftpd (FTP) and sshd (SFTP): 1,000 files of
# 4 KiB and 10 files of 100 MiB, downloaded and uploaded; and mirrors both ways of 10,000 files of
# 4 KiB in 1,000 folders, from empty, with nothing changed, and with 1 % of the files given new
# contents and a later time. Runs alternate between the two, the one going first changing from
# round to round; rounds (QARVO_BENCH_ROUNDS, 5) give medians; prints the load, seconds and the
# ratio engine / lftp.
#   Benchmarks/transfers_vs_lftp.sh BUILD_DIR [rows]
# BUILD_DIR: a Release build configured with -DQARVO_BENCHMARKS=ON. rows: an extended regular
# expression over the row names ("FTP small down" ...). Needs root (vsftpd); a private FTP account
# is made for the run and removed afterwards. QARVO_BENCH_TMP: where the trees live (/tmp;
# /dev/shm keeps the disk out of the figures). QARVO_BENCH_WORKERS: the workers on both sides (4).
set -uo pipefail
. "$(cd "$(dirname "$0")" && pwd)/bench_lib.sh"
bin=${1:?build dir}/bin/bench_TransferTreeTiming
rows=${2:-.}
rounds=${QARVO_BENCH_ROUNDS:-5}
workers=${QARVO_BENCH_WORKERS:-4}
work=$(mktemp -d "${QARVO_BENCH_TMP:-/tmp}/qarvo-bench-XXXXXX")
chmod 755 "$work"
trap 'stop_servers "$work"' EXIT
make_ftp_account
user=$bench_user password=$bench_password

# The trees, served from $work/root (the FTP user's root, and the same folder by path over SFTP).
# A set is made only when one of the chosen rows copies it (the big one is a GiB of random bytes).
wanted() {
    local proto direction state
    for proto in FTP SFTP; do
        for direction in down up; do
            for state in "" " empty" " same" " changed"; do
                [[ "$proto $1 $direction$state" =~ $rows ]] && return 0
            done
        done
    done
    return 1
}
mkdir -p "$work/root/small" "$work/root/big" "$work/home"
if wanted small; then
    for i in $(seq -f %04g 1 1000); do head -c 4096 /dev/urandom > "$work/root/small/f$i"; done
fi
if wanted big; then
    for i in $(seq 1 10); do head -c $((100 << 20)) /dev/urandom > "$work/root/big/b$i"; done
fi
# The mirror tree, on the server and (for mirror uploads) locally.
wanted mirror && python3 - "$work/root/mtree" "$work/mlocal" <<'PY'
import os, sys, time
# A day old, so that a change made now is newer without lying in the future.
old = time.time() - 86400
for top in sys.argv[1:]:
    for d in range(1000):
        folder = os.path.join(top, "d%04d" % d)
        os.makedirs(folder)
        for f in range(10):
            path = os.path.join(folder, "f%d" % f)
            with open(path, "wb") as out:
                out.write(os.urandom(4096))
            os.utime(path, (old, old))
PY
chown -R "$user" "$work/root"

ftp_port=$(free_port)
start_vsftpd "$work" "$ftp_port"

ssh_port=$(free_port)
start_sshd "$work" "$ssh_port" "MaxSessions 50" "MaxStartups 50"
ssh_opts="-F /dev/null -o UserKnownHostsFile=$work/known_hosts -o GlobalKnownHostsFile=/dev/null -o IdentitiesOnly=yes -o IdentityAgent=none -o BatchMode=yes"
export QARVO_SSH_EXTRA="$ssh_opts"
me=$(id -un)

now() { date +%s.%N; }
# timed COMMAND...: the seconds it took, or "failed".
timed() {
    local s
    s=$(now)
    if "$@" > "$work/last.out" 2> "$work/last.err"; then python3 -c "print(f'{$(now)-$s:.3f}')"
    else echo failed; cat "$work/last.err" >&2; fi
}
# same TREE COPY: whether the copy holds the same files with the same bytes.
same() { diff -rq "$1" "$2" > /dev/null && echo ok || echo MISMATCH; }

lftp_open() {
    # The server offers TLS, which lftp would take; the engine's side runs in plain FTP.
    if [ "$1" = ftp ]; then echo "set ftp:ssl-allow no; open -u $user,$password ftp://127.0.0.1:$ftp_port"
    else echo "set sftp:connect-program 'ssh -a -x $ssh_opts -i $work/client_key'; open -u $me, sftp://127.0.0.1:$ssh_port"; fi
}
# The remote path of a folder below the served root, as each protocol names it.
remote_path() { [ "$1" = ftp ] && echo "/$2" || echo "$work/root/$2"; }
ours() {
    local proto=$1
    shift
    if [ "$proto" = ftp ]; then "$bin" ftp "$ftp_port" "$user" "$password" "$@"
    else "$bin" sftp "$ssh_port" "$me" "$work/client_key" "$@"; fi
}
reset() { rm -rf "$@"; mkdir -p "$@"; chown "$user" "$@"; sync; }

# in_turn ROUND FIRST SECOND: runs both, the first one first in odd rounds and last in even ones,
# so that neither always meets the caches and the write-back the other left.
in_turn() { if (($1 % 2)); then "$2"; "$3"; else "$3"; "$2"; fi; }

# row PROTO SET DIRECTION: rounds of the engine and lftp taking turns, each copy checked.
row() {
    local proto=$1 set=$2 direction=$3 name="${1^^} $2 $3" r ours_t=() lftp_t=() checks=()
    [[ $name =~ $rows ]] || return 0
    for r in $(seq "$rounds"); do
        if [ "$direction" = down ]; then
            reset "$work/dl_ours" "$work/dl_lftp"
            ours_turn() {
                ours_t+=("$(timed ours "$proto" down "$(remote_path "$proto" "$set")" "$work/dl_ours" "$workers")")
                checks+=("$(same "$work/root/$set" "$work/dl_ours/$set")")
            }
            lftp_turn() {
                lftp_t+=("$(timed lftp -c "$(lftp_open "$proto"); mirror --parallel=$workers $(remote_path "$proto" "$set") $work/dl_lftp")")
                checks+=("$(same "$work/root/$set" "$work/dl_lftp")")
            }
        else
            reset "$work/root/up_ours" "$work/root/up_lftp"
            ours_turn() {
                ours_t+=("$(timed ours "$proto" up "$(remote_path "$proto" up_ours)" "$work/root/$set" "$workers")")
                checks+=("$(same "$work/root/$set" "$work/root/up_ours/$set")")
            }
            lftp_turn() {
                lftp_t+=("$(timed lftp -c "$(lftp_open "$proto"); mirror -R --no-perms --parallel=$workers $work/root/$set $(remote_path "$proto" up_lftp)")")
                checks+=("$(same "$work/root/$set" "$work/root/up_lftp")")
            }
        fi
        in_turn "$r" ours_turn lftp_turn
    done
    report "$name"
}

# report NAME: the medians of the caller's ours_t and lftp_t, their ratio, and the failed checks.
report() {
    local o l bad
    o=$(median "${ours_t[@]}") l=$(median "${lftp_t[@]}")
    bad=$(printf '%s\n' "${checks[@]}" | grep -vc '^ok$')
    printf '%-26s qarvo %8ss  lftp %8ss  ratio %s  (load %s; rounds: qarvo %s; lftp %s; copies differing: %s)\n' \
        "$1" "$o" "$l" "$(ratio "$o" "$l")" "$(cut -d' ' -f1-3 /proc/loadavg)" "${ours_t[*]}" "${lftp_t[*]}" "$bad"
}

# touch_one_percent TREE: every hundredth file gets new contents and the time of now, in a later
# minute than every copy made so far. A LIST time shows minutes, so a change within the minute of
# the last copy is invisible to a client that compares listings (lftp asks MDTM per file instead);
# a time in the future would not do either, as listings show the year and no time for it.
touch_one_percent() {
    sleep $((61 - 10#$(date +%S)))
    python3 - "$1" <<'PY'
import os, sys, time
later = time.time()
for d in range(0, 1000, 10):
    path = os.path.join(sys.argv[1], "d%04d" % d, "f%d" % (d // 10 % 10))
    with open(path, "wb") as out:
        out.write(os.urandom(4096))
    os.utime(path, (later, later))
PY
}

# mirror_row PROTO DIRECTION STATE: the engine's mirror and lftp's taking turns; STATE is empty
# (both copies start empty), same (nothing changed since the last run) or changed (1 % changed).
mirror_row() {
    local proto=$1 direction=$2 state=$3 name="${1^^} mirror $2 $3" r ours_t=() lftp_t=() checks=()
    [[ $name =~ $rows ]] || return 0
    for r in $(seq "$rounds"); do
        if [ "$direction" = down ]; then
            [ "$state" = empty ] && reset "$work/m_ours" "$work/m_lftp"
            [ "$state" = changed ] && touch_one_percent "$work/root/mtree"
            ours_turn() { ours_t+=("$(timed ours "$proto" mirror-down "$(remote_path "$proto" mtree)" "$work/m_ours" "$workers")"); }
            lftp_turn() { lftp_t+=("$(timed lftp -c "$(lftp_open "$proto"); mirror --parallel=$workers $(remote_path "$proto" mtree) $work/m_lftp")"); }
            in_turn "$r" ours_turn lftp_turn
            checks+=("$(same "$work/root/mtree" "$work/m_ours")" "$(same "$work/root/mtree" "$work/m_lftp")")
        else
            [ "$state" = empty ] && reset "$work/root/m_up_ours" "$work/root/m_up_lftp"
            [ "$state" = changed ] && touch_one_percent "$work/mlocal"
            ours_turn() { ours_t+=("$(timed ours "$proto" mirror-up "$(remote_path "$proto" m_up_ours)" "$work/mlocal" "$workers")"); }
            lftp_turn() { lftp_t+=("$(timed lftp -c "$(lftp_open "$proto"); mirror -R --no-perms --parallel=$workers $work/mlocal $(remote_path "$proto" m_up_lftp)")"); }
            in_turn "$r" ours_turn lftp_turn
            checks+=("$(same "$work/mlocal" "$work/root/m_up_ours")" "$(same "$work/mlocal" "$work/root/m_up_lftp")")
        fi
    done
    report "$name"
}

echo "$workers workers against lftp mirror --parallel=$workers; medians of $rounds alternating rounds; load $(cut -d' ' -f1-3 /proc/loadavg)"
for proto in ftp sftp; do
    for set in small big; do
        for direction in down up; do row "$proto" "$set" "$direction"; done
    done
    for direction in down up; do
        for state in empty same changed; do mirror_row "$proto" "$direction" "$state"; done
    done
done
