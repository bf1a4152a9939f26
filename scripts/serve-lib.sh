# Shared by scripts/serve and the end-to-end tests (sourced, not run): lays
# out the two sample installations of examples/ under one folder and writes
# a lighttpd configuration that serves them.
#
# Layout under ROOT:
#   htdocs/index.html            a page linking both directories
#   htdocs/members/index.html    main page of the member directory
#   htdocs/staff/index.html      main page of the guarded staff directory
#   $WEBDIR_CGI_DIR/members.cgi  the program, with members.ini beside it
#   $WEBDIR_CGI_DIR/staff.cgi    the program, with staff.ini beside it
#   data/members.dat, data/staff.dat   record files, outside the document root
#   logs/                        server logs
# WEBDIR_CGI_DIR (default cgi-bin) is the folder name of the CGI programs;
# the URL path is /cgi-bin/ either way.

webdir_repo_root() { (cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd); }

# webdir_layout ROOT PROGRAM: (re)installs the program, settings and main
# pages; record files already there are kept, missing ones are created by a
# first request.
webdir_layout() {
  local root=$1 program=$2 repo cgi name example
  repo=$(webdir_repo_root)
  cgi=$root/${WEBDIR_CGI_DIR:-cgi-bin}
  mkdir -p "$root/htdocs/members" "$root/htdocs/staff" "$cgi" "$root/data" "$root/logs"
  for name in members staff; do
    case $name in
      members) example=$repo/examples/members ;;
      staff) example=$repo/examples/guarded ;;
    esac
    install -m 755 "$program" "$cgi/$name.cgi"
    sed "s|^Record file=.*|Record file=$root/data/$name.dat|" "$example/$name.ini" >"$cgi/$name.ini"
    install -m 644 "$example/index.html" "$root/htdocs/$name/index.html"
    if [ ! -e "$root/data/$name.dat" ]; then
      # The first request of a new installation creates the record file.
      (cd "$cgi" && env -i REQUEST_METHOD=GET QUERY_STRING= "./$name.cgi" >/dev/null)
    fi
  done
  cat >"$root/htdocs/index.html" <<'PAGE'
<!DOCTYPE html>
<html lang="en">
<head><meta charset="utf-8"><title>webdir samples</title></head>
<body>
<h1>webdir samples</h1>
<ul>
<li><a href="/members/">Riverside Club member directory</a> (open to all)</li>
<li><a href="/staff/">Hillside Lab staff directory</a> (search password lookup,
add password joinus, master password hillside; an entry is changed or deleted
with the password it was added with)</li>
</ul>
</body>
</html>
PAGE
  chmod 755 "$root" "$root/htdocs" "$root/htdocs/members" "$root/htdocs/staff" "$cgi"
}

# webdir_lighttpd_conf ROOT PORT: prints a lighttpd configuration bound to
# 127.0.0.1:PORT for the layout above.
webdir_lighttpd_conf() {
  local root=$1 port=$2 cgi=$1/${WEBDIR_CGI_DIR:-cgi-bin}
  cat <<CONF
server.modules = ("mod_alias", "mod_cgi", "mod_accesslog")
server.bind = "127.0.0.1"
server.port = $port
server.document-root = "$root/htdocs"
server.errorlog = "$root/logs/lighttpd-error.log"
accesslog.filename = "$root/logs/lighttpd-access.log"
index-file.names = ("index.html")
mimetype.assign = (".html" => "text/html; charset=utf-8", ".png" => "image/png", "" => "application/octet-stream")
alias.url = ("/cgi-bin/" => "$cgi/")
\$HTTP["url"] =~ "^/cgi-bin/" {
  cgi.assign = (".cgi" => "")
}
CONF
}
