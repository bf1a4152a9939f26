#!/usr/bin/env bash
# The visitor walk of walk.mjs in headless Chromium against both sample
# installations under lighttpd. Installs playwright-core (no browser
# download) when node_modules is missing.
#
#   browser_test.sh PROGRAM SCREENSHOT_DIR
set -uo pipefail
E2E_PROGRAM=$(realpath "$1")
shots=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
# The classic pages, whose bytes and texts these checks know (the member
# example's own settings ask for the modern theme).
export WEBDIR_SAMPLES_CLASSIC=1

e2e_need_browser || exit 1
# The walk types Chinese characters; the checks read them from the page, but
# the screenshots show them only with a font that has them.
if command -v fc-list >/dev/null && [ -z "$(fc-list :lang=zh)" ]; then
  echo "note: no Chinese font installed (e.g. fonts-wqy-microhei): the screenshots show boxes for 東京" >&2
fi

e2e_root
trap e2e_cleanup EXIT
webdir_layout "$E2E_ROOT" "$E2E_PROGRAM"
e2e_start lighttpd || exit 1

# One entry in each directory before the visitor comes, so that the
# visitor's searches find two entries and show the result table.
seed() {
  printf '%s' "$2" >"$E2E_ROOT/seed"
  http POST "/cgi-bin/$1.cgi" "$E2E_ROOT/seed" "$E2E_ROOT/page"
  expect_contains "$E2E_ROOT/page" "Your entry has been added!" "seed $1"
}
seed members 'Name=Ada+King&E-mail=king%40example.org&Homepage=&City=Springfield&Comment=Counts&Time+Stamp=&act=add'
seed staff 'Name=Grace+Murray&E-mail=murray%40example.org&Phone=555-0199&Group=Office&Notes=&Time+Stamp=&password=joinus&act=add'

if (cd "$here" && node walk.mjs "http://127.0.0.1:$E2E_PORT" "$shots" "$E2E_ROOT"); then pass; else fail "browser walk"; fi
e2e_stop # flushes the access log
echo "server requests during the test: $(wc -l <"$E2E_ROOT/logs/lighttpd-access.log") (lighttpd access log)"
e2e_summary
