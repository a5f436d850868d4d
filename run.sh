#!/usr/bin/env bash
# The main job: the example lesson, with its own web server (nginx, port 80), FTP server
# (pyftpdlib, port 21) and the course host. Ctrl-C stops everything it started.
#   ./run.sh
# Settings (README.md): ZEL_LESSON_DIR (default build/lesson), ZEL_WEB_ADDRESS and
# ZEL_FTP_ADDRESS (default 127.0.0.1), ZEL_BUILD_DIR (default: the build scripts/build.sh makes),
# ZEL_RUN_SKIP_SETUP=1 (neither install nor build: the build folder is used as it is).
set -euo pipefail
# A shell cannot trap a signal it was started ignoring (as a job started in the background
# by a script is): start again with Ctrl-C's and SIGTERM's default action restored.
if [ -z "${ZEL_RUN_SIGNALS:-}" ]; then
  ZEL_RUN_SIGNALS=default exec env --default-signal=INT,TERM "$0" "$@"
fi
cd "$(dirname "$0")"
repo="$PWD"

web_address="${ZEL_WEB_ADDRESS:-127.0.0.1}"
ftp_address="${ZEL_FTP_ADDRESS:-127.0.0.1}"
ftp_user='WBS\TUPPluglq'
ftp_password='Rb4TqW8mZx2LcP'
help_section='README.md, "If ports 80 and 21 cannot be bound"'

fail() {
  echo "run.sh: $*" >&2
  exit 1
}

for setting in ZEL_WEB_ADDRESS ZEL_FTP_ADDRESS; do
  address="${!setting:-127.0.0.1}"
  [[ "$address" =~ ^127\.[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}$ ]] ||
    fail "$setting=$address: a loopback address 127.x.y.z is expected"
done

# --- Install and build ------------------------------------------------------------------------
build_dir="${ZEL_BUILD_DIR:-build}"
if [ "${ZEL_RUN_SKIP_SETUP:-0}" != 1 ]; then
  scripts/install-deps.sh
  built=$(scripts/build.sh | tail -n 1)
  build_dir="${ZEL_BUILD_DIR:-$built}"
fi
host_binary="$(realpath -m "$build_dir")/host/course_host"
[ -x "$host_binary" ] || fail "no course host at $host_binary: build first (scripts/build.sh)"

# --- The ports: another program (another lesson, say) may hold them ---------------------------
# accepting ADDRESS PORT: something answers a TCP connection there.
accepting() { (exec 3<>"/dev/tcp/$1/$2") 2>/dev/null; }
for taken in "the web server:$web_address:80" "the FTP server:$ftp_address:21"; do
  IFS=: read -r what address port <<<"$taken"
  ! accepting "$address" "$port" ||
    fail "$what: another program already listens on $address port $port: see $help_section"
done

# --- The lesson's folder: everything this job writes -------------------------------------------
lesson="$(realpath -m "${ZEL_LESSON_DIR:-build/lesson}")"
# The path goes into the web server's configuration: plain characters only.
[[ "$lesson" =~ ^[A-Za-z0-9/._+,@~\ -]+$ ]] ||
  fail "the lesson folder $lesson: use a path of letters, digits, spaces and / . _ + , @ ~ -"
run="$lesson/run"
mkdir -p "$lesson/www" "$lesson/voice" "$lesson/ftp" "$run/logs" "$run/temp" \
  "$lesson/drive/c/zel/student" "$lesson/drive/c/zel/cache"
rm -f "$run/ftp.ready" "$run/host.out"
# The controls' registry: the browser cache folder, where the player downloads to (its
# Folderout), is C:\zel\cache on the lesson's drive.
shell_folders='HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders'
printf 'zelcourse-registry 1\nkey\t%s\nvalue\t%s\tCache\t1\t%s\n' \
  "$shell_folders" "$shell_folders" 'C:\zel\cache' >"$run/registry.txt"
scripts/lesson-media.sh "$lesson"

# --- Stopping ----------------------------------------------------------------------------------
host_pid="" nginx_pid="" ftp_pid=""
stop_all() {
  trap - INT TERM
  [ -z "$host_pid" ] || kill -TERM "$host_pid" 2>/dev/null || true
  [ -z "$nginx_pid" ] || kill -QUIT "$nginx_pid" 2>/dev/null || true
  [ -z "$ftp_pid" ] || kill -TERM "$ftp_pid" 2>/dev/null || true
  for pid in $host_pid $nginx_pid $ftp_pid; do
    wait "$pid" 2>/dev/null || true
  done
}
on_signal() {
  echo "Stopping." || true
  stop_all
  exit 0
}
trap on_signal INT TERM
# A reader of the output that has gone away must not end the job before it has stopped.
trap '' PIPE

# running PID: the process has not ended (a child that ended but is not reaped yet counts as ended).
running() { kill -0 "$1" 2>/dev/null && [ "$(ps -o stat= -p "$1" 2>/dev/null | cut -c1)" != Z ]; }

# started PID WHAT TEST...: waits until the command TEST succeeds (the server is up); stops
# everything with a message when the process ends first or takes more than 30 s.
started() {
  local pid="$1" what="$2" tries=0
  shift 2
  until "$@"; do
    if ! running "$pid" || ((++tries > 600)); then
      running "$pid" && echo "run.sh: the $what did not start within 30 s" >&2
      stop_all
      kill -TERM "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
      return 1
    fi
    sleep 0.05
  done
}

# --- Web server --------------------------------------------------------------------------------
# Started by root, nginx's workers would read the files as nobody, which a private home folder
# on the way keeps out: they run as the lesson folder's owner.
user_line=""
[ "$(id -u)" -ne 0 ] || user_line="user $(stat -c '%U %G' "$lesson");"
sed -e "s|@RUN@|$run|g" -e "s|@WWW@|$lesson/www|g" -e "s|@ADDRESS@|$web_address|g" \
  -e "s|@USER@|$user_line|" scripts/lesson-servers/nginx.conf.in >"$run/nginx.conf"
: >"$run/logs/nginx-error.log"
rm -f "$run/nginx.pid"
/usr/sbin/nginx -c "$run/nginx.conf" -p "$run" -e "$run/logs/nginx-error.log" >/dev/null 2>&1 &
nginx_pid=$!
# nginx writes its pid file once it listens.
if ! started "$nginx_pid" "web server" test -s "$run/nginx.pid"; then
  nginx_pid=""
  echo "run.sh: the web server cannot listen on $web_address port 80:" >&2
  grep -E 'emerg|alert' "$run/logs/nginx-error.log" | tail -n 1 | sed 's/^/  /' >&2
  fail "see $help_section"
fi

# --- FTP server --------------------------------------------------------------------------------
/usr/bin/python3 scripts/lesson-servers/ftp_server.py --address "$ftp_address" --port 21 \
  --root "$lesson/ftp" --user "$ftp_user:$ftp_password" --log "$run/logs/ftp.log" \
  --ready-file "$run/ftp.ready" >"$run/logs/ftp-output.log" &
ftp_pid=$!
if ! started "$ftp_pid" "FTP server" test -e "$run/ftp.ready"; then
  ftp_pid=""
  fail "the FTP server cannot listen on $ftp_address port 21: see $help_section"
fi

# --- Course host -------------------------------------------------------------------------------
ZEL_DRIVE_ROOT="$lesson/drive" ZEL_REGISTRY="$run/registry.txt" \
  ZEL_VIRTUAL_INPUT="$lesson/voice/student.wav" \
  "$host_binary" --pages "$repo/examples" >"$run/host.out" &
host_pid=$!
if ! started "$host_pid" "course host" grep -q '^Audio device: ' "$run/host.out"; then
  host_pid=""
  fail "the course host did not start (see the messages above)"
fi
course_page=$(sed -n 's/^Course page: //p' "$run/host.out" | head -n 1)

query=""
if [ "$web_address" != 127.0.0.1 ] || [ "$ftp_address" != 127.0.0.1 ]; then
  query="?web=$web_address&ftp=$ftp_address"
fi
echo "Lesson: ${course_page}course/lesson/index.html$query"
echo "Course page: $course_page"
grep -m 1 '^Audio device: ' "$run/host.out"
echo "Web server: http://$web_address/"
echo "FTP server: ftp://$ftp_address/ (hand-ins arrive in $lesson/ftp)"
echo "Ready. Press Ctrl-C to stop."

# --- Serving until Ctrl-C, or until one of the servers ends ------------------------------------
while :; do
  wait -n "$host_pid" "$nginx_pid" "$ftp_pid" || true
  for name in host nginx ftp; do
    pid_var="${name}_pid"
    if ! running "${!pid_var}"; then
      declare "$pid_var="
      case "$name" in
        host) what="the course host" ;;
        nginx) what="the web server (nginx)" ;;
        ftp) what="the FTP server" ;;
      esac
      stop_all
      fail "$what has stopped (logs in $run/logs); everything else is stopped too"
    fi
  done
done
