# End-to-end test helpers (sourced): a sample installation in a folder of
# its own, lighttpd, Apache httpd or nginx (with fcgiwrap) started on a free
# loopback port with a configuration of its own, curl requests, the same
# request run directly, and assertions that count what passed.
#
# Set before sourcing: E2E_PROGRAM (the built webdir.cgi).

E2E_HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../../scripts/serve-lib.sh
source "$E2E_HERE/../../scripts/serve-lib.sh"

E2E_PASSED=0
E2E_FAILED=0
E2E_REQUESTS=0
E2E_SERVER_PID=""
E2E_HELPER_PID=""
E2E_SERVER=""
E2E_ROOT=""
# The CGI folder holds a '.', so a settings path cut at the first '.' of the
# whole path would land in the wrong folder.
export WEBDIR_CGI_DIR=cgi.d

pass() { E2E_PASSED=$((E2E_PASSED + 1)); }

# What the browser walks need: playwright-core and @axe-core/playwright
# (installed from npm, no browser download, when node_modules lacks them)
# and chromium.
e2e_need_browser() {
  local here
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  if [ ! -d "$here/node_modules/playwright-core" ] || [ ! -d "$here/node_modules/@axe-core/playwright" ]; then
    (cd "$here" && npm install --no-audit --no-fund) || return 1
  fi
  command -v chromium >/dev/null || [ -x /usr/bin/chromium ] || { echo "chromium is not installed" >&2; return 1; }
}
fail() {
  E2E_FAILED=$((E2E_FAILED + 1))
  echo "FAIL: $*" >&2
}

# expect_contains FILE TEXT LABEL: FILE holds TEXT byte for byte (TEXT may
# span lines).
expect_contains() {
  local content
  content=$(<"$1")
  if [[ $content == *"$2"* ]]; then pass; else
    fail "$3: page lacks: $2"
    head -c 1500 "$1" >&2
    echo >&2
  fi
}
expect_lacks() {
  local content
  content=$(<"$1")
  if [[ $content == *"$2"* ]]; then fail "$3: page holds: $2"; else pass; fi
}
# expect_same_file A B LABEL
expect_same_file() {
  if cmp -s "$1" "$2"; then pass; else
    fail "$3: $1 and $2 differ"
    diff <(od -c "$1") <(od -c "$2") | head -20 >&2
  fi
}
expect_eq() {
  if [ "$1" = "$2" ]; then pass; else fail "$3: expected '$2', got '$1'"; fi
}

# e2e_root: a fresh folder the server's user can enter.
e2e_root() {
  E2E_ROOT=$(mktemp -d "${TMPDIR:-/tmp}/webdir-e2e-XXXXXX")
  chmod 755 "$E2E_ROOT"
}

e2e_cleanup() {
  e2e_stop
  if [ "$E2E_FAILED" -eq 0 ] && [ -n "$E2E_ROOT" ] && [ -z "${E2E_KEEP:-}" ]; then
    rm -rf "$E2E_ROOT"
  elif [ -n "$E2E_ROOT" ]; then
    echo "installation kept in $E2E_ROOT" >&2
  fi
}

e2e_random_port() {
  local port
  for _ in $(seq 50); do
    port=$((20000 + RANDOM % 40000))
    # Free when nothing answers a connect.
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return
    fi
  done
  echo "no free port found" >&2
  return 1
}

# e2e_wait_ready: true once the server answers on E2E_PORT.
e2e_wait_ready() {
  for _ in $(seq 100); do
    kill -0 "$E2E_SERVER_PID" 2>/dev/null || return 1
    if curl -s -o /dev/null "http://127.0.0.1:$E2E_PORT/"; then
      E2E_REQUESTS=$((E2E_REQUESTS + 1))
      # Still alive: the answer came from this server, not from another
      # that took the port first.
      sleep 0.2
      kill -0 "$E2E_SERVER_PID" 2>/dev/null
      return
    fi
    sleep 0.1
  done
  return 1
}

e2e_apache_conf() {
  local root=$1 port=$2 modules=/usr/lib/apache2/modules
  cat <<CONF
ServerRoot "$root/apache"
ServerName 127.0.0.1
Listen 127.0.0.1:$port
PidFile "$root/apache/httpd.pid"
DefaultRuntimeDir "$root/apache"
Mutex file:$root/apache default
ErrorLog "$root/logs/apache-error.log"
LogLevel warn
LoadModule mpm_prefork_module $modules/mod_mpm_prefork.so
LoadModule authz_core_module $modules/mod_authz_core.so
LoadModule alias_module $modules/mod_alias.so
LoadModule cgi_module $modules/mod_cgi.so
LoadModule dir_module $modules/mod_dir.so
LoadModule mime_module $modules/mod_mime.so
StartServers 2
MinSpareServers 1
MaxSpareServers 4
MaxRequestWorkers 16
TypesConfig /dev/null
AddType "text/html; charset=utf-8" .html
LogFormat "%h %l %u %t \"%r\" %>s %b" common
CustomLog "$root/logs/apache-access.log" common
DocumentRoot "$root/htdocs"
DirectoryIndex index.html
<Directory />
  AllowOverride None
  Require all denied
</Directory>
<Directory "$root/htdocs">
  Require all granted
</Directory>
ScriptAlias /cgi-bin/ "$root/$WEBDIR_CGI_DIR/"
<Directory "$root/$WEBDIR_CGI_DIR">
  Options +ExecCGI
  Require all granted
</Directory>
CONF
  # The package's snippet, moved to this CGI folder, is all that keeps the
  # settings files and every other file but the programs from being sent.
  sed "s|/usr/lib/cgi-bin|$root/$WEBDIR_CGI_DIR|" "$(webdir_repo_root)/packaging/apache.conf"
  # Apache will not serve as root: its children then run as nobody, which
  # must be able to run the programs and write the record folder.
  if [ "$(id -u)" -eq 0 ]; then
    echo "User nobody"
    echo "Group $(id -gn nobody)"
  fi
}

# The socket fcgiwrap listens on for nginx, in a folder of its own that
# fcgiwrap's user may write.
e2e_fcgiwrap_socket() { echo "$E2E_ROOT/fcgiwrap/fcgiwrap.socket"; }

# e2e_nginx_conf ROOT PORT: an nginx configuration bound to 127.0.0.1:PORT
# for the layout, its programs run by the fcgiwrap of e2e_start_fcgiwrap.
e2e_nginx_conf() {
  local root=$1 port=$2
  cat <<CONF
daemon off;
pid $root/nginx/nginx.pid;
error_log $root/logs/nginx-error.log;
worker_processes 2;
events { worker_connections 64; }
http {
  access_log $root/logs/nginx-access.log;
  types { text/html html; }
  default_type application/octet-stream;
  client_body_temp_path $root/nginx/client_body;
  fastcgi_temp_path $root/nginx/fastcgi;
  proxy_temp_path $root/nginx/proxy;
  scgi_temp_path $root/nginx/scgi;
  uwsgi_temp_path $root/nginx/uwsgi;
  server {
    listen 127.0.0.1:$port;
    server_name 127.0.0.1;
    root $root/htdocs;
    index index.html;
CONF
  # The package's snippet, moved to this CGI folder and fcgiwrap socket, is
  # all that runs the programs and keeps every other file of the folder
  # from being sent.
  sed -e "s|/usr/lib/cgi-bin/|$root/$WEBDIR_CGI_DIR/|" -e "s|unix:/run/fcgiwrap.socket|unix:$(e2e_fcgiwrap_socket)|" \
    "$(webdir_repo_root)/packaging/nginx.conf" | sed 's/^/    /'
  echo "  }"
  echo "}"
  # As root nginx runs its workers as another user: nobody, as fcgiwrap.
  if [ "$(id -u)" -eq 0 ]; then
    echo "user nobody $(id -gn nobody);"
  fi
}

# e2e_start_fcgiwrap: fcgiwrap on its socket, in a session of its own so
# that e2e_stop ends it with the programs it started. As root it runs as
# nobody (Debian runs it as www-data, the nginx workers' user).
e2e_start_fcgiwrap() {
  local socket as_user=()
  socket=$(e2e_fcgiwrap_socket)
  mkdir -p "$(dirname "$socket")"
  rm -f "$socket"
  if [ "$(id -u)" -eq 0 ]; then
    chown nobody "$(dirname "$socket")"
    chown -R nobody:"$(id -gn nobody)" "$E2E_ROOT/data"
    as_user=(setpriv --reuid=nobody --regid="$(id -gn nobody)" --clear-groups)
  fi
  # -f: what the programs print to standard error goes to nginx, which
  # writes it into its error log.
  setsid "${as_user[@]}" /usr/sbin/fcgiwrap -f -c 2 -s "unix:$socket" >"$E2E_ROOT/logs/fcgiwrap-stdout.log" 2>&1 &
  E2E_HELPER_PID=$!
  for _ in $(seq 100); do
    [ -S "$socket" ] && return 0
    kill -0 "$E2E_HELPER_PID" 2>/dev/null || break
    sleep 0.1
  done
  echo "fcgiwrap did not make its socket $socket" >&2
  cat "$E2E_ROOT/logs/fcgiwrap-stdout.log" >&2
  return 1
}

# e2e_start SERVER: lighttpd, apache or nginx (with fcgiwrap), on a free
# port, serving E2E_ROOT. Sets E2E_ERROR_LOG to the log where the server
# writes what the programs print to standard error.
e2e_start() {
  E2E_SERVER=$1
  case $E2E_SERVER in
    lighttpd) E2E_ERROR_LOG=$E2E_ROOT/logs/lighttpd-cgi-error.log ;;
    apache) E2E_ERROR_LOG=$E2E_ROOT/logs/apache-error.log ;;
    nginx) E2E_ERROR_LOG=$E2E_ROOT/logs/nginx-error.log ;;
  esac
  local attempt conf
  for attempt in 1 2 3 4 5; do
    E2E_PORT=$(e2e_random_port)
    case $E2E_SERVER in
      lighttpd)
        conf=$E2E_ROOT/lighttpd.conf
        webdir_lighttpd_conf "$E2E_ROOT" "$E2E_PORT" >"$conf"
        /usr/sbin/lighttpd -D -f "$conf" >"$E2E_ROOT/logs/lighttpd-stdout.log" 2>&1 &
        ;;
      apache)
        mkdir -p "$E2E_ROOT/apache"
        conf=$E2E_ROOT/apache/httpd.conf
        e2e_apache_conf "$E2E_ROOT" "$E2E_PORT" >"$conf"
        if [ "$(id -u)" -eq 0 ]; then
          chown -R nobody:"$(id -gn nobody)" "$E2E_ROOT/data"
        fi
        # A session of its own: on shutdown Apache signals its whole process
        # group, which would otherwise hold this script and CTest.
        setsid /usr/sbin/apache2 -f "$conf" -DFOREGROUND >"$E2E_ROOT/logs/apache-stdout.log" 2>&1 &
        ;;
      nginx)
        e2e_start_fcgiwrap || return 1
        mkdir -p "$E2E_ROOT/nginx"
        # Relative includes are read beside the configuration.
        cp /etc/nginx/fastcgi_params "$E2E_ROOT/nginx/"
        conf=$E2E_ROOT/nginx/nginx.conf
        e2e_nginx_conf "$E2E_ROOT" "$E2E_PORT" >"$conf"
        # -e: the log nginx opens before it has read the configuration.
        /usr/sbin/nginx -p "$E2E_ROOT/nginx/" -e "$E2E_ROOT/logs/nginx-startup.log" -c "$conf" \
          >"$E2E_ROOT/logs/nginx-stdout.log" 2>&1 &
        ;;
      *)
        echo "unknown server $E2E_SERVER" >&2
        return 1
        ;;
    esac
    E2E_SERVER_PID=$!
    if e2e_wait_ready; then
      echo "$E2E_SERVER started on 127.0.0.1:$E2E_PORT (pid $E2E_SERVER_PID)"
      return 0
    fi
    e2e_stop
    echo "$E2E_SERVER did not come up on port $E2E_PORT (attempt $attempt)" >&2
    cat "$E2E_ROOT"/logs/*.log >&2 || true
  done
  return 1
}

e2e_stop() {
  if [ -n "$E2E_SERVER_PID" ]; then
    kill -TERM "$E2E_SERVER_PID" 2>/dev/null || true
    wait "$E2E_SERVER_PID" 2>/dev/null || true
    E2E_SERVER_PID=""
  fi
  # The server's helper (fcgiwrap), with its children, once the server is
  # gone.
  if [ -n "$E2E_HELPER_PID" ]; then
    kill -TERM -- "-$E2E_HELPER_PID" 2>/dev/null || true
    wait "$E2E_HELPER_PID" 2>/dev/null || true
    E2E_HELPER_PID=""
  fi
}

# http METHOD PATH DATA OUT: a request through the server. PATH holds the
# query string of a GET; DATA (a file) is the body of a POST. Writes the
# body to OUT and the headers to OUT.headers; sets E2E_STATUS to the HTTP
# status code.
http() {
  local method=$1 path=$2 data=$3 out=$4
  E2E_REQUESTS=$((E2E_REQUESTS + 1))
  if [ "$method" = POST ]; then
    E2E_STATUS=$(curl -sS -o "$out" -D "$out.headers" -w '%{http_code}' \
      -H 'Content-Type: application/x-www-form-urlencoded' --data-binary "@$data" \
      "http://127.0.0.1:$E2E_PORT$path")
  else
    E2E_STATUS=$(curl -sS -o "$out" -D "$out.headers" -w '%{http_code}' \
      "http://127.0.0.1:$E2E_PORT$path")
  fi
}

# get_as_is PATH: a GET of PATH sent as written (curl folds no "/./" or
# "/../"); sets E2E_STATUS to the HTTP status code.
get_as_is() {
  E2E_REQUESTS=$((E2E_REQUESTS + 1))
  E2E_STATUS=$(curl -sS --path-as-is -o /dev/null -w '%{http_code}' "http://127.0.0.1:$E2E_PORT$1")
}

# expect_log_line LOG TEXT LABEL: LOG holds TEXT, a line a program printed
# to standard error, as the current server logs it: lighttpd as the line
# alone, Apache behind a prefix of its own, nginx quoted inside a line of its
# own ('FastCGI sent in stderr: "TEXT" while ...'), with the final full
# stops and spaces of TEXT left out.
expect_log_line() {
  local line text=$2
  if [ "$E2E_SERVER" = nginx ]; then
    while [[ $text == *[.\ ] ]]; do text=${text%?}; done
    text="FastCGI sent in stderr: \"$text\" "
  fi
  while IFS= read -r line; do
    if [[ $line == *"$text" || ($E2E_SERVER == nginx && $line == *"$text"*) ]]; then
      pass
      return
    fi
  done <"$1"
  fail "$3: no line of $1 holds, as $E2E_SERVER logs it: $2"
  tail -5 "$1" >&2
}

# direct NAME METHOD QUERY DATA OUT: runs the installed program NAME.cgi the
# way the current server starts it (lighttpd and nginx's fcgiwrap: argv[0]
# the full path; Apache: argv[0] the file name; each in the program's
# folder) with only the CGI variables the program reads; OUT gets the page
# without its CGI header, OUT.stderr what the program printed to standard
# error.
direct() {
  local name=$1 method=$2 query=$3 data=$4 out=$5 cgi=$E2E_ROOT/$WEBDIR_CGI_DIR argv0
  if [ "$E2E_SERVER" = apache ]; then argv0=$name.cgi; else argv0=$cgi/$name.cgi; fi
  local env=(REQUEST_METHOD="$method" QUERY_STRING="$query")
  if [ "$method" = POST ]; then
    env+=(CONTENT_LENGTH="$(stat -c %s "$data")")
  else
    data=/dev/null
  fi
  (cd "$cgi" && exec -a "$argv0" env -i "${env[@]}" "$cgi/$name.cgi" <"$data" >"$out.raw" 2>"$out.stderr") || true
  # A failure's page names its HTTP status on the header's first line.
  local skip=0
  if head -c 8 "$out.raw" | cmp -s - <(printf 'Status: '); then skip=$(head -n 1 "$out.raw" | wc -c); fi
  if tail -c +$((skip + 1)) "$out.raw" | head -c 40 |
    cmp -s - <(printf 'Content-type: text/html; charset=UTF-8\n\n'); then pass; else
    fail "direct run of $name.cgi: no CGI header"
  fi
  tail -c +$((skip + 41)) "$out.raw" >"$out"
}

# same_as_direct NAME METHOD PATH-OR-BODY LABEL: sends a request through the
# server, then restores the record file as it was before and runs the same
# request directly; the two pages and the two resulting record files must
# be byte-identical. For a GET the argument is the query string, for a POST
# the body. Leaves the server's page in $E2E_ROOT/page and the record file
# as the server left it. E2E_EXPECT_STATUS (200 when unset) is the status
# the server must answer with.
same_as_direct() {
  local name=$1 method=$2 request=$3 label=$4 tries
  local records=$E2E_ROOT/data/$name.dat work=$E2E_ROOT/work
  mkdir -p "$work"
  cp "$records" "$work/before.dat"
  for tries in 1 2; do
    local minute
    minute=$(date +%Y%m%d%H%M)
    cp "$work/before.dat" "$records"
    if [ "$method" = POST ]; then
      printf '%s' "$request" >"$work/body"
      http POST "/cgi-bin/$name.cgi" "$work/body" "$E2E_ROOT/page"
      cp "$records" "$work/server.dat"
      cp "$work/before.dat" "$records"
      direct "$name" POST "" "$work/body" "$work/direct"
    else
      http GET "/cgi-bin/$name.cgi?$request" "" "$E2E_ROOT/page"
      cp "$records" "$work/server.dat"
      cp "$work/before.dat" "$records"
      direct "$name" GET "$request" "" "$work/direct"
    fi
    cp "$records" "$work/direct.dat"
    cp "$work/server.dat" "$records"
    # A time stamp may differ when the minute turned between the two runs.
    if { cmp -s "$E2E_ROOT/page" "$work/direct" && cmp -s "$work/server.dat" "$work/direct.dat"; } ||
      [ "$minute" = "$(date +%Y%m%d%H%M)" ]; then
      break
    fi
  done
  expect_eq "$E2E_STATUS" "${E2E_EXPECT_STATUS:-200}" "$label: HTTP status"
  if grep -qi '^content-type: text/html' "$E2E_ROOT/page.headers"; then pass; else
    fail "$label: content type is not text/html"
  fi
  expect_same_file "$E2E_ROOT/page" "$work/direct" "$label: page through $E2E_SERVER vs direct run"
  expect_same_file "$work/server.dat" "$work/direct.dat" "$label: record file through $E2E_SERVER vs direct run"
}

e2e_summary() {
  echo "$E2E_SERVER: $E2E_REQUESTS server requests by curl"
  echo "$E2E_PASSED passed, $E2E_FAILED failed"
  [ "$E2E_FAILED" -eq 0 ]
}

# e2e_options SITE LINES: writes each `key = value` line of LINES into the
# settings of SITE (members, staff), in the [Options] section the file has
# or a new one at its end, in place of the key's earlier line.
e2e_options() {
  local ini=$E2E_ROOT/$WEBDIR_CGI_DIR/$1.ini line key
  grep -q '^\[Options\]' "$ini" || printf '\n[Options]\n' >>"$ini"
  while IFS= read -r line; do
    [ -n "$line" ] || continue
    key=${line%%=*}
    key=${key%% *}
    sed -i "/^$key *=/d" "$ini"
    printf '%s\n' "$line" >>"$ini"
  done <<<"$2"
}
