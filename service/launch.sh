#!/usr/bin/env bash
# Starts the local Nuvoxa service on loopback: the HTTPS service (its own
# certificate authority) with its SQLite database, Kamailio (registrar +
# proxy, UDP and TLS), rtpengine, the four SIPp gateways and, when no
# PulseAudio server answers, a private PulseAudio with null devices.
# Waits until each part answers, prints the addresses and one line
#   NUVOXA_SERVICE cloud=... web=... sip=... db=... demo=ACCOUNT:PASSWORD update-key=KEY ca=FILE
# and runs until interrupted; everything it started is stopped on exit.
set -u

usage() {
  cat <<'EOF'
usage: service/launch.sh [--free-ports] [--state DIR] [--private-pulse] [--max-time SECONDS] [--plain]
                        [--sip-flood-limit N] [--db postgresql://USER:PASSWORD@HOST:PORT/NAME]

  --free-ports      pick free loopback ports instead of the fixed ones
                    (HTTP 18080, SIP 15060, gateways 15071-15074)
  --state DIR       runtime folder: database, Kamailio files, PulseAudio, logs
                    (default: $NUVOXA_BUILD_DIR/service-state)
  --private-pulse   always start a private PulseAudio with null devices
  --max-time S      stop by itself after S seconds (a guard for test runs)
  --plain           plain HTTP instead of HTTPS (the cloud and web hosts are
                    then host:port, as older clients expect)
  --sip-flood-limit N  SIP requests a second one address may send before the
                    proxy bans it for 15 min (default 100; 0: no limit, e.g.
                    for load tests that send from one address)
  --db URL          a PostgreSQL database instead of DIR/nuvoxa.sqlite, for the
                    service and the proxy alike (TCP; user and password in
                    letters, digits and "._~-"); the environment variable
                    NUVOXA_DB_URL keeps a password off the command line

The build folder is $NUVOXA_BUILD_DIR (default: <repo>/build); it must hold
bin/nuvoxa-service. The demo account is 80000001 / nuvoxa123 (bound phone
13800138000, balance 100.00). In the default mode clients reach the service
at https://127.0.0.1:PORT and trust DIR/tls/ca.pem, the service's own
certificate authority (NUVOXA_CA_FILE). DIR/stack.env lists the addresses as
NAME=value lines once everything is up.
EOF
}

REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
SVC_DIR=$REPO/service
BUILD=${NUVOXA_BUILD_DIR:-$REPO/build}
FREE_PORTS=0
STATE=""
PRIVATE_PULSE=0
MAX_TIME=0
PLAIN=0
FLOOD_LIMIT=100
DB_URL=${NUVOXA_DB_URL:-}

while [ $# -gt 0 ]; do
  case "$1" in
    --free-ports) FREE_PORTS=1 ;;
    --private-pulse) PRIVATE_PULSE=1 ;;
    --plain) PLAIN=1 ;;
    --state)
      [ $# -ge 2 ] || { echo "launch.sh: --state needs a folder" >&2; exit 2; }
      STATE=$2; shift ;;
    --max-time)
      [[ $# -ge 2 && $2 =~ ^[0-9]+$ ]] || { echo "launch.sh: --max-time needs seconds" >&2; exit 2; }
      MAX_TIME=$2; shift ;;
    --sip-flood-limit)
      [[ $# -ge 2 && $2 =~ ^[0-9]+$ ]] || { echo "launch.sh: --sip-flood-limit needs a number" >&2; exit 2; }
      FLOOD_LIMIT=$2; shift ;;
    --db)
      [ $# -ge 2 ] || { echo "launch.sh: --db needs a URL" >&2; exit 2; }
      DB_URL=$2; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "launch.sh: unknown argument $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done

# The URL goes into Kamailio's configuration as it is (its driver decodes
# nothing): no characters that sed or the configuration's quoting would read.
if [ -n "$DB_URL" ] &&
  ! [[ $DB_URL =~ ^postgres(ql)?://[A-Za-z0-9._~-]+(:[A-Za-z0-9._~-]*)?@[A-Za-z0-9.-]+(:[0-9]+)?/[A-Za-z0-9_]+$ ]]; then
  echo "launch.sh: the database needs to be postgresql://USER:PASSWORD@HOST:PORT/NAME" >&2
  exit 2
fi
BIN=$BUILD/bin/nuvoxa-service
if [ ! -x "$BIN" ]; then
  echo "launch.sh: $BIN not found; build the nuvoxa-service target first" >&2
  exit 1
fi
TOOLS=(kamailio kamcmd sipp curl)
# The secure mode's media relay.
[ $PLAIN = 1 ] || TOOLS+=(rtpengine)
for tool in "${TOOLS[@]}"; do
  if ! command -v "$tool" >/dev/null 2>&1 && [ ! -x "/usr/sbin/$tool" ]; then
    echo "launch.sh: $tool is not installed" >&2
    exit 1
  fi
done
PATH=$PATH:/usr/sbin:/sbin

STATE=${STATE:-$BUILD/service-state}
mkdir -p "$STATE/logs" "$STATE/kamailio" || exit 1
STATE=$(cd "$STATE" && pwd)
# One launcher per state folder. The lock is inherited by the parts, so it
# also holds while parts of a killed launcher are still running.
exec 9>"$STATE/launcher.lock"
if ! flock -n 9; then
  echo "launch.sh: another service is running on $STATE (stop it, or use another --state)" >&2
  exit 1
fi
# Kamailio reaches the same database through its own driver. The password
# stays out of what the launcher prints.
if [ -n "$DB_URL" ]; then
  DB_MODULE=db_postgres
  KAMAILIO_DB_URL=postgres://${DB_URL#*://}
  # Command lines are world-readable: the service gets the URL without its
  # password and finds the password in an owner-only password file.
  DB=$(printf '%s' "$DB_URL" | sed -E 's|//([^:@/]*):[^@]*@|//\1@|')
  DB_SHOWN=$DB
  if [ "$DB" != "$DB_URL" ]; then
    [[ $DB_URL =~ ^[a-z]+://([^:@]*):([^@]*)@([^:/]*)(:([0-9]+))?/(.*)$ ]] || exit 2
    (umask 077 && printf '%s:%s:%s:%s:%s\n' "${BASH_REMATCH[3]}" "${BASH_REMATCH[5]:-5432}" \
      "${BASH_REMATCH[6]}" "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}" >"$STATE/pgpass") || exit 1
    export PGPASSFILE=$STATE/pgpass
  fi
else
  DB=$STATE/nuvoxa.sqlite
  DB_MODULE=db_sqlite
  KAMAILIO_DB_URL=sqlite:///$DB
  DB_SHOWN=$DB
fi
ENV_FILE=$STATE/stack.env
PARTS_FILE=$STATE/parts
rm -f "$ENV_FILE"

DEMO_ACCOUNT=80000001
DEMO_PASSWORD=nuvoxa123
DEMO_PHONE=13800138000
DEMO_BALANCE=100.00
REALM=127.0.0.1
# Failed SIP authentications after which an address is banned for 15 min.
AUTH_FAILURES=10

# Unix socket paths are limited to 107 bytes; long state paths get a short
# private folder for the sockets.
SOCK_DIR=$STATE
if [ ${#STATE} -gt 70 ]; then
  SOCK_DIR=$(mktemp -d /tmp/nuvoxa-svc.XXXXXX) || exit 1
fi

PIDS=()
NAMES=()
SLEEPER=""
WATCHDOG=""

log() { echo "launch.sh: $*" >&2; }

# Every part runs in a session and process group of its own (see start):
# an interrupt from the terminal reaches the launcher alone, which stops the
# parts in order, and a part's own children (Kamailio's workers) go with it.
stop_parts() {
  local i pid alive tries
  for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do
    kill -TERM -- "-${PIDS[i]}" 2>/dev/null
  done
  for tries in $(seq 1 50); do
    alive=0
    for pid in "${PIDS[@]}"; do
      kill -0 -- "-$pid" 2>/dev/null && alive=1
    done
    [ $alive = 0 ] && break
    sleep 0.1
  done
  for pid in "${PIDS[@]}"; do
    kill -KILL -- "-$pid" 2>/dev/null
  done
  [ ${#PIDS[@]} -gt 0 ] && wait "${PIDS[@]}" 2>/dev/null
  PIDS=()
  NAMES=()
  : >"$PARTS_FILE"
}

# The watchdog goes last: should the launcher die while it stops the parts,
# the watchdog finishes the job.
stop_all() {
  [ -n "$SLEEPER" ] && kill -TERM "$SLEEPER" 2>/dev/null
  stop_parts
  if [ -n "$WATCHDOG" ]; then
    kill -TERM "$WATCHDOG" 2>/dev/null
    wait "$WATCHDOG" 2>/dev/null
  fi
  wait 2>/dev/null
  WATCHDOG=""
  SLEEPER=""
}

# Stops the parts should the launcher be killed without a chance to clean
# up (SIGKILL, of it or of its whole process group). The watchdog runs in a
# session of its own, so nothing sent to the launcher's group reaches it, and
# is there before the first part: each part writes its process group to
# PARTS_FILE before it runs. It holds the state folder's lock until the
# parts are gone.
start_watchdog() {
  : >"$PARTS_FILE"
  setsid bash -c '
    launcher=$1 parts=$2
    trap "kill \$nap 2>/dev/null; exit 0" TERM
    trap "" INT HUP
    running() {  # a zombie launcher is gone too
      local stat
      stat=$(cat "/proc/$launcher/stat" 2>/dev/null) || return 1
      stat=${stat##*) }
      [ "${stat:0:1}" != Z ]
    }
    while running; do
      sleep 1 &
      nap=$!
      wait $nap
    done
    # A part the launcher forked just before it died writes itself first.
    sleep 0.5
    groups=$(cat "$parts" 2>/dev/null)
    for pid in $groups; do kill -TERM -- "-$pid" 2>/dev/null; done
    for _ in $(seq 1 30); do
      alive=0
      for pid in $groups; do kill -0 -- "-$pid" 2>/dev/null && alive=1; done
      [ $alive = 0 ] && exit 0
      sleep 0.1
    done
    for pid in $groups; do kill -KILL -- "-$pid" 2>/dev/null; done
  ' watchdog "$$" "$PARTS_FILE" </dev/null >/dev/null 2>&1 &
  WATCHDOG=$!
}

cleanup() {
  trap - EXIT INT TERM HUP
  stop_all
  rm -f "$ENV_FILE" "$PARTS_FILE"
  [ "$SOCK_DIR" != "$STATE" ] && rm -rf "$SOCK_DIR"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

start() {  # start NAME STDOUT COMMAND...; stderr goes to logs/NAME.log
  local name=$1 out=$2
  shift 2
  # A child of a shell without job control leads no group, so setsid runs
  # the part in this same process, which becomes its group's leader.
  (
    echo "$BASHPID" >>"$PARTS_FILE"
    exec setsid "$@" </dev/null >>"$out" 2>>"$STATE/logs/$name.log"
  ) &
  PIDS+=($!)
  NAMES+=("$name")
}

udp_bound() {  # udp_bound PORT: something listens on 127.0.0.1:PORT/udp
  local hex
  hex=$(printf '0100007F:%04X' "$1")
  grep -q " $hex " /proc/net/udp 2>/dev/null
}

tcp_listening() {  # tcp_listening PORT: something listens on PORT/tcp
  local hex
  hex=$(printf ':%04X' "$1")
  awk -v p="$hex" 'NR > 1 && $4 == "0A" && substr($2, length($2) - 4) == p { f = 1 } END { exit !f }' \
    /proc/net/tcp /proc/net/tcp6 2>/dev/null
}

port_busy() {  # TCP or UDP on 127.0.0.1:PORT in use
  udp_bound "$1" || tcp_listening "$1"
}

http_ready() {
  local reply
  reply=$(curl -s --max-time 2 --noproxy '*' --cacert "$CA_FILE" "$CLOUD/cloud/pc/server.aspx" 2>/dev/null)
  [[ $reply == *"$SIP_ANSWER"* ]]
}

kamailio_ready() { timeout 2 kamcmd -s "unixs:$CTL_SOCKET" core.uptime >/dev/null 2>&1; }

pulse_ready() { timeout 2 pactl -s "$PULSE_ADDR" info >/dev/null 2>&1; }

# Waits until every part answers; fails at once when one of them exits.
wait_ready() {
  local deadline=$((SECONDS + 15)) i pending
  while :; do
    for i in "${!PIDS[@]}"; do
      if ! kill -0 "${PIDS[i]}" 2>/dev/null; then
        log "${NAMES[i]} exited during start-up; see $STATE/logs/${NAMES[i]}.log"
        tail -n 5 "$STATE/logs/${NAMES[i]}.log" >&2 2>/dev/null
        return 1
      fi
    done
    pending=""
    http_ready || pending+=" http"
    kamailio_ready || pending+=" kamailio"
    for i in ECHO BUSY NOANSWER HANGUP; do
      local var=GW_${i}_PORT
      udp_bound "${!var}" || pending+=" gateway-${i,,}"
    done
    [ "$PULSE_MODE" = private ] && { pulse_ready || pending+=" pulseaudio"; }
    if [ $PLAIN = 0 ]; then
      udp_bound "$RTPENGINE_PORT" || pending+=" rtpengine"
      tcp_listening "$TLS_PORT" || pending+=" kamailio-tls"
    fi
    [ -z "$pending" ] && return 0
    if [ $SECONDS -ge $deadline ]; then
      log "not ready after 15 s:$pending"
      return 1
    fi
    sleep 0.05
  done
}

# A run of 200 ports below the system's ephemeral range for the relay: it
# binds them call by call, and a port inside the ephemeral range could be the
# one another program was just handed as free (SIPp peers pick theirs so).
relay_range() {
  local low
  low=$(cut -f1 /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || echo 32768)
  awk -v seed="$RANDOM" -v low="$low" '
    function hex(s,   i, v) {
      v = 0
      for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789ABCDEF", toupper(substr(s, i, 1))) - 1
      return v
    }
    FNR > 1 { n = split($2, a, ":"); used[hex(a[n])] = 1 }
    END {
      srand(seed)
      slots = int((low - 20000) / 200) - 1
      for (t = 0; slots > 0 && t < 100; t++) {
        b = 20000 + int(rand() * slots) * 200
        ok = 1
        for (p = b; p < b + 200; p++) if (p in used) { ok = 0; break }
        if (ok) { print b; exit 0 }
      }
      exit 1
    }' /proc/net/udp /proc/net/tcp /proc/net/udp6 /proc/net/tcp6
}

choose_ports() {
  if [ $FREE_PORTS = 1 ]; then
    local p m
    mapfile -t p < <("$BIN" free-ports 6) || return 1
    mapfile -t m < <("$BIN" free-ports 4 --span 4) || return 1
    [ ${#p[@]} = 6 ] && [ ${#m[@]} = 4 ] || return 1
    HTTP_PORT=${p[0]} SIP_PORT=${p[1]}
    GW_ECHO_PORT=${p[2]} GW_BUSY_PORT=${p[3]} GW_NOANSWER_PORT=${p[4]} GW_HANGUP_PORT=${p[5]}
    MEDIA_ECHO=${m[0]} MEDIA_BUSY=${m[1]} MEDIA_NOANSWER=${m[2]} MEDIA_HANGUP=${m[3]}
    if [ $PLAIN = 0 ]; then
      local t r
      mapfile -t t < <("$BIN" free-ports 2) || return 1
      mapfile -t r < <(relay_range) || return 1
      [ ${#t[@]} = 2 ] && [ ${#r[@]} = 1 ] || return 1
      TLS_PORT=${t[0]} RTPENGINE_PORT=${t[1]}
      RELAY_MIN=${r[0]} RELAY_MAX=$((r[0] + 199))
    fi
  else
    HTTP_PORT=18080 SIP_PORT=15060
    GW_ECHO_PORT=15071 GW_BUSY_PORT=15072 GW_NOANSWER_PORT=15073 GW_HANGUP_PORT=15074
    MEDIA_ECHO=16000 MEDIA_BUSY=16010 MEDIA_NOANSWER=16020 MEDIA_HANGUP=16030
    local port secure=""
    if [ $PLAIN = 0 ]; then
      TLS_PORT=15061 RTPENGINE_PORT=15080 RELAY_MIN=16100 RELAY_MAX=16299
      secure="$TLS_PORT $RTPENGINE_PORT $RELAY_MIN"
    fi
    for port in $HTTP_PORT $SIP_PORT $GW_ECHO_PORT $GW_BUSY_PORT $GW_NOANSWER_PORT $GW_HANGUP_PORT \
                $MEDIA_ECHO $MEDIA_BUSY $MEDIA_NOANSWER $MEDIA_HANGUP $secure; do
      if port_busy "$port"; then
        log "port $port is in use (another service running?); try --free-ports"
        return 2
      fi
    done
  fi
}

start_stack() {
  local logs=$STATE/logs
  : >"$logs/http.log"; : >"$logs/kamailio.log"

  # Clients register over TLS in the secure mode, over UDP in the plain one.
  SIP_ANSWER=127.0.0.1:$SIP_PORT
  local kamailio_mode=()
  if [ $PLAIN = 0 ]; then
    SIP_ANSWER="127.0.0.1:$TLS_PORT;transport=tls"
    kamailio_mode=(-A WITH_TLS)
    # Kamailio never connects out over TLS here; should it, the peer's
    # certificate is checked against the service's authority.
    cat >"$STATE/kamailio/tls.cfg" <<TLSCFG || return 1
[server:default]
method = TLSv1.2+
verify_certificate = no
require_certificate = no
certificate = $STATE/tls/server.pem
private_key = $STATE/tls/server.key

[client:default]
method = TLSv1.2+
verify_certificate = yes
require_certificate = yes
ca_list = $STATE/tls/ca.pem
TLSCFG
    : >"$logs/rtpengine.log"
    # Userspace forwarding (no kernel table), none of the system's
    # configuration, media ports from the range chosen above (4 a call),
    # given back as soon as a call ends.
    start rtpengine "$logs/rtpengine.log" rtpengine --config-file=none --table=-1 --foreground \
      --delete-delay=0 --dtls-cert-cipher=prime256v1 \
      --log-stderr --no-log-timestamps --interface=127.0.0.1 --listen-ng="127.0.0.1:$RTPENGINE_PORT" \
      --port-min="$RELAY_MIN" --port-max="$RELAY_MAX" --pidfile="$STATE/rtpengine.pid"
  fi

  local https=--https
  CLOUD=https://127.0.0.1:$HTTP_PORT
  if [ $PLAIN = 1 ]; then
    https="" CLOUD=http://127.0.0.1:$HTTP_PORT
  fi
  # The test bed: top-up credits without payment, and its page says so.
  start http "$logs/http.log" "$BIN" --db "$DB" --files "$STATE" serve --port "$HTTP_PORT" --sip "$SIP_ANSWER" $https --demo-payments

  CTL_SOCKET=$SOCK_DIR/kamailio.ctl
  rm -f "$CTL_SOCKET"
  [ "$FLOOD_LIMIT" -gt 0 ] && kamailio_mode+=(-A WITH_FLOOD_LIMIT)
  [ -z "$DB_URL" ] && kamailio_mode+=(-A WITH_SQLITE)
  # The configuration and the gateways' scenarios hold the gateway key:
  # owner-only, like the rest of the folder's secrets.
  local mask
  mask=$(umask)
  umask 077
  rm -f "$STATE/kamailio/kamailio.cfg" "$STATE"/sipp/gw-*.xml
  # The proxy counts requests over 2 s.
  sed -e "s|@SIP_PORT@|$SIP_PORT|g" -e "s|@DB_URL@|$KAMAILIO_DB_URL|g" -e "s|@DB_MODULE@|$DB_MODULE|g" -e "s|@REALM@|$REALM|g" \
      -e "s|@CTL_SOCKET@|$CTL_SOCKET|g" -e "s|@TLS_PORT@|${TLS_PORT:-}|g" \
      -e "s|@TLS_CFG@|$STATE/kamailio/tls.cfg|g" -e "s|@RTPENGINE_PORT@|${RTPENGINE_PORT:-}|g" \
      -e "s|@GW_ECHO@|$GW_ECHO_PORT|g" -e "s|@GW_BUSY@|$GW_BUSY_PORT|g" \
      -e "s|@GW_NOANSWER@|$GW_NOANSWER_PORT|g" -e "s|@GW_HANGUP@|$GW_HANGUP_PORT|g" \
      -e "s|@GW_SECRET@|$GW_SECRET|g" -e "s|@FLOOD_DENSITY@|$((FLOOD_LIMIT * 2))|g" \
      -e "s|@AUTH_FAILURES@|$AUTH_FAILURES|g" \
      "$SVC_DIR/kamailio/nuvoxa.cfg.in" >"$STATE/kamailio/kamailio.cfg" || return 1
  mkdir -p "$STATE/sipp" || return 1
  local kind
  for kind in echo busy noanswer hangup; do
    sed -e "s|@GW_SECRET@|$GW_SECRET|g" "$SVC_DIR/sipp/gw-$kind.xml" >"$STATE/sipp/gw-$kind.xml" || return 1
  done
  umask "$mask"
  # Shared memory holds every registered contact (about 1.4 KB each) and
  # every transaction until some seconds after it ends (about 10 KB each):
  # 32 MB ran out at 10,000 subscribers and 100 calls a second. The pages
  # are touched only as they are used.
  start kamailio "$logs/kamailio.log" kamailio -DD -E -f "$STATE/kamailio/kamailio.cfg" \
    -Y "$STATE/kamailio" -w "$STATE/kamailio" -m 256 -M 4 "${kamailio_mode[@]}"

  local port media echo
  for kind in echo busy noanswer hangup; do
    case $kind in
      echo) port=$GW_ECHO_PORT media=$MEDIA_ECHO echo=-rtp_echo ;;
      busy) port=$GW_BUSY_PORT media=$MEDIA_BUSY echo="" ;;
      noanswer) port=$GW_NOANSWER_PORT media=$MEDIA_NOANSWER echo="" ;;
      hangup) port=$GW_HANGUP_PORT media=$MEDIA_HANGUP echo=-rtp_echo ;;
    esac
    : >"$logs/gateway-$kind.log"; rm -f "$logs/gateway-$kind.errors"
    # SIPp's status screen goes to /dev/null; unexpected messages to a log.
    start "gateway-$kind" /dev/null sipp -sf "$STATE/sipp/gw-$kind.xml" -i 127.0.0.1 -p "$port" \
      -mi 127.0.0.1 -mp "$media" -ci 127.0.0.1 $echo -aa -nostdin -trace_err -error_file "$logs/gateway-$kind.errors"
  done

  if [ "$PULSE_MODE" = private ]; then
    local pulse=$STATE/pulse
    mkdir -p "$pulse/runtime" "$pulse/home"
    chmod 700 "$pulse/runtime"
    PULSE_ADDR=unix:$SOCK_DIR/pulse.native
    rm -f "$SOCK_DIR/pulse.native"
    : >"$logs/pulseaudio.log"
    start pulseaudio "$logs/pulseaudio.log" env -u PULSE_SERVER HOME="$pulse/home" \
      XDG_RUNTIME_DIR="$pulse/runtime" XDG_CONFIG_HOME="$pulse/home" \
      pulseaudio -n --daemonize=no --system=no --exit-idle-time=-1 --use-pid-file=no \
      --disable-shm=yes --realtime=no --high-priority=no --log-target=stderr \
      -L "module-native-protocol-unix socket=$SOCK_DIR/pulse.native auth-anonymous=1" \
      -L "module-null-sink sink_name=nuvoxa_speaker sink_properties=device.description=Speaker" \
      -L "module-null-source source_name=nuvoxa_microphone description=Microphone"
  fi

  wait_ready || return 1
  if [ "$PULSE_MODE" = private ]; then
    pactl -s "$PULSE_ADDR" set-default-sink nuvoxa_speaker >/dev/null 2>&1
    pactl -s "$PULSE_ADDR" set-default-source nuvoxa_microphone >/dev/null 2>&1
  fi
  return 0
}

START_TIME=$(date +%s.%N)

# The database and the demo account.
"$BIN" --db "$DB" --files "$STATE" init --realm "$REALM" || exit 1
"$BIN" --db "$DB" --files "$STATE" add-account "$DEMO_ACCOUNT" "$DEMO_PASSWORD" --phone "$DEMO_PHONE" \
  --balance "$DEMO_BALANCE" 2>/dev/null
rc=$?
[ $rc = 0 ] || [ $rc = 3 ] || { log "cannot create the demo account"; exit 1; }
UPDATE_KEY=$("$BIN" --db "$DB" --files "$STATE" keygen) || { log "cannot create the update signing key"; exit 1; }
CA_FILE=$STATE/tls/ca.pem

PULSE_MODE=existing
PULSE_ADDR=${PULSE_SERVER:-}
# The probe must not autospawn a daemon of its own.
printf 'autospawn = no\n' >"$STATE/pulse-client.conf"
if [ $PRIVATE_PULSE = 1 ] || ! command -v pactl >/dev/null 2>&1 ||
   ! PULSE_CLIENTCONFIG=$STATE/pulse-client.conf timeout 2 pactl info >/dev/null 2>&1; then
  if command -v pulseaudio >/dev/null 2>&1; then
    PULSE_MODE=private
  else
    PULSE_MODE=none
    log "no PulseAudio server answers and pulseaudio is not installed; calls will have no audio device"
  fi
fi

# The key by which the gateways know the proxy: anything that reaches their
# loopback ports could call through them otherwise.
GW_SECRET=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
[ ${#GW_SECRET} = 32 ] || { log "cannot make the gateway key"; exit 1; }

start_watchdog
attempt=1
while :; do
  choose_ports
  rc=$?
  [ $rc = 2 ] && exit 1
  [ $rc = 0 ] && start_stack && break
  stop_parts
  if [ $FREE_PORTS = 1 ] && [ $attempt -lt 3 ]; then
    attempt=$((attempt + 1))
    log "start-up failed; trying again with other ports"
    continue
  fi
  log "start-up failed; logs are in $STATE/logs"
  exit 1
done

# The hosts as clients take them: a bare host:port is plain HTTP.
HOSTS=$CLOUD
[ $PLAIN = 1 ] && HOSTS=127.0.0.1:$HTTP_PORT

{
  echo "NUVOXA_CLOUD_HOST=$HOSTS"
  echo "NUVOXA_WEB_HOST=$HOSTS"
  echo "NUVOXA_CA_FILE=$CA_FILE"
  echo "NUVOXA_SIP_HOST=127.0.0.1:$SIP_PORT"
  echo "NUVOXA_DB=$DB"
  [ -n "${PGPASSFILE:-}" ] && echo "PGPASSFILE=$PGPASSFILE"
  echo "NUVOXA_DEMO=$DEMO_ACCOUNT:$DEMO_PASSWORD"
  echo "NUVOXA_DEMO_PHONE=$DEMO_PHONE"
  echo "NUVOXA_UPDATE_PUBKEY=$UPDATE_KEY"
  echo "NUVOXA_GW_ECHO=127.0.0.1:$GW_ECHO_PORT"
  echo "NUVOXA_GW_ECHO_MEDIA=127.0.0.1:$MEDIA_ECHO"
  if [ $PLAIN = 0 ]; then
    echo "NUVOXA_SIP_TLS_HOST=127.0.0.1:$TLS_PORT"
  fi
  echo "NUVOXA_SERVICE_STATE=$STATE"
  echo "NUVOXA_SERVICE_PIDS=$$ ${PIDS[*]}"
  [ -n "$PULSE_ADDR" ] && echo "PULSE_SERVER=$PULSE_ADDR"
} >"$ENV_FILE.tmp" && mv "$ENV_FILE.tmp" "$ENV_FILE"

AUDIO=${PULSE_ADDR:-"the session's PulseAudio"}
SECURE_LINES=""
if [ $PLAIN = 0 ]; then
  SECURE_LINES="  SIP for clients      tls 127.0.0.1:$TLS_PORT (server.aspx answers it)
  media relay          rtpengine, ports $RELAY_MIN-$RELAY_MAX: SRTP to clients, RTP to gateways
"
fi
ELAPSED=$(awk -v a="$START_TIME" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')
cat <<EOF
Nuvoxa local service is up (started in ${ELAPSED} s):
  cloud and web pages  $CLOUD/
  trusted authority    $CA_FILE (NUVOXA_CA_FILE)
  SIP registrar/proxy  udp 127.0.0.1:$SIP_PORT (domain $REALM)
$SECURE_LINES  gateways             echo udp:$GW_ECHO_PORT, busy (486...) udp:$GW_BUSY_PORT,
                       no answer (408...) udp:$GW_NOANSWER_PORT, hang-up (487...) udp:$GW_HANGUP_PORT
  audio                $AUDIO ($PULSE_MODE)
  demo account         $DEMO_ACCOUNT / $DEMO_PASSWORD (bound phone $DEMO_PHONE, balance $DEMO_BALANCE)
  database             $DB_SHOWN
  logs                 $STATE/logs
To ring a logged-in client: service/ring.sh --state $STATE ACCOUNT
Press Ctrl+C to stop.
NUVOXA_SERVICE cloud=$HOSTS web=$HOSTS sip=127.0.0.1:$SIP_PORT db=$DB_SHOWN demo=$DEMO_ACCOUNT:$DEMO_PASSWORD update-key=$UPDATE_KEY ca=$CA_FILE
EOF

# The timer is left to the watchdog like a part, should the launcher be
# killed.
if [ "$MAX_TIME" -gt 0 ]; then
  (
    echo "$BASHPID" >>"$PARTS_FILE"
    exec setsid sleep "$MAX_TIME"
  ) &
  SLEEPER=$!
fi

# Runs until interrupted, or until a part stops by itself.
while :; do
  wait -n
  if [ -n "$SLEEPER" ] && ! kill -0 "$SLEEPER" 2>/dev/null; then
    log "--max-time reached; stopping"
    exit 0
  fi
  for i in "${!PIDS[@]}"; do
    if ! kill -0 "${PIDS[i]}" 2>/dev/null; then
      log "${NAMES[i]} stopped unexpectedly; stopping the service (logs in $STATE/logs)"
      exit 1
    fi
  done
done
