#!/usr/bin/env bash
# The modern theme in headless Chromium (modern_walk.mjs): both sample
# installations under lighttpd with theme = modern (the member directory
# 3 results a page, vCard links on), the member directory seeded with
# entries beyond ASCII, the staff directory without its record file. Every
# kind of page is checked with axe-core at two widths and photographed.
#
#   modern_browser_test.sh PROGRAM SCREENSHOT_DIR
set -uo pipefail
E2E_PROGRAM=$(realpath "$1")
shots=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"

e2e_need_browser || exit 1
e2e_root
trap e2e_cleanup EXIT
webdir_layout "$E2E_ROOT" "$E2E_PROGRAM"
# theme = modern for both, in the [Options] section the file has or a new one.
modern() {
  e2e_options "$1" "theme = modern
vcard = on
$2"
}
modern members 'page-size = 3
'
modern staff ''
rm -f "$E2E_ROOT/data/staff.dat"
e2e_start lighttpd || exit 1

seed() {
  printf '%s' "$1" >"$E2E_ROOT/seed"
  http POST /cgi-bin/members.cgi "$E2E_ROOT/seed" "$E2E_ROOT/page"
  expect_contains "$E2E_ROOT/page" "Your entry was added" "seed"
}
seed 'Name=Hans+M%C3%BCller&E-mail=hans%40example.de&Homepage=example.de%2Fhans%2Fa-rather-long-path-that-must-wrap-on-a-phone&City=Springfield&Comment=Gr%C3%BCezi&Time+Stamp=&act=add'
seed 'Name=%CE%95%CE%BB%CE%AD%CE%BD%CE%B7&E-mail=eleni%40example.gr&Homepage=&City=Shelbyville&Comment=%CE%BA%CE%B1%CE%BB%CE%B7%CE%BC%CE%AD%CF%81%CE%B1%0D%0A%CE%B4%CE%B5%CF%8D%CF%84%CE%B5%CF%81%CE%B7&Time+Stamp=&act=add'
seed 'Name=%E4%B8%AD%E6%96%87+Wang&E-mail=wang%40example.cn&Homepage=https%3A%2F%2Fwang.example.cn&City=Ogdenville&Comment=%E4%B8%AD%E6%96%87&Time+Stamp=&act=add'
seed 'Name=Jos%C3%A9&E-mail=jose%40example.es&Homepage=&City=Elsewhere&Comment=&Time+Stamp=&act=add'

if (cd "$here" && node modern_walk.mjs "http://127.0.0.1:$E2E_PORT" "$shots"); then pass; else fail "modern browser walk"; fi
e2e_stop
e2e_summary
