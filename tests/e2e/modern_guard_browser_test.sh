#!/usr/bin/env bash
# The modern theme with the open web's options, in headless Chromium
# (modern_guard_walk.mjs) under lighttpd: the member directory with
# spam-guard (spam-min-seconds = 1), a rate limit and email-display =
# contact, its main page made by webdir-admin mainpage beside the sample's
# static one; the staff directory with moderation. The member directory is
# seeded with entries beyond ASCII through act=new and its token.
#
#   modern_guard_browser_test.sh PROGRAM ADMIN SCREENSHOT_DIR
set -uo pipefail
E2E_PROGRAM=$(realpath "$1")
admin=$(realpath "$2")
shots=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"

e2e_need_browser || exit 1
e2e_root
trap e2e_cleanup EXIT
webdir_layout "$E2E_ROOT" "$E2E_PROGRAM"
options() {
  e2e_options "$1" "theme = modern
$2"
}
# The contact form's mail goes to a program that keeps it, one file a mail.
mails=$E2E_ROOT/mails
mkdir -p "$mails"
chmod 777 "$mails"
printf '#!/bin/sh\ncat >"%s/mail-$$"\n' "$mails" >"$E2E_ROOT/keep-mail"
chmod 755 "$E2E_ROOT/keep-mail"
options members "spam-guard = on
spam-min-seconds = 1
rate-limit = 20/hour
email-display = contact
sendmail = $E2E_ROOT/keep-mail
"
options staff 'moderation = on
'
if "$admin" mainpage "$E2E_ROOT/$WEBDIR_CGI_DIR/members.ini" >"$E2E_ROOT/htdocs/members/made.html"; then
  pass
else
  fail "webdir-admin mainpage"
fi
expect_contains "$E2E_ROOT/htdocs/members/made.html" "act=new" "the made main page links to act=new"
e2e_start lighttpd || exit 1

if (cd "$here" && node modern_guard_walk.mjs "http://127.0.0.1:$E2E_PORT" "$shots"); then pass; else
  fail "modern guard browser walk"
fi
# What the walk stored: its entries, none of the refused posts, and the
# staff entry waiting for approval only.
for name in 'Émilie du Châtelet' 'Grace 中文'; do
  if grep -q "$name" "$E2E_ROOT/data/members.dat"; then pass; else fail "members.dat lacks $name"; fi
done
# The one message sent went to the stored address, the visitor's to reply to.
if grep -qs '^To: ada@example.org' "$mails"/mail-* && grep -qs '^Reply-To: visitor@example.net' "$mails"/mail-*; then
  pass
else
  fail "the contact message did not reach the stored address"
fi
if grep -q 'Ζωή' "$E2E_ROOT/data/staff.dat"; then fail "a pending entry is in staff.dat"; else pass; fi
if grep -q 'Ζωή' "$E2E_ROOT/data/.staff.dat.pending"; then pass; else fail "no pending entry"; fi
e2e_stop
e2e_summary
