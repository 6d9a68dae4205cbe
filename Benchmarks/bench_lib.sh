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

# make_ftp_account: a throw-away system account for vsftpd logins, qarvo-bench-PID with a random
# password ($bench_user, $bench_password) and its own PAM service; remove_ftp_account undoes it.
# Named per run, so that runs at the same time neither change each other's password nor remove
# each other's account.
bench_user=qarvo-bench-$$
bench_pam=qarvo-bench-ftp-$$
bench_made_user=
make_ftp_account() {
    bench_password=$(openssl rand -hex 16)
    if ! id "$bench_user" > /dev/null 2>&1; then
        useradd --system --no-create-home --home-dir / --shell /usr/sbin/nologin "$bench_user" &&
            bench_made_user=1
    fi
    echo "$bench_user:$bench_password" | chpasswd
    printf 'auth required pam_unix.so\naccount required pam_unix.so\nsession required pam_permit.so\n' \
        > "/etc/pam.d/$bench_pam"
}
remove_ftp_account() {
    [ -n "$bench_made_user" ] && userdel "$bench_user" 2>/dev/null
    rm -f "/etc/pam.d/$bench_pam"
}

# start_vsftpd WORK PORT [anonymous]: a vsftpd on 127.0.0.1:PORT serving WORK/root to the account
# above (or, with "anonymous", read-only to anonymous logins and no account), with explicit TLS
# (WORK/cert.pem, trusted through SSL_CERT_FILE) offered but not required; its pid in
# $bench_vsftpd_pid. Returns once it answers.
start_vsftpd() {
    local work=$1 port=$2 access=${3:-account}
    local vsftpd=${QARVO_VSFTPD:-$(command -v vsftpd || echo /usr/sbin/vsftpd)}
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj /CN=127.0.0.1 \
        -addext subjectAltName=IP:127.0.0.1 -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
    mkdir -p "$work/empty"
    cat > "$work/vsftpd.conf" <<CONF
listen=YES
listen_address=127.0.0.1
listen_port=$port
background=NO
seccomp_sandbox=NO
isolate=NO
isolate_network=NO
secure_chroot_dir=$work/empty
pam_service_name=$bench_pam
anonymous_enable=NO
local_enable=YES
write_enable=YES
chroot_local_user=YES
allow_writeable_chroot=YES
local_root=$work/root
max_per_ip=0
max_clients=0
ssl_enable=YES
force_local_logins_ssl=NO
force_local_data_ssl=NO
require_ssl_reuse=YES
ssl_request_cert=NO
ssl_ciphers=HIGH
rsa_cert_file=$work/cert.pem
rsa_private_key_file=$work/key.pem
CONF
    # Later lines win in vsftpd's configuration.
    [ "$access" = anonymous ] &&
        printf 'anonymous_enable=YES\nno_anon_password=YES\nanon_root=%s\nlocal_enable=NO\nwrite_enable=NO\n' \
            "$work/root" >> "$work/vsftpd.conf"
    "$vsftpd" "$work/vsftpd.conf" &
    bench_vsftpd_pid=$!
    for _ in $(seq 50); do
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
        sleep 0.1
    done
}

# stop_servers WORK: ends the vsftpd and sshd started above, removes the FTP account and WORK; for
# an EXIT trap.
stop_servers() {
    [ -n "${bench_vsftpd_pid:-}" ] && kill "$bench_vsftpd_pid" 2>/dev/null
    kill "$(cat "$1/sshd.pid" 2>/dev/null)" 2>/dev/null
    wait 2>/dev/null
    remove_ftp_account
    rm -rf "$1"
}

# iperf_stream WORK MIB: one TCP stream over the loopback for 5 s, as GiB/s and the seconds a
# file of MIB MiB would take at that rate.
iperf_stream() {
    local work=$1 mib=$2 port
    port=$(free_port)
    iperf3 -s -1 -p "$port" -B 127.0.0.1 > /dev/null 2>&1 &
    sleep 0.5
    iperf3 -c 127.0.0.1 -p "$port" -P 1 -t 5 -J > "$work/iperf.json" 2>/dev/null
    wait
    python3 -c "
import json
r = json.load(open('$work/iperf.json'))
bps = r['end']['sum_received']['bits_per_second']
print(f'{bps / 8 / 2**30:.2f} GiB/s, {$mib * 2**20 * 8 / bps:.3f}s for the big file')" 2>/dev/null || echo unavailable
}
