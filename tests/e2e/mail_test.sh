#!/usr/bin/env bash
# The program's mail through real parts: msmtp (Debian's msmtp-mta) as the
# sendmail program, delivering to a local SMTP server (smtp_sink.py, on
# aiosmtpd) on 127.0.0.1, with every request sent through lighttpd. Each
# received message is read back with Python's email package
# (mail_check.py). Shown: one mail to the notify address per write (add,
# change, delete, and the pending add of a moderated site with its approve
# and reject commands, which are then run), none for a read; a name with
# CR LF adds no header and no recipient; the contact form's message reaches
# the entry's stored address with Reply-To the visitor's; with the SMTP
# server gone or stopped the page is the page of the same site without
# options, the error log has the diagnostic line and the run ends within
# the program's deadline.
#
#   mail_test.sh PROGRAM ADMIN
set -uo pipefail
E2E_PROGRAM=$(realpath "$1")
admin=$(realpath "$2")
source "$(dirname "$0")/lib.sh"
here=$E2E_HERE
# Debian's Python, which python3-aiosmtpd extends (a python3 earlier on the
# PATH may lack it).
python=/usr/bin/python3
if [ ! -x /usr/bin/msmtp ] || ! "$python" -c 'import aiosmtpd' 2>/dev/null; then
  echo "msmtp and python3-aiosmtpd are needed (scripts/install-deps installs them)" >&2
  exit 1
fi

sink_pid=""
stop_sink() {
  if [ -n "$sink_pid" ]; then
    kill -CONT "$sink_pid" 2>/dev/null || true
    kill -TERM "$sink_pid" 2>/dev/null || true
    wait "$sink_pid" 2>/dev/null || true
    sink_pid=""
  fi
}
e2e_root
trap 'stop_sink; e2e_cleanup' EXIT
webdir_layout "$E2E_ROOT" "$E2E_PROGRAM"
cgi=$E2E_ROOT/$WEBDIR_CGI_DIR
work=$E2E_ROOT/work
inbox=$E2E_ROOT/inbox
mkdir -p "$work" "$inbox" "$E2E_ROOT/bin"

# The sendmail program the sites name: msmtp with this test's own
# configuration. The program starts it with a fixed environment (no HOME,
# nothing of the request), so msmtp would read only the machine's
# /etc/msmtprc and the home folder's ~/.msmtprc; a wrapper that gives -C
# is the one way to a configuration of the test's own.
msmtprc=$E2E_ROOT/msmtprc
sendmail=$E2E_ROOT/bin/sendmail
printf '#!/bin/sh\nexec /usr/bin/msmtp -C %s "$@"\n' "$msmtprc" >"$sendmail"
chmod 755 "$sendmail"

# start_sink: the SMTP server on a port the system picks, and msmtp's
# configuration pointed at it (no network timeout of msmtp's own: the
# program's deadline is what ends a run that waits).
start_sink() {
  rm -f "$work/smtp.port"
  "$python" "$here/smtp_sink.py" "$inbox" "$work/smtp.port" 2>>"$E2E_ROOT/logs/smtp-sink.log" &
  sink_pid=$!
  for _ in $(seq 100); do
    [ -s "$work/smtp.port" ] && break
    kill -0 "$sink_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -s "$work/smtp.port" ]; then
    echo "the SMTP server did not start" >&2
    cat "$E2E_ROOT/logs/smtp-sink.log" >&2
    exit 1
  fi
  cat >"$msmtprc" <<RC
defaults
logfile $E2E_ROOT/logs/msmtp.log
account default
host 127.0.0.1
port $(<"$work/smtp.port")
from webmaster@example.org
auth off
tls off
RC
  chmod 600 "$msmtprc" # msmtp reads no configuration others may read
  echo "SMTP server on 127.0.0.1:$(<"$work/smtp.port") (pid $sink_pid)"
}

# make_site NAME OPTIONS: the member directory as NAME.cgi with its own
# record file (made by a first request), its settings ending in an
# [Options] section of OPTIONS (in place of the example's own, so the pages
# are classic); $work/NAME.plain is the same settings without the section.
make_site() {
  local name=$1 options=$2
  install -m 755 "$E2E_PROGRAM" "$cgi/$name.cgi"
  sed -e "s|^This program=.*|This program=/cgi-bin/$name.cgi|" \
    -e "s|^Record file=.*|Record file=$E2E_ROOT/data/$name.dat|" -e '/^\[Options\]/,$d' \
    "$(webdir_repo_root)/examples/members/members.ini" >"$work/$name.plain"
  { cat "$work/$name.plain" && printf '[Options]\n%s\n' "$options"; } >"$cgi/$name.ini"
  (cd "$cgi" && env -i REQUEST_METHOD=GET QUERY_STRING= "./$name.cgi" >/dev/null)
}

# form NAME VALUE ...: the pairs as a form body.
form() {
  "$python" -c 'import sys, urllib.parse as p; a = sys.argv[1:]
print(p.urlencode(list(zip(a[::2], a[1::2]))), end="")' "$@"
}
# post SITE BODY: a POST through lighttpd; the page lands in $page.
post() {
  printf '%s' "$2" >"$work/body"
  http POST "/cgi-bin/$1.cgi" "$work/body" "$page"
}
mails() { find "$inbox" -name '*.eml' | wc -l; }
# expect_mails COUNT LABEL: the inbox holds COUNT messages in all.
expect_mails() { expect_eq "$(mails)" "$1" "$2: messages received"; }

# check_mail N LABEL ARGS...: message N of the inbox, read with the email
# package, as mail_check.py's ARGS describe it.
check_mail() {
  local file result
  file=$(printf '%s/%04d.eml' "$inbox" "$1")
  if [ ! -e "$file" ]; then
    fail "$2: no message $file"
    return
  fi
  result=$("$python" "$here/mail_check.py" "$2" "$file" "${@:3}")
  if [[ $result =~ ^([0-9]+)\ ([0-9]+)$ ]]; then
    E2E_PASSED=$((E2E_PASSED + BASH_REMATCH[1]))
    E2E_FAILED=$((E2E_FAILED + BASH_REMATCH[2]))
  else
    fail "$2: mail_check.py gave '$result'"
  fi
}

owner=owner@example.org
webmaster=webmaster@example.org
headers=From,To,Subject,Date,Message-ID,MIME-Version,Content-Type,Content-Transfer-Encoding
owner_mail=(--to "$owner" --from "$webmaster" --rcpt "$owner" --headers "$headers")
added=$'<Center><H2><font face="Technical" color="#0000ff">Your entry has been added!</font></H2></center><p><HR><P>'

make_site notify "notify = $owner
sendmail = $sendmail"
make_site moderated "moderation = on
notify = $owner
sendmail = $sendmail"
make_site contact "email-display = contact
sendmail = $sendmail"

start_sink
e2e_start lighttpd || exit 1
page=$E2E_ROOT/page

# --- notify: one mail per write, none for a read ----------------------------
name='Jürgen Ωμέγα'
http GET "/cgi-bin/notify.cgi?act=display" "" "$page"
expect_mails 0 "a read"
post notify "$(form Name "$name" E-mail juergen@example.org Homepage '' City Ogdenville \
  Comment $'Grüße aus Köln\r\nzweite Zeile' 'Time Stamp' '' act add)"
expect_contains "$page" "$added" "add"
expect_mails 1 "add"
check_mail 1 "add" "${owner_mail[@]}" --subject-has "Riverside Club: entry added: $name" \
  --body-has "An entry was added in Riverside Club" --body-has "Name: $name" \
  --body-has "E-mail: juergen@example.org" --body-has "City: Ogdenville" \
  --body-has $'Comment: Grüße aus Köln\n    zweite Zeile'

post notify "$(form Name "$name" E-mail juergen@example.org Homepage '' City Shelbyville \
  Comment 'Umgezogen' 'Time Stamp' '' act newinfo)"
expect_contains "$page" "\"$name\" changed!" "change"
expect_mails 2 "change"
check_mail 2 "change" "${owner_mail[@]}" --subject-has "Riverside Club: entry changed: $name" \
  --body-has "An entry was changed in Riverside Club" --body-has "City: Shelbyville" \
  --body-has "Comment: Umgezogen"

http GET "/cgi-bin/notify.cgi?$(form keyword Jürgen 'search field' all 'sort option' Name act search)" "" "$page"
expect_contains "$page" "Umgezogen" "search"
expect_mails 2 "a search"

post notify "$(form name "$name" act delete)"
expect_contains "$page" "The following entry was deleted!" "delete"
expect_mails 3 "delete"
check_mail 3 "delete" "${owner_mail[@]}" --subject-has "Riverside Club: entry deleted: $name" \
  --body-has "An entry was deleted in Riverside Club" --body-has "Name: $name"

# --- a name holding CR LF and a Bcc line ------------------------------------
post notify "Name=Eve%0D%0ABcc%3A+x%40example.org&E-mail=eve%40example.org&Homepage=&City=Elsewhere&Comment=&Time+Stamp=&act=add"
expect_mails 4 "CR LF name"
check_mail 4 "CR LF name" "${owner_mail[@]}" \
  --subject-has "Riverside Club: entry added: Eve Bcc: x@example.org" \
  --body-has $'Name: Eve\n    Bcc: x@example.org'

# --- moderation: the pending add, and the commands its mail names -----------
pending_name='Zoë Ångström'
post moderated "$(form Name "$pending_name" E-mail zoe@example.org Homepage '' City Springfield \
  Comment '' 'Time Stamp' '' act add)"
expect_contains "$page" "will appear once the directory's owner has approved it" "pending add"
expect_mails 5 "pending add"
approve="webdir-admin approve $cgi/moderated.ini --line 1"
reject="webdir-admin reject $cgi/moderated.ini --line 1"
check_mail 5 "pending add" "${owner_mail[@]}" \
  --subject-has "Riverside Club: entry waiting for approval: $pending_name" \
  --body-has "A new entry waits for your approval in Riverside Club" \
  --body-has "Name: $pending_name" --body-has "To approve it:"$'\n'"  $approve" \
  --body-has "To reject it:"$'\n'"  $reject"
http GET "/cgi-bin/moderated.cgi?act=display" "" "$page"
expect_lacks "$page" "$pending_name" "pending entry before approval"
# The mail's approve command, run as written (webdir-admin from the build).
if "$admin" approve "$cgi/moderated.ini" --line 1 >"$work/approve.out" 2>&1; then pass; else
  fail "the mail's approve command failed: $(<"$work/approve.out")"
fi
http GET "/cgi-bin/moderated.cgi?act=display" "" "$page"
expect_contains "$page" "$pending_name" "pending entry after approval"

# --- email-display = contact: a message to the entry's stored address -------
post contact "$(form Name 'Ann Lee' E-mail ann.lee@example.org Homepage '' City Springfield \
  Comment '' 'Time Stamp' '' act add)"
expect_contains "$page" "$added" "contact site add"
expect_mails 5 "contact site add (no notify)"
http GET "/cgi-bin/contact.cgi?keyword=Ann+Lee&act=contact" "" "$page"
expect_contains "$page" 'name="message"' "contact form"
post contact "$(form name 'Ann Lee' reply vic@example.net message $'Hallo Ann,\nviele Grüße aus Köln!' act contact)"
expect_contains "$page" "<h2>Your message to Ann Lee has been sent.</h2>" "contact message"
expect_lacks "$page" "ann.lee@example.org" "contact message page"
expect_mails 6 "contact message"
check_mail 6 "contact message" --to ann.lee@example.org --from "$webmaster" \
  --reply-to vic@example.net --rcpt ann.lee@example.org \
  --headers From,To,Reply-To,Subject,Date,Message-ID,MIME-Version,Content-Type,Content-Transfer-Encoding \
  --subject-has "Riverside Club: a message for Ann Lee" --body-has "vic@example.net" \
  --body-has $'Hallo Ann,\nviele Grüße aus Köln!'

# No message ever went to an address the CR LF name tried to add.
if grep -l 'x@example.org' "$inbox"/*.json >/dev/null 2>&1; then
  fail "a message went to x@example.org"
else pass; fi

# --- a failing mail server --------------------------------------------------
# failing_add LABEL NAME: an add on the notify site, then the same add on
# the same site without its [Options] section (the record file as before);
# the two pages and record files must match. Sets $took to the
# milliseconds the first add took through lighttpd.
failing_add() {
  local label=$1 body records=$E2E_ROOT/data/notify.dat minute start
  body=$(form Name "$2" E-mail muster@example.org Homepage '' City Elsewhere Comment '' 'Time Stamp' '' act add)
  cp "$cgi/notify.ini" "$work/notify.options"
  cp "$records" "$work/before.dat"
  for _ in 1 2; do
    minute=$(date +%Y%m%d%H%M)
    cp "$work/before.dat" "$records"
    start=${EPOCHREALTIME/./}
    post notify "$body"
    took=$(((${EPOCHREALTIME/./} - start) / 1000))
    cp "$page" "$work/with-options.html"
    cp "$records" "$work/with-options.dat"
    cp "$work/before.dat" "$records"
    cp "$work/notify.plain" "$cgi/notify.ini"
    post notify "$body"
    cp "$work/notify.options" "$cgi/notify.ini"
    # A time stamp may differ when the minute turned between the two adds.
    [ "$minute" = "$(date +%Y%m%d%H%M)" ] && break
  done
  expect_contains "$work/with-options.html" "$added" "$label: add"
  expect_same_file "$work/with-options.html" "$page" "$label: page with notify vs without options"
  expect_same_file "$work/with-options.dat" "$records" "$label: record file with notify vs without options"
}
deadline=5000 # ms: the program's mail deadline
log=$E2E_ROOT/logs/lighttpd-cgi-error.log

# Gone: nothing listens on the port any more; msmtp fails at once, with
# its status for a failure that may pass (EX_TEMPFAIL).
stop_sink
failing_add "server gone" "Max Müller"
expect_log_line "$log" "notify.cgi: a mail to $owner could not be sent through $sendmail: it exited with status 75" "server gone"
if ((took < deadline)); then pass; else fail "server gone: the add took $took ms"; fi

# Stopped: the port takes the connection, nothing answers; the program
# ends msmtp at its deadline.
start_sink
kill -STOP "$sink_pid"
failing_add "server stopped" "Erika Muster"
expect_log_line "$log" "notify.cgi: a mail to $owner could not be sent through $sendmail: it did not end within 5000 ms and was stopped" "server stopped"
if ((took >= deadline - 500 && took < deadline + 3000)); then pass; else
  fail "server stopped: the add took $took ms, not about the $deadline ms deadline"
fi
stop_sink
expect_mails 6 "failing server"

e2e_stop
echo "mail: $(mails) messages received through msmtp and the SMTP server; $E2E_PASSED checks passed, $E2E_FAILED failed"
e2e_summary
