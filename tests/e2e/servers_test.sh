#!/usr/bin/env bash
# The program installed under a real web server (lighttpd or Apache httpd
# with mod_cgi, or nginx with fcgiwrap), driven with curl: every action by
# GET and by POST, each page byte-identical to the same request run
# directly, POSTs of 1 MB, of the program's 4 MiB limit and over it, the
# settings file found beside the program as the server starts it, settings
# files, their backups and record files never served, and the diagnostic
# line of each failure page in the server's error log.
#
#   servers_test.sh lighttpd|apache|nginx PROGRAM
set -uo pipefail
server=$1
E2E_PROGRAM=$(realpath "$2")
source "$(dirname "$0")/lib.sh"
# The classic pages, whose bytes and texts these checks know (the member
# example's own settings ask for the modern theme).
export WEBDIR_SAMPLES_CLASSIC=1

e2e_root
trap e2e_cleanup EXIT
webdir_layout "$E2E_ROOT" "$E2E_PROGRAM"
cgi=$E2E_ROOT/$WEBDIR_CGI_DIR

# The settings file of <folder>/cgi.d/members.cgi is <folder>/cgi.d/members.ini.
# Cut at the first '.' of the whole path it would be <folder>/cgi.ini: put a
# decoy there. A third copy of the program has no settings file at all.
sed 's|^Site name=.*|Site name=Decoy|' "$cgi/members.ini" >"$E2E_ROOT/cgi.ini"
install -m 755 "$E2E_PROGRAM" "$cgi/orphan.cgi"
# Two installations that fail on every request: narrow.ini makes the e-mail
# field too narrow for the field name the search form sends in its place;
# broken.ini names a record file in a folder that does not exist.
for name in narrow broken; do install -m 755 "$E2E_PROGRAM" "$cgi/$name.cgi"; done
sed 's|^Widths=.*|Widths=40,5,60,20,400,20,10|' "$cgi/members.ini" >"$cgi/narrow.ini"
sed "s|^Record file=.*|Record file=$E2E_ROOT/missing/broken.dat|" "$cgi/members.ini" >"$cgi/broken.ini"
# Copies of members.ini under the names editors and site owners leave
# behind: each holds every password of the directory.
backups=(members.ini~ .members.ini.swp members.ini.bak members.ini.orig members.ini.previous)
for name in "${backups[@]}"; do cp "$cgi/members.ini" "$cgi/$name"; done

e2e_start "$server" || exit 1
page=$E2E_ROOT/page
members=$E2E_ROOT/data/members.dat
staff=$E2E_ROOT/data/staff.dat
W=$((40 + 60 + 60 + 20 + 400 + 20 + 10)) # members.ini's widths
line=$((W + 2))

title() { printf '<HTML>\n<HEAD><TITLE> %s' "$1"; }
frame_end=$'</TITLE></HEAD>\n<BODY BGCOLOR="#ffffff">\n'

# --- static main pages and the settings file beside each program ----------
http GET /members/ "" "$page"
expect_eq "$E2E_STATUS" 200 "members main page status"
expect_same_file "$page" "$(webdir_repo_root)/examples/members/index.html" "members main page"
http GET /staff/ "" "$page"
expect_same_file "$page" "$(webdir_repo_root)/examples/guarded/index.html" "staff main page"

same_as_direct members GET "act=display" "members program reads members.ini"
expect_contains "$page" "$(title "Riverside Club")" "members title"
expect_contains "$page" "$frame_end" "members frame"
expect_lacks "$page" "Decoy" "members settings"
same_as_direct staff GET "act=display" "staff program reads staff.ini"
expect_contains "$page" "$(title "Hillside Lab Staff")" "staff title"

orphan_page=$'<HTML>\n<BODY BGCOLOR="#ffffff">\n<H1><font color="#ff0000">Sorry, the quillory initiation file is not present!  Contact web master please!</H1><br>\nThe cause for failure to open the ini file is: 2</font></BODY></HTML>\n'
http GET "/cgi-bin/orphan.cgi?act=display" "" "$page"
printf '%s' "$orphan_page" >"$E2E_ROOT/expected"
expect_same_file "$page" "$E2E_ROOT/expected" "program without its settings file"

# --- settings files and record files are never served ---------------------
# Each settings file lies beside its program under /cgi-bin/; the record
# files lie outside the document root. Also with the name spelled in other
# ways a server maps to the same file, and with a path after the file name.
for path in /cgi-bin/members.ini /cgi-bin/staff.ini /cgi-bin/broken.ini \
  '/cgi-bin/members.ini?act=display' /cgi-bin/members%2eini /cgi-bin/members.ini/ \
  /cgi-bin/staff.ini/x /cgi-bin/./members.ini /cgi-bin//staff.ini /cgi.ini \
  /data/members.dat /data/staff.dat /cgi-bin/../data/members.dat; do
  get_as_is "$path"
  case $E2E_STATUS in
    403 | 404) pass ;;
    *) fail "GET $path: status $E2E_STATUS, not 403 or 404" ;;
  esac
done

# Nothing of the CGI folder but a program is sent: a backup of a settings
# file, whatever its name, is refused outright (neither sent nor run as a
# script), also behind a URL that ends in a program's name.
for name in "${backups[@]}" members.ini~/x.cgi; do
  path=/cgi-bin/$name
  http GET "$path" "" "$page"
  expect_eq "$E2E_STATUS" 403 "GET $path: status"
  expect_lacks "$page" "Record file=" "GET $path: settings not sent"
done

# --- failure pages, each with its diagnostic line in the error log --------
# The lines are looked for once the server has stopped (see the end).
no_settings=$'<H1><font color="#ff0000">Sorry, the quillory initiation file is not present!'
narrow=$'<H1><font color="#ff0000">The settings file makes a field too narrow for the directory\'s own forms: Field 2 (E-mail) is 5 bytes wide, but the field name "E-mail" in the search form\'s field list is sent in its place and would be cut; it needs a width of at least 7.</font></H1>'
cannot_open='<H1><font color="#ff0000">Database file cannot be opened</font></H1>'
failures=(
  "orphan|$no_settings|orphan.cgi: cannot read the settings file $cgi/orphan.ini: No such file or directory"
  "narrow|$narrow|narrow.cgi: the settings file $cgi/narrow.ini is refused: Field 2 (E-mail) is 5 bytes wide, but the field name \"E-mail\" in the search form's field list is sent in its place and would be cut; it needs a width of at least 7."
  "broken|$cannot_open|broken.cgi: the record file cannot be opened or created: opening $E2E_ROOT/missing/broken.dat: No such file or directory"
)
for failure in "${failures[@]}"; do
  IFS='|' read -r name shown _ <<<"$failure"
  http GET "/cgi-bin/$name.cgi?act=display" "" "$page"
  expect_eq "$E2E_STATUS" 500 "$name.cgi: a failure's HTTP status"
  expect_contains "$page" "$shown" "$name.cgi: failure page"
  direct "$name" GET "act=display" "" "$E2E_ROOT/work-$name"
  expect_same_file "$page" "$E2E_ROOT/work-$name" "$name.cgi: page through $server vs direct run"
done
if [ -e "$E2E_ROOT/missing" ]; then fail "broken.cgi made the missing record folder"; else pass; fi

# --- every action by POST and by GET, each compared with a direct run ------
added=$'<Center><H2><font face="Technical" color="#0000ff">Your entry has been added!</font></H2></center><p><HR><P>'
size_before=$(stat -c %s "$members")
same_as_direct members POST \
  'Name=Ada+Byron&E-mail=ada%40example.org&Homepage=http%3A%2F%2Fada.example.org&City=Ogdenville&Comment=Line+one%0D%0ALine+two&Time+Stamp=&act=add' \
  "add by POST"
expect_contains "$page" "$added" "add by POST"
expect_contains "$page" '<INPUT TYPE="text" NAME="Name" SIZE=30 value="Ada Byron">' "add by POST: name"
expect_contains "$page" '<INPUT TYPE="text" NAME="Homepage" SIZE=30 value="ada.example.org">' "add by POST: homepage without http://"
expect_contains "$page" '<option selected value="Ogdenville">Ogdenville</option>' "add by POST: city"
expect_contains "$page" $'<textarea rows="4" NAME="Comment" cols="50">Line one\nLine two</textarea>' "add by POST: line break"
expect_eq "$(stat -c %s "$members")" $((size_before + line)) "add by POST: one line appended"

same_as_direct members GET \
  'Name=Ada+King&E-mail=king%40example.org&Homepage=&City=Springfield&Comment=Counts&Time+Stamp=&act=add' \
  "add by GET"
expect_contains "$page" "$added" "add by GET"
expect_contains "$page" '<option selected value="Springfield">Springfield</option>' "add by GET: city"
expect_eq "$(stat -c %s "$members")" $((size_before + 2 * line)) "add by GET: one line appended"

found_two=$'</table>\n<H4 align="left"><font color="#0000ff">2 Entries were Found!</font></H4>'
same_as_direct members GET 'keyword=Ada&search+field=all&sort+option=Name&act=search' "search by GET"
expect_contains "$page" '<H3 align="center"><font color="#0000ff">Entries Found!</font></H3><table border="3" width="100%" cellspacing="%1">' "search by GET: table"
expect_contains "$page" $'<tr>\n<td rowspan="2"><p align="center"><a href="/cgi-bin/members.cgi?keyword=Ada+Byron&act=profile">Ada Byron</a>\n<td colspan="1"><a href="mailto:ada@example.org">ada@example.org</a></td>\n<td colspan="1"><a href="http://ada.example.org">http://ada.example.org</a></td>\n<td colspan="1"><b>City:</b>Ogdenville</td>\n</tr>\n<td colspan="2"><b>Comment:</b>Line one\nLine two</td>\n<td colspan="1">Last Modified on: ' "search by GET: row"
expect_contains "$page" "$found_two" "search by GET: count"

one_found=$'<H2><font color="#0000ff">The following entry contains the info you\'re looking for:</font></H2><P><HR><P><br>\n<FORM ACTION="/cgi-bin/members.cgi" METHOD="POST">'
same_as_direct members POST 'keyword=ogdenville&search+field=City&sort+option=Name&act=search' "search by POST"
expect_contains "$page" "$one_found" "search by POST"
expect_contains "$page" 'value="Ada Byron">' "search by POST: the entry"

list_heading='<H1 align="center"><font color="#0000ff">All members of the Riverside Club</font></H1>'
same_as_direct members GET 'act=display' "display by GET"
expect_contains "$page" "$list_heading" "display by GET"
expect_contains "$page" "$found_two" "display by GET: count"
same_as_direct members POST 'act=display' "display by POST"
expect_contains "$page" "$list_heading" "display by POST"

here=$'<H2><font color="#0000ff">Here is the entry you\'re looking for:</font></H2><P><HR><P><br>\n'
same_as_direct members GET 'keyword=Ada+King&act=profile' "profile by GET (the result table's link)"
expect_contains "$page" "$here" "profile by GET"
expect_contains "$page" 'value="king@example.org">' "profile by GET: the entry"
same_as_direct members POST 'name=ada++byron&act=profile' "profile by POST"
expect_contains "$page" "$here" "profile by POST"
expect_contains "$page" 'value="ada@example.org">' "profile by POST: the entry"

size_before=$(stat -c %s "$members")
same_as_direct members POST \
  'Name=Ada+Byron&E-mail=ada%40example.org&Homepage=ada.example.org&City=Shelbyville&Comment=Moved&Time+Stamp=&act=newinfo' \
  "change by POST"
expect_contains "$page" '<Center><H2><font face="Technical" color="#0000ff">"Ada Byron" changed!</font></H2></center><p><HR><P>' "change by POST"
expect_contains "$page" '<option selected value="Shelbyville">Shelbyville</option>' "change by POST: new city"
expect_eq "$(stat -c %s "$members")" "$size_before" "change by POST: file length kept"
expect_eq "$(dd if="$members" bs=1 skip=$line count=10 status=none)" $'Ada Byron\x01' "change by POST: line 1 rewritten in place"
same_as_direct members GET \
  'Name=Ada+King&E-mail=king%40example.org&Homepage=&City=Ogdenville&Comment=Counts&Time+Stamp=&act=newinfo' \
  "change by GET"
expect_contains "$page" '"Ada King" changed!' "change by GET"

deleted=$'<Center><H3><font color="#ff0000">The following entry was deleted!  The copy displayed below could be used to reverse deletion.</font></H3></center><p><HR><P>\n'
same_as_direct members POST 'name=Ada+Byron&act=delete' "delete by POST"
expect_contains "$page" "$deleted" "delete by POST"
expect_contains "$page" '<INPUT TYPE="hidden" NAME="act" VALUE="add">' "delete by POST: undo form"
expect_eq "$(dd if="$members" bs=1 skip=$line count=1 status=none | od -An -tx1 | tr -d ' ')" 01 "delete by POST: line marked"
same_as_direct members GET 'name=Ada+King&act=delete' "delete by GET"
expect_contains "$page" "$deleted" "delete by GET"
same_as_direct members GET 'act=display' "display after both deletes"
expect_contains "$page" '<H1>The entry was not found</H1>' "display after both deletes"

# --- the guarded installation: passwords through the server ----------------
required=$'<H1><font color="#0000ff"> Password Required!</H1>\n<H2>Sorry, but a Password is required for the requested operation.</font></H2>'
same_as_direct staff POST 'keyword=&search+field=all&sort+option=Name&password=wrong&act=search' "guarded search, wrong password"
expect_contains "$page" "$required" "guarded search, wrong password"
same_as_direct staff POST \
  'Name=Grace+Hopper&E-mail=grace%40example.org&Phone=100&Group=Optics&Notes=Night+shift&Time+Stamp=&password=JoinUs&act=add' \
  "guarded add"
expect_contains "$page" "$added" "guarded add"
same_as_direct staff GET 'keyword=hopper&search+field=Name&sort+option=Name&password=lookup&act=search' "guarded search"
expect_contains "$page" 'value="Grace Hopper">' "guarded search"
same_as_direct staff POST 'name=Grace+Hopper&password=fixit&act=delete' "guarded delete, change password is not the entry's"
expect_contains "$page" "$required" "guarded delete, wrong password"
same_as_direct staff POST 'name=Grace+Hopper&password=joinus&act=delete' "guarded delete, the entry's own password"
expect_contains "$page" "The following entry was deleted!" "guarded delete"

# --- a 21st item ends the page early, also through the server --------------
E2E_EXPECT_STATUS=400 same_as_direct members GET 'a=1&b=2&c=3&d=4&e=5&f=6&g=7&h=8&i=9&j=10&k=11&l=12&m=13&n=14&o=15&p=16&q=17&r=18&s=19&t=20&u=21' "21 items"
expect_contains "$page" '<H1 align="center"><font color="#0000ff">Too many items(data fields) in an entry!  Maximum allowed is: 20</font></H1>' "21 items"
expect_lacks "$page" "</body></html>" "21 items: no closing tags"

# --- a POST of 1 MB ---------------------------------------------------------
# The action is the last item, after the 1 MB value: the entry is added only
# when the server hands the program the whole body.
big=$(head -c 1048576 /dev/zero | tr '\0' x)
size_before=$(stat -c %s "$members")
same_as_direct members POST \
  "Name=Big+Post&E-mail=big%40example.org&Homepage=&City=Elsewhere&Comment=$big&Time+Stamp=&act=add" \
  "1 MB POST"
expect_contains "$page" "<H4 align=\"center\"><font color=\"#ff0000\">This item (${big:0:399}) was truncated because it's longer than allowed number (399) of characters!</font></H4>" "1 MB POST: warning"
expect_contains "$page" "$added" "1 MB POST: added"
expect_eq "$(stat -c %s "$members")" $((size_before + line)) "1 MB POST: one line appended"

# --- a POST of the program's limit, and one over it ------------------------
# 4 MiB, the limit of members.ini's request, the action the last item: the
# entry is added only when the whole body reaches the program.
fields="Name=Four+MiB&E-mail=four%40example.org&Homepage=&City=Elsewhere&Comment="
tail_items="&Time+Stamp=&act=add"
filler=$(head -c $((4194304 - ${#fields} - ${#tail_items})) /dev/zero | tr '\0' x)
size_before=$(stat -c %s "$members")
same_as_direct members POST "$fields$filler$tail_items" "4 MiB POST"
expect_contains "$page" "$added" "4 MiB POST: added"
expect_eq "$(stat -c %s "$members")" $((size_before + line)) "4 MiB POST: one line appended"

# 1 MiB more. lighttpd and Apache hand it on and the program refuses it
# with its own page. fcgiwrap writes the whole body to a program before it
# reads the page, and answers 502 when the program stops reading at its
# limit more than a pipe's worth before the end, so the snippet has nginx
# refuse the body itself.
size_before=$(stat -c %s "$members")
request="$fields$filler$big$tail_items"
if [ "$server" = nginx ]; then
  printf '%s' "$request" >"$E2E_ROOT/body"
  http POST /cgi-bin/members.cgi "$E2E_ROOT/body" "$page"
  expect_eq "$E2E_STATUS" 413 "5 MiB POST: nginx's status"
  over_limit_line="client intended to send too large body: 5242880 bytes"
else
  E2E_EXPECT_STATUS=413 same_as_direct members POST "$request" "5 MiB POST"
  expect_contains "$page" $'<BODY BGCOLOR="#ffffff">\nThe request is too large.' "5 MiB POST: the program's page"
  over_limit_line="members.cgi: a request of more than 4194304 bytes was refused"
fi
expect_eq "$(stat -c %s "$members")" "$size_before" "5 MiB POST: nothing added"

e2e_stop # flushes the access log
echo "$server access log: $(wc -l <"$E2E_ROOT/logs/$server-access.log") requests"

# Each failure page above wrote one diagnostic line, which the server put
# into its error log.
for failure in "${failures[@]}"; do
  IFS='|' read -r name _ logged <<<"$failure"
  expect_log_line "$E2E_ERROR_LOG" "$logged" "$name.cgi: diagnostic line in $(basename "$E2E_ERROR_LOG")"
done
# The refusal of the request over the limit: the program's line, or under
# nginx nginx's own.
if [ "$server" = nginx ]; then
  expect_contains "$E2E_ERROR_LOG" "$over_limit_line" "5 MiB POST: nginx's line in its error log"
else
  expect_log_line "$E2E_ERROR_LOG" "$over_limit_line" "5 MiB POST: diagnostic line in $(basename "$E2E_ERROR_LOG")"
fi
e2e_summary
