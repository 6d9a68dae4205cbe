#!/usr/bin/env bash
# Times the application itself as a user starts it from the command line, `qarvo -s NAME -d -f -q`
# (connect to a host of the host list, mirror its remote folder down without asking, quit once
# idle), against OpenSSH's `scp -O -r` and `sftp -r`, lftp's `mirror --parallel=N` and, for the
# small SCP rows, a shell loop running one `scp -O` per file through one shared master, as many at a
# time as the row has workers (the cost of one scp client, which is what the application pays per
# SCP file). All against one private
# sshd on 127.0.0.1; the FTP rows against lftp's mirror from one private vsftpd on 127.0.0.1 serving
# the same sets to anonymous logins (needs root), the application in binary mode; the sets are 1,000 files of 4 KiB in 100 folders ("small") and 4 files of
# 256 MiB ("big"), with 1 and 4 workers. Tools take turns, the first one moving on each round;
# medians of QARVO_BENCH_ROUNDS (5) rounds; every copy is compared with the source.
#   Benchmarks/app_ssh_mirror.sh BUILD_DIR [BEFORE_BUILD_DIR] [rows]
# BUILD_DIR (and BEFORE_BUILD_DIR, an older build run as one more tool): builds whose bin/ holds
# qarvo; a Release build is the fair one. rows: an extended regular expression over the row names
# ("SCP small 1" ... "SFTP big 4", "FTP small 1" ... "FTP big 4"). QARVO_BENCH_TMP: where the trees live (/tmp; /dev/shm keeps
# the disk out of the figures).
# For the application, "last file" is the time from its start to the last file's status change in
# the copy (its time stamp is the last thing written), "exit" adds the quit wait of -q (two idle
# checks a second apart); "first file" is the time to the first file's, which is the login, the
# walk of the remote tree (two remote commands a folder on SCP) and the workers' connections, so
# that what follows it is the transfers alone; "cpu" is the user and system time of the tool and
# every process it started, backgrounded ones included, which is where the cost of starting ssh
# clients shows; each peer's line gives ours against it by the last file and by the exit. One TCP stream
# (iperf3) printed first gives the loopback's ceiling for the big set.
set -uo pipefail
. "$(cd "$(dirname "$0")" && pwd)/bench_lib.sh"
ours_bin=${1:?build dir}/bin/qarvo
before_bin=${2:+$2/bin/qarvo}
rows=${3:-.}
rounds=${QARVO_BENCH_ROUNDS:-5}
work=$(mktemp -d "${QARVO_BENCH_TMP:-/tmp}/qarvo-bench-XXXXXX")
chmod 755 "$work"
trap 'ssh -S "$work/loop.sock" -O exit x 2>/dev/null; stop_servers "$work"' EXIT

port=$(free_port) ftp_port=$(free_port)
mkdir -p "$work/home" "$work/src"
start_sshd "$work" "$port" "MaxSessions 64" "MaxStartups 64"
me=$(id -un)
key=$work/client_key
ssh_opts="-F /dev/null -o UserKnownHostsFile=$work/known_hosts -o GlobalKnownHostsFile=/dev/null -o IdentitiesOnly=yes -o IdentityAgent=none -o BatchMode=yes"

# The sets, made once: small is 100 folders of 10 files, big is 4 files in one folder.
python3 - "$work/src" <<'PY'
import os, sys
top = sys.argv[1]
for d in range(100):
    folder = os.path.join(top, "small", "d%03d" % d)
    os.makedirs(folder)
    for f in range(10):
        with open(os.path.join(folder, "f%d" % f), "wb") as out:
            out.write(os.urandom(4096))
os.makedirs(os.path.join(top, "big"))
for b in range(4):
    with open(os.path.join(top, "big", "b%d" % b), "wb") as out:
        for _ in range(256):
            out.write(os.urandom(1 << 20))
PY

# The FTP rows' server serves the same sets; started only when an FTP row is chosen.
if [[ "FTP small 1 FTP small 4 FTP big 1 FTP big 4" =~ $rows ]]; then
    ln -s src "$work/root"
    start_vsftpd "$work" "$ftp_port" anonymous
fi

# The application's own settings, in a private home: one host a row, named after it.
export XDG_DATA_HOME=$work/xdg/data XDG_CONFIG_HOME=$work/xdg/config XDG_RUNTIME_DIR=$work/xdg/run
mkdir -p "$XDG_DATA_HOME/Qarvo Mac" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export QARVO_SSH_EXTRA="$ssh_opts" QT_QPA_PLATFORM=offscreen QARVO_LANG=en
python3 - "$XDG_DATA_HOME/Qarvo Mac/hosts.json" "$port" "$me" "$key" "$work" "$ftp_port" <<'PY'
import json, sys
path, port, user, key, work, ftp_port = sys.argv[1:]
nodes = []
for protocol, code in (("SCP", 2), ("SFTP", 1), ("FTP", 3)):
    for set_name in ("small", "big"):
        for workers in (1, 4):
            host = {
                "hostName": f"{protocol}-{set_name}-{workers}", "hostAdrs": "127.0.0.1",
                "port": int(port), "userName": user, "sshProtocol": code, "sshKeyFile": key,
                "localInitDir": f"{work}/out", "remoteInitDir": f"{work}/src/{set_name}",
                "maxThreadCount": workers}
            if protocol == "FTP":
                # Plain FTP on both sides: lftp is told not to take the TLS the server offers.
                host.update({"port": int(ftp_port), "userName": "anonymous", "anonymous": True,
                             "useFTPIS": False, "useFTPES": False, "useNoEncryption": True,
                             "remoteInitDir": f"/{set_name}"})
            nodes.append({"host": host})
json.dump({"defaultSetting": {}, "nodes": nodes}, open(path, "w"), indent=1)
PY

# measure DEST SHELL-LINE: "wall cpu last first" for a line run by bash with a time limit: seconds
# to its end, seconds of processor time of it and every process under it (a backgrounded ssh
# master or lftp's ssh included: the measuring process adopts them and ends them after the line),
# and seconds from its start to the last and to the first status change of a file in DEST;
# "failed" when it failed or overran.
measure() {
    python3 - "$@" <<'PY'
import ctypes, os, resource, signal, subprocess, sys, time
dest, line = sys.argv[1], sys.argv[2]
# Orphaned descendants become this process's children, so their processor time can be collected.
ctypes.CDLL(None).prctl(36, 1, 0, 0, 0)  # PR_SET_CHILD_SUBREAPER
before = resource.getrusage(resource.RUSAGE_CHILDREN)
start = time.time()
try:
    ok = subprocess.run(["bash", "-c", line], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                        stderr=subprocess.DEVNULL, timeout=600).returncode == 0
except subprocess.TimeoutExpired:
    ok = False
wall = time.time() - start
def adopted():
    me, found = str(os.getpid()), []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()[1] == me:
                found.append(int(pid))
        except (OSError, IndexError):
            pass
    return found
for pid in adopted():
    os.kill(pid, signal.SIGTERM)
deadline = time.time() + 10
while time.time() < deadline:
    try:
        if os.waitpid(-1, os.WNOHANG) == (0, 0):
            time.sleep(0.05)
    except ChildProcessError:
        break
after = resource.getrusage(resource.RUSAGE_CHILDREN)
cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
changes = [os.lstat(os.path.join(d, f)).st_ctime for d, _, fs in os.walk(dest) for f in fs] or [start]
last, first = max(changes) - start, min(changes) - start
print(f"{wall:.3f} {cpu:.3f} {last:.3f} {first:.3f}" if ok else "failed")
PY
}

# The tools, each copying SRC into $work/out with WORKERS connections where it has them.
ours() { "$ours_bin" -s "$2-$3-$4" -d -f -q -b; }
before() { "$before_bin" -s "$2-$3-$4" -d -f -q -b; }
# scp and sftp make the copy's folder themselves when it is not there.
scp_r() { rmdir "$work/out" && scp -O -r -q -P "$port" -i "$key" $ssh_opts "$me@127.0.0.1:$1" "$work/out"; }
sftp_r() {
    rmdir "$work/out"
    printf 'get -r %s %s\n' "$1" "$work/out" > "$work/batch"
    sftp -q -P "$port" -i "$key" $ssh_opts -b "$work/batch" "$me@127.0.0.1"
}
lftp_mirror() {
    if [ "$2" = FTP ]; then
        lftp -c "set ftp:ssl-allow no; open ftp://127.0.0.1:$ftp_port; mirror --parallel=$4 /$3 $work/out"
    else
        lftp -c "set sftp:connect-program 'ssh -a -x $ssh_opts -i $key'; open -u $me, sftp://127.0.0.1:$port; mirror --parallel=$4 $1 $work/out"
    fi
}
# One scp client a file through one master, as the application runs its SCP files; as many at a
# time as the row has workers.
scp_loop() {
    ssh -S "$work/loop.sock" -O check x 2> /dev/null ||
        ssh -M -S "$work/loop.sock" -fN -p "$port" -i "$key" $ssh_opts "$me@127.0.0.1"
    (cd "$1" && find . -mindepth 1 -type d) | (cd "$work/out" && xargs -r mkdir -p)
    (cd "$1" && find . -type f) | xargs -r -P "$4" -I{} \
        scp -O -q -o ControlPath="$work/loop.sock" -P "$port" $ssh_opts "$me@127.0.0.1:$1/{}" "$work/out/{}"
}
export -f ours before scp_r sftp_r lftp_mirror scp_loop
export work port ftp_port key me ssh_opts ours_bin before_bin

# run TOOL PROTOCOL SET WORKERS: one copy of the set into a fresh $work/out by one tool, measured.
run() {
    rm -rf "$work/out"
    mkdir -p "$work/out"
    sync
    measure "$work/out" "$1 $work/src/$3 $2 $3 $4"
}

# The tools of a row: the application (and its older build), then the peers that copy the same way.
tools_for() {
    local protocol=$1 set=$2 list=(ours)
    [ -n "$before_bin" ] && list+=(before)
    if [ "$protocol" = SCP ]; then
        list+=(scp_r)
        [ "$set" = small ] && list+=(scp_loop)
    elif [ "$protocol" = FTP ]; then
        list+=(lftp_mirror)
    else
        list+=(sftp_r lftp_mirror)
    fi
    echo "${list[@]}"
}

row() {
    local protocol=$1 set=$2 workers=$3 name="$1 $2 $3" r t i
    [[ $name =~ $rows ]] || return 0
    local -a tools
    read -ra tools <<< "$(tools_for "$protocol" "$set")"
    declare -A walls cpus lasts firsts spans bad
    for r in $(seq 0 $((rounds - 1))); do
        for i in $(seq 0 $((${#tools[@]} - 1))); do
            t=${tools[$(((i + r) % ${#tools[@]}))]}
            read -r wall cpu last first <<< "$(run "$t" "$protocol" "$set" "$workers")"
            walls[$t]+="$wall " cpus[$t]+="${cpu:--} " lasts[$t]+="${last:--} " firsts[$t]+="${first:--} "
            spans[$t]+="$([ -n "${first:-}" ] && awk -v a="$last" -v b="$first" 'BEGIN { printf "%.3f", a - b }' || echo -) "
            diff -rq "$work/src/$set" "$work/out" > /dev/null || bad[$t]=$((${bad[$t]:-0} + 1))
        done
    done
    printf '%s (load %s)\n' "$name" "$(cut -d' ' -f1-3 /proc/loadavg)"
    local ours_last ours_exit w c l f
    # shellcheck disable=SC2086
    ours_last=$(median ${lasts[ours]}) ours_exit=$(median ${walls[ours]})
    for t in "${tools[@]}"; do
        # shellcheck disable=SC2086
        w=$(median ${walls[$t]}) c=$(median ${cpus[$t]}) l=$(median ${lasts[$t]}) f=$(median ${firsts[$t]})
        case $t in
        ours | before) printf '  %-11s first file %8ss  last file %8ss  exit %8ss  cpu %8ss' "$t" "$f" "$l" "$w" "$c" ;;
        *) printf '  %-11s %8ss  cpu %8ss  ours / this: last file %s, exit %s' "$t" "$w" "$c" \
            "$(ratio "$ours_last" "$w")" "$(ratio "$ours_exit" "$w")" ;;
        esac
        printf '  copies differing: %s  rounds: %s\n' "${bad[$t]:-0}" "${walls[$t]}"
    done
    if [ "$set" = small ]; then
        for t in ours before scp_loop; do
            [ -n "${walls[$t]:-}" ] || continue
            l=$([ "$t" = scp_loop ] && median ${walls[$t]} || median ${lasts[$t]})
            c=$(median ${cpus[$t]})
            printf '  %-11s per file: %s ms, cpu %s ms' "$t" "$(python3 -c "print(round(float('$l'),3))")" \
                "$(python3 -c "print(round(float('$c'),3))")"
            # After the first file the application only transfers: that is the cost of one scp client.
            # shellcheck disable=SC2086
            [ "$t" = scp_loop ] || printf ', after the first file %s ms' \
                "$(python3 -c "print(round(float('$(median ${spans[$t]})') / 999 * 1000, 3))")"
            printf '\n'
        done
    fi
}

echo "the application from its command line against OpenSSH and lftp; medians of $rounds rounds, tools alternating"
# The loopback's own limit, in the same run: no tool can beat one TCP stream moving the big set.
echo "ceiling: one TCP stream (iperf3, 5 s, load $(cut -d' ' -f1-3 /proc/loadavg)): $(iperf_stream "$work" $((4 * 256)))"
for protocol in SCP SFTP FTP; do
    for set in small big; do
        for workers in 1 4; do row "$protocol" "$set" "$workers"; done
    done
done
