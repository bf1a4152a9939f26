#!/usr/bin/env bash
# The Debian package, built from these sources and then taken apart: a
# Release build in a folder of its own and `cpack -G DEB`; lintian without
# errors; the control fields; the files it holds (the CGI program, the
# manual pages, the examples, its documents, no test program) against what
# `cmake --install` lays out; its maintainer scripts run on a root of their
# own; every manual page rendered without a warning; the extracted
# webdir-admin checking the extracted examples (when the package holds it);
# and the extracted webdir.cgi under lighttpd, configured with the package's
# own lighttpd snippet, answering a search.
#
#   package_test.sh SOURCE_DIR VERSION
set -uo pipefail
source_dir=$(realpath "$1")
version=$2
source "$(dirname "$0")/lib.sh"

e2e_root
trap e2e_cleanup EXIT
mkdir -p "$E2E_ROOT/logs"
logs=$E2E_ROOT/logs
build=$E2E_ROOT/build

# run LOG COMMAND...: runs the command with its output in LOG; on failure
# shows the end of it.
run() {
  local log=$1
  shift
  if "$@" >"$log" 2>&1; then return 0; fi
  echo "failed: $*" >&2
  tail -40 "$log" >&2
  return 1
}

# --- the package, from a build of its own ---------------------------------
echo "building a Release build in $build and its package"
run "$logs/configure.log" cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DWEBDIR_BENCH=OFF || exit 1
run "$logs/build.log" cmake --build "$build" -j "$(nproc)" || exit 1
run "$logs/cpack.log" bash -c 'cd "$1" && cpack -G DEB' cpack "$build" || exit 1
debs=("$build"/webdir_"$version"_*.deb)
if [ ! -f "${debs[0]}" ]; then
  fail "cpack made no webdir_${version}_*.deb"
  ls "$build" >&2
  exit 1
fi
deb=${debs[0]}
echo "package: $(basename "$deb") ($(stat -c %s "$deb") bytes)"

# --- control fields ----------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
expect_eq "$(field Package)" webdir "Package field"
expect_eq "$(field Version)" "$version" "Version field: the project version"
expect_eq "$(field Section)" web "Section field"
expect_eq "$(field Architecture)" "$(dpkg --print-architecture)" "Architecture field"
maintainer_form='^[^<]+ <[^@>]+@[^>]+>$'
if [[ $(field Maintainer) =~ $maintainer_form ]]; then pass; else
  fail "Maintainer field is no 'Name <address>': $(field Maintainer)"
fi
description=$(field Description)
summary=${description%%$'\n'*}
long_lines=$(printf '%s\n' "$description" | tail -n +2 | grep -c .)
if [ -n "$summary" ] && [ "$long_lines" -ge 4 ]; then pass; else
  fail "Description needs a summary and a long description: $description"
fi

# --- lintian -------------------------------------------------------------------
# Once with the overrides shown, for the log; once for the exit status
# (an overridden error would count in the first).
lintian --pedantic --display-info --show-overrides "$deb" >"$logs/lintian.log" 2>&1
lintian --fail-on error --pedantic "$deb" >"$logs/lintian-status.log" 2>&1
lintian_status=$?
grep -v '^running with root privileges' "$logs/lintian.log" | sed 's/^/lintian: /'
errors=$(grep -c '^E:' "$logs/lintian.log")
echo "lintian: $errors errors, $(grep -c '^W:' "$logs/lintian.log") warnings," \
  "$(grep -c '^I:' "$logs/lintian.log") notes, $(grep -c '^O:' "$logs/lintian.log") overridden"
expect_eq "$errors" 0 "lintian errors"
expect_eq "$lintian_status" 0 "lintian exit status"

# --- the files: the package, and what cmake --install lays out ---------------
root=$E2E_ROOT/sysroot
mkdir -p "$root"
dpkg-deb -x "$deb" "$root"
dpkg-deb -c "$deb" | awk '$1 ~ /^-/ { sub(/^\.\//, "", $6); print $6 }' | sort >"$E2E_ROOT/package.files"
admin_in_package=""
grep -qx 'usr/bin/webdir-admin' "$E2E_ROOT/package.files" && admin_in_package=1
{
  echo usr/lib/cgi-bin/webdir.cgi
  echo usr/share/doc/webdir/changelog.gz
  echo usr/share/doc/webdir/copyright
  echo usr/share/doc/webdir/examples/apache.conf
  echo usr/share/doc/webdir/examples/lighttpd.conf
  echo usr/share/doc/webdir/examples/nginx.conf
  (cd "$source_dir/examples" && find . -type f | sed 's|^\./|usr/share/doc/webdir/examples/|')
  echo usr/share/lintian/overrides/webdir
  echo usr/share/man/man5/webdir.ini.5.gz
  echo usr/share/man/man8/webdir.cgi.8.gz
  if [ -n "$admin_in_package" ]; then
    echo usr/bin/webdir-admin
    echo usr/share/man/man1/webdir-admin.1.gz
  fi
} | sort >"$E2E_ROOT/expected.files"
if cmp -s "$E2E_ROOT/package.files" "$E2E_ROOT/expected.files"; then pass; else
  fail "the package's files differ from the expected layout (< package, > expected)"
  diff "$E2E_ROOT/package.files" "$E2E_ROOT/expected.files" >&2
fi
# The build made test programs; none of them is installed.
if [ -x "$build/webdir-test-clock.cgi" ]; then pass; else fail "the build made no test program"; fi
expect_lacks "$E2E_ROOT/package.files" "test" "no test program in the package"

run "$logs/install.log" cmake --install "$build" --prefix "$E2E_ROOT/prefix/usr" || fail "cmake --install"
(cd "$E2E_ROOT/prefix" && find . -type f | sed 's|^\./||' | sort) >"$E2E_ROOT/installed.files"
expect_same_file "$E2E_ROOT/installed.files" "$E2E_ROOT/package.files" "cmake --install lays out the package's files"
# Another CGI folder, from the cache variable.
run "$logs/reconfigure.log" cmake -S "$source_dir" -B "$build" -DWEBDIR_CGI_DIR=www/cgi-bin &&
  run "$logs/install2.log" cmake --install "$build" --prefix "$E2E_ROOT/prefix2" || fail "install with WEBDIR_CGI_DIR"
if [ -x "$E2E_ROOT/prefix2/www/cgi-bin/webdir.cgi" ] && [ ! -e "$E2E_ROOT/prefix2/lib/cgi-bin" ]; then pass; else
  fail "WEBDIR_CGI_DIR=www/cgi-bin did not move the CGI program"
fi

# Installed programs are stripped and carry no run path.
for program in usr/lib/cgi-bin/webdir.cgi usr/bin/webdir-admin; do
  [ -e "$root/$program" ] || continue
  description=$(file -b "$root/$program")
  if [[ $description == *", stripped"* ]]; then pass; else fail "$program is not stripped: $description"; fi
  if readelf -d "$root/$program" 2>/dev/null | grep -Eq 'RPATH|RUNPATH'; then
    fail "$program has a run path"
  else pass; fi
  if [[ $description == *"dynamically linked"* ]]; then
    # A dynamic program needs its libraries in Depends.
    if [[ $(field Depends) == *libc6* ]]; then pass; else fail "$program is dynamic, Depends lacks libc6"; fi
  fi
done

# --- the maintainer scripts, on a root of their own ---------------------------
control=$E2E_ROOT/control
dpkg-deb -e "$deb" "$control"
for script in postinst postrm; do
  if [ -x "$control/$script" ] && sh -n "$control/$script"; then pass; else fail "$script: missing or broken"; fi
done
if [ "$(id -u)" -ne 0 ] || ! getent passwd www-data >/dev/null; then
  echo "skipped: the maintainer scripts need root and a www-data user"
else
  scripts_root=$E2E_ROOT/scripts-root
  mkdir -p "$scripts_root"
  DPKG_ROOT=$scripts_root sh "$control/postinst" configure || fail "postinst configure"
  expect_eq "$(stat -c '%U:%G %a' "$scripts_root/var/lib/webdir")" "www-data:www-data 750" "postinst: record folder"
  chmod 0770 "$scripts_root/var/lib/webdir"
  DPKG_ROOT=$scripts_root sh "$control/postinst" configure || fail "postinst configure, again"
  expect_eq "$(stat -c '%a' "$scripts_root/var/lib/webdir")" 770 "postinst: a folder already there keeps its mode"
  touch "$scripts_root/var/lib/webdir/members.dat"
  DPKG_ROOT=$scripts_root sh "$control/postrm" purge || fail "postrm purge"
  if [ -f "$scripts_root/var/lib/webdir/members.dat" ]; then pass; else fail "postrm purge removed a record file"; fi
  rm "$scripts_root/var/lib/webdir/members.dat"
  DPKG_ROOT=$scripts_root sh "$control/postrm" purge || fail "postrm purge, empty folder"
  if [ ! -e "$scripts_root/var/lib/webdir" ]; then pass; else fail "postrm purge left the empty folder"; fi
  DPKG_ROOT=$scripts_root sh "$control/postrm" remove || fail "postrm remove without the folder"
fi
# Neither script touches a server's configuration.
expect_lacks "$control/postinst" "a2en" "postinst enables nothing"
expect_lacks "$control/postinst" "/etc/" "postinst leaves /etc alone"

# --- the manual pages ----------------------------------------------------------
pages=("$root"/usr/share/man/man*/*.gz)
# A page the package does not hold yet (the tool's, before the tool) is
# checked as built.
for built in "$build"/man/*.[158]; do
  [ -e "$root/usr/share/man/man${built##*.}/$(basename "$built").gz" ] || pages+=("$built")
done
for page in "${pages[@]}"; do
  name=$(basename "$page" .gz)
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  if [ -z "$warnings" ]; then pass; else fail "man --warnings $name: $warnings"; fi
  MANWIDTH=80 man -l "$page" 2>/dev/null >"$E2E_ROOT/$name.txt"
  for heading in NAME DESCRIPTION "SEE ALSO"; do
    if grep -qx "$heading" "$E2E_ROOT/$name.txt"; then pass; else fail "$name has no $heading"; fi
  done
  # The NAME line is what apropos and whatis show.
  if lexgrog "$page" 2>/dev/null | grep -q " - "; then pass; else fail "$name: lexgrog finds no NAME line"; fi
  echo "manual page $name: $(wc -l <"$E2E_ROOT/$name.txt") lines at 80 columns, no warnings"
done
[ "${#pages[@]}" -ge 3 ] && pass || fail "only ${#pages[@]} manual pages"
# The server snippets of the package are the ones the README and
# webdir.cgi(8) show.
for snippet in lighttpd.conf apache.conf nginx.conf; do
  while IFS= read -r line; do
    [[ -z $line || $line == \#* ]] && continue
    if grep -qF -- "$line" "$source_dir/README.md"; then pass; else fail "README lacks the $snippet line: $line"; fi
    if grep -qF -- "$line" "$E2E_ROOT/webdir.cgi.8.txt"; then pass; else fail "webdir.cgi(8) lacks the $snippet line: $line"; fi
  done <"$root/usr/share/doc/webdir/examples/$snippet"
done

# --- the installation as the package lays it out --------------------------------
examples=$root/usr/share/doc/webdir/examples
cgi=$E2E_ROOT/$WEBDIR_CGI_DIR
mkdir -p "$cgi" "$E2E_ROOT/data" "$E2E_ROOT/htdocs/members"
# As webdir.cgi(8) says: a link named after the directory, its settings file
# beside it.
ln -s "$root/usr/lib/cgi-bin/webdir.cgi" "$cgi/members.cgi"
ln -s "$root/usr/lib/cgi-bin/webdir.cgi" "$cgi/orphan.cgi"
# The checks below read the classic pages: the example's [Options] section
# (it asks for the modern theme) is left out here, and the example as it is
# shipped is served once beside it.
sed -e "s|^Record file=.*|Record file=$E2E_ROOT/data/members.dat|" -e '/^\[Options\]/,$d' \
  "$examples/members/members.ini" >"$cgi/members.ini"
chmod 640 "$cgi/members.ini"
ln -s "$root/usr/lib/cgi-bin/webdir.cgi" "$cgi/shipped.cgi"
sed "s|^Record file=.*|Record file=$E2E_ROOT/data/shipped.dat|" "$examples/members/members.ini" >"$cgi/shipped.ini"
shipped_page=$(cd "$cgi" && env -i REQUEST_METHOD=GET QUERY_STRING=act=display ./shipped.cgi 2>&1)
shipped_status=$?
expect_eq "$shipped_status" 0 "the shipped members example serves its first page"
case $shipped_page in
  *'<!DOCTYPE html>'*'<meta name="viewport"'*) pass ;;
  *) fail "the shipped members example does not serve the modern theme: ${shipped_page:0:300}" ;;
esac
rm -f "$cgi/shipped.cgi" "$cgi/shipped.ini" "$E2E_ROOT/data/shipped.dat"
install -m 644 "$examples/members/index.html" "$E2E_ROOT/htdocs/members/index.html"
chmod 755 "$cgi" "$E2E_ROOT/htdocs" "$E2E_ROOT/htdocs/members"

# --- webdir-admin of the package, when it holds one ----------------------------
if [ -n "$admin_in_package" ]; then
  admin=$root/usr/bin/webdir-admin
  if "$admin" --version | grep -qF "$version"; then pass; else fail "webdir-admin --version does not say $version"; fi
  # A first request creates the record file the check looks at.
  (cd "$cgi" && env -i REQUEST_METHOD=GET QUERY_STRING=act=display ./members.cgi >/dev/null 2>&1)
  "$admin" check "$cgi/members.ini" >"$logs/admin-check.log" 2>&1
  status=$?
  sed 's/^/webdir-admin check: /' "$logs/admin-check.log"
  expect_eq "$status" 0 "webdir-admin check on the example installation"
  rm -f "$E2E_ROOT/data/members.dat" "$E2E_ROOT"/data/.members.dat.*
else
  echo "skipped: the package holds no webdir-admin, so the check of the example is not run"
fi

# --- webdir.cgi of the package under lighttpd ----------------------------------
# A configuration like Debian's own (with the CGI programs' standard error
# in a file of its own), then the package's snippet with the CGI folder of
# this test.
lighttpd_conf() {
  cat <<CONF
server.modules = ("mod_indexfile", "mod_access", "mod_alias", "mod_accesslog")
server.bind = "127.0.0.1"
server.port = $1
server.document-root = "$E2E_ROOT/htdocs"
server.errorlog = "$logs/lighttpd-error.log"
server.breakagelog = "$logs/lighttpd-cgi-error.log"
accesslog.filename = "$logs/lighttpd-access.log"
index-file.names = ("index.html")
mimetype.assign = (".html" => "text/html; charset=utf-8", "" => "application/octet-stream")
CONF
  sed "s|\"/usr/lib/cgi-bin/\"|\"$cgi/\"|" "$examples/lighttpd.conf"
}
lighttpd_conf 0 | grep -qF "\"$cgi/\"" && pass || fail "the snippet's CGI folder was not replaced"
E2E_SERVER=lighttpd
started=""
for attempt in 1 2 3 4 5; do
  E2E_PORT=$(e2e_random_port) || break
  lighttpd_conf "$E2E_PORT" >"$E2E_ROOT/lighttpd.conf"
  /usr/sbin/lighttpd -D -f "$E2E_ROOT/lighttpd.conf" >"$logs/lighttpd-stdout.log" 2>&1 &
  E2E_SERVER_PID=$!
  if e2e_wait_ready; then
    started=1
    break
  fi
  e2e_stop
  echo "lighttpd did not come up on port $E2E_PORT (attempt $attempt)" >&2
  cat "$logs"/lighttpd-*.log >&2
done
if [ -z "$started" ]; then
  fail "lighttpd did not start"
  exit 1
fi
echo "lighttpd started on 127.0.0.1:$E2E_PORT (pid $E2E_SERVER_PID)"
page=$E2E_ROOT/page

http GET /members/ "" "$page"
expect_eq "$E2E_STATUS" 200 "main page status"
expect_same_file "$page" "$examples/members/index.html" "main page"

http GET "/cgi-bin/members.cgi?act=display" "" "$page"
expect_contains "$page" '......Database created!' "first request creates the record file"
expect_eq "$(stat -c %a "$E2E_ROOT/data/members.dat" 2>/dev/null)" 600 "record file mode"

added='Your entry has been added!'
printf '%s' 'Name=Ada+Byron&E-mail=ada%40example.org&Homepage=http%3A%2F%2Fada.example.org&City=Ogdenville&Comment=Engines&Time+Stamp=&act=add' >"$E2E_ROOT/body"
http POST /cgi-bin/members.cgi "$E2E_ROOT/body" "$page"
expect_contains "$page" "$added" "add Ada Byron"
printf '%s' 'Name=Ada+King&E-mail=king%40example.org&Homepage=&City=Springfield&Comment=Counts&Time+Stamp=&act=add' >"$E2E_ROOT/body"
http POST /cgi-bin/members.cgi "$E2E_ROOT/body" "$page"
expect_contains "$page" "$added" "add Ada King"
printf '%s' 'Name=Charles+Babbage&E-mail=cb%40example.org&Homepage=&City=Ogdenville&Comment=Difference&Time+Stamp=&act=add' >"$E2E_ROOT/body"
http POST /cgi-bin/members.cgi "$E2E_ROOT/body" "$page"
expect_contains "$page" "$added" "add Charles Babbage"

# The search through the server, and the same search run directly: the
# same page and the same record file.
same_as_direct members GET 'keyword=ada&search+field=all&sort+option=Name&act=search' "search"
expect_contains "$page" $'<HTML>\n<HEAD><TITLE> Riverside Club' "search: the example's site name"
expect_contains "$page" '<H3 align="center"><font color="#0000ff">Entries Found!</font></H3>' "search: the result table"
expect_contains "$page" '<a href="/cgi-bin/members.cgi?keyword=Ada+Byron&act=profile">Ada Byron</a>' "search: Ada Byron"
expect_contains "$page" '<a href="/cgi-bin/members.cgi?keyword=Ada+King&act=profile">Ada King</a>' "search: Ada King"
expect_contains "$page" '<a href="mailto:ada@example.org">ada@example.org</a>' "search: the mail link"
expect_contains "$page" '<font color="#0000ff">2 Entries were Found!</font>' "search: the count"
expect_lacks "$page" 'Charles Babbage' "search: no entry without the keyword"
content=$(<"$page")
before_king=${content%%">Ada King</a>"*}
if [[ $before_king == *">Ada Byron</a>"* ]]; then pass; else fail "search: not sorted by name"; fi

same_as_direct members POST 'keyword=ogdenville&search+field=City&sort+option=Name&act=search' "search in one field"
expect_contains "$page" '<font color="#0000ff">2 Entries were Found!</font>' "search in one field: the count"
expect_contains "$page" '>Charles Babbage</a>' "search in one field: Charles Babbage"
expect_lacks "$page" '>Ada King</a>' "search in one field: not Ada King"

# The settings file beside the program is not handed out, nor is a
# backup of it.
cp "$cgi/members.ini" "$cgi/members.ini.bak"
for name in members.ini members.ini.bak; do
  http GET "/cgi-bin/$name" "" "$page"
  expect_eq "$E2E_STATUS" 403 "$name refused"
  expect_lacks "$page" "Record file=" "$name not sent"
done

# A program without its settings file: the page, and its line in the log.
http GET "/cgi-bin/orphan.cgi?act=display" "" "$page"
expect_contains "$page" 'Sorry, the quillory initiation file is not present!' "program without settings"
e2e_stop # flushes the logs
expect_contains "$logs/lighttpd-cgi-error.log" \
  "orphan.cgi: cannot read the settings file $cgi/orphan.ini: No such file or directory" \
  "the error log line of a missing settings file"

e2e_summary
