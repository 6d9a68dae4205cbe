# Pieces the benchmark scripts share: free ports, medians and ratios, and a private sshd.
# Sourced, not run.

free_port() { python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])'; }

# The median of the values; "-" when any is not a number.
median() {
    python3 -c "
import statistics, sys
try: print(f'{statistics.median(float(v) for v in sys.argv[1:]):.3f}')
except (ValueError, statistics.StatisticsError): print('-')" "$@"
}

# ratio A B: A/B with two decimals; "-" when either is not a number.
ratio() { python3 -c "
try: print(f'{float(\"$1\")/float(\"$2\"):.2f}')
except ValueError: print('-')"; }

# start_sshd WORK PORT [CONFIG LINE...]: an sshd on 127.0.0.1:PORT with host and client keys in
# WORK (client_key for logging in), its pid in WORK/sshd.pid and WORK/known_hosts naming it.
start_sshd() {
    local work=$1 port=$2
    shift 2
    mkdir -p /run/sshd 2>/dev/null || true
    ssh-keygen -q -t ed25519 -N '' -f "$work/host_key"
    ssh-keygen -q -t ed25519 -N '' -f "$work/client_key"
    cp "$work/client_key.pub" "$work/authorized_keys"
    {
        cat <<CONF
Port $port
ListenAddress 127.0.0.1
HostKey $work/host_key
PidFile $work/sshd.pid
AuthorizedKeysFile $work/authorized_keys
StrictModes no
UsePAM no
PermitRootLogin yes
PasswordAuthentication no
Subsystem sftp internal-sftp
SetEnv HOME=$work/home
CONF
        printf '%s\n' "$@"
    } > "$work/sshd_config"
    /usr/sbin/sshd -f "$work/sshd_config"
    for _ in $(seq 50); do
        [ -s "$work/sshd.pid" ] && (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
        sleep 0.1
    done
    echo "[127.0.0.1]:$port $(cut -d' ' -f1,2 "$work/host_key.pub")" > "$work/known_hosts"
}
