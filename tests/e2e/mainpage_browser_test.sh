#!/usr/bin/env bash
# The main pages that webdir-admin mainpage writes for both sample settings
# files, served by lighttpd in place of the samples' own pages, walked by a
# visitor in headless Chromium (mainpage_walk.mjs): an add through each
# page's add form and a search through its search form. Installs
# playwright-core (no browser download) when node_modules is missing.
#
#   mainpage_browser_test.sh PROGRAM ADMIN SCREENSHOT_DIR
set -uo pipefail
E2E_PROGRAM=$(realpath "$1")
admin=$(realpath "$2")
shots=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
# The classic pages, whose bytes and texts these checks know (the member
# example's own settings ask for the modern theme).
export WEBDIR_SAMPLES_CLASSIC=1

e2e_need_browser || exit 1

e2e_root
trap e2e_cleanup EXIT
# The samples' settings with their record files in the test's folder; their
# program addresses (/cgi-bin/members.cgi, /cgi-bin/staff.cgi) are where
# this layout serves the programs.
webdir_layout "$E2E_ROOT" "$E2E_PROGRAM"
for name in members staff; do
  settings=$E2E_ROOT/$WEBDIR_CGI_DIR/$name.ini
  expect_eq "$(sed -n 's/^This program=//p' "$settings")" "/cgi-bin/$name.cgi" "$name: program address"
  expect_eq "$(sed -n 's/^Record file=//p' "$settings")" "$E2E_ROOT/data/$name.dat" "$name: record file"
  if "$admin" mainpage "$settings" >"$E2E_ROOT/htdocs/$name/index.html"; then pass; else
    fail "webdir-admin mainpage $settings"
  fi
done
cp "$E2E_ROOT/htdocs/members/index.html" "$E2E_ROOT/members-made.html"
cp "$E2E_ROOT/htdocs/staff/index.html" "$E2E_ROOT/staff-made.html"
e2e_start lighttpd || exit 1

# The server hands out the made pages as they are.
for name in members staff; do
  http GET "/$name/" "" "$E2E_ROOT/page"
  expect_eq "$E2E_STATUS" 200 "$name: main page status"
  expect_same_file "$E2E_ROOT/page" "$E2E_ROOT/$name-made.html" "$name: main page as served"
done

if (cd "$here" && node mainpage_walk.mjs "http://127.0.0.1:$E2E_PORT" "$shots"); then pass; else fail "browser walk"; fi

# The entries the visitor added lie in the record files.
if grep -q 'Mary Somerville' "$E2E_ROOT/data/members.dat"; then pass; else fail "members.dat lacks the added entry"; fi
if grep -q 'Rosalind Franklin' "$E2E_ROOT/data/staff.dat"; then pass; else fail "staff.dat lacks the added entry"; fi
e2e_stop
e2e_summary
