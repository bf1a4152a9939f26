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
#   logs/                        server logs; lighttpd-cgi-error.log holds the
#                                programs' diagnostic lines under lighttpd
# WEBDIR_CGI_DIR (default cgi-bin) is the folder name of the CGI programs;
# the URL path is /cgi-bin/ either way.

webdir_repo_root() { (cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd); }

# webdir_layout ROOT PROGRAM: (re)installs the program, settings and main
# pages; record files already there are kept, missing ones are created by a
# first request. With WEBDIR_SAMPLES_CLASSIC set, the settings lose their
# [Options] section, so both samples show the classic pages.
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
    if [ -n "${WEBDIR_SAMPLES_CLASSIC:-}" ]; then
      sed -e "s|^Record file=.*|Record file=$root/data/$name.dat|" -e '/^\[Options\]/,$d' "$example/$name.ini"
    else
      sed "s|^Record file=.*|Record file=$root/data/$name.dat|" "$example/$name.ini"
    fi >"$cgi/$name.ini"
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
# 127.0.0.1:PORT for the layout above. The settings files lie in the CGI
# folder, which /cgi-bin/ maps to, and so do the backups of them an editor
# or a site owner leaves (members.ini~, .members.ini.swp, members.ini.bak,
# ...), each with every password: under /cgi-bin/ everything but a .cgi
# program is refused. url.access-allow matches the end of the URL path and
# of the file the request maps to, so "/cgi-bin/members.ini/x.cgi" (the
# settings file with a path after it) is refused too, which a match on the
# URL alone would let pass.
# The record files lie in data/, outside the document root. lighttpd
# writes what CGI programs print to standard error (the programs'
# diagnostic lines) to server.breakagelog, which must be a file of its own:
# named as the error log, or left out, the lines go to lighttpd's own
# standard error when it runs in the foreground and nowhere when it runs as
# a daemon.
webdir_lighttpd_conf() {
  local root=$1 port=$2 cgi=$1/${WEBDIR_CGI_DIR:-cgi-bin}
  cat <<CONF
server.modules = ("mod_access", "mod_alias", "mod_cgi", "mod_accesslog")
server.bind = "127.0.0.1"
server.port = $port
server.document-root = "$root/htdocs"
server.errorlog = "$root/logs/lighttpd-error.log"
server.breakagelog = "$root/logs/lighttpd-cgi-error.log"
accesslog.filename = "$root/logs/lighttpd-access.log"
index-file.names = ("index.html")
mimetype.assign = (".html" => "text/html; charset=utf-8", ".png" => "image/png", "" => "application/octet-stream")
alias.url = ("/cgi-bin/" => "$cgi/")
\$HTTP["url"] =~ "^/cgi-bin/" {
  cgi.assign = (".cgi" => "")
  url.access-allow = (".cgi")
}
CONF
}
