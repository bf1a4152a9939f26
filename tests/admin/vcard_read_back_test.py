"""The cards of act=vcard and of `webdir-admin export --format vcard`, read
back with a vCard parser (vobject): entries added through the program's own
add, then FN, N, EMAIL, URL, NOTE and REV compared with what was added, and
every physical line checked to be at most 75 octets of whole UTF-8
characters.

    vcard_read_back_test.py WEBDIR_CGI_FIXED_CLOCK WEBDIR_ADMIN EXAMPLES_DIR
"""

import os
import re
import subprocess
import sys
import tempfile
import urllib.parse

try:
    import vobject
except ImportError:
    sys.exit("vobject is missing: run scripts/install-deps (python3-vobject)")

CGI, ADMIN, EXAMPLES = sys.argv[1:4]
NOW = "2026-04-02 08:00"
CARD_HEADER = b"Content-type: text/vcard; charset=UTF-8\n\n"

# Name, E-mail, Homepage, City, Comment (a text area, CR LF between its
# lines as a browser sends them); what each card must then hold.
ENTRIES = [
    {
        "items": ["Ελένη Μαρία Κώστα", "eleni@example.gr", "eleni.example.gr",
                  "Elsewhere", "Τσάι, καφές; C:\\θέμα\r\n北京市朝阳区建国路八十八号现代城"],
        "family": "Κώστα", "given": "Ελένη Μαρία",
        "url": "http://eleni.example.gr",
        "note": "City: Elsewhere\nComment: Τσάι, καφές; C:\\θέμα\n北京市朝阳区建国路八十八号现代城",
    },
    {
        "items": ["Zhang Wei", "wei@example.cn", "https://wei.example.cn/主页",
                  "Springfield", "一" * 40],
        "family": "Wei", "given": "Zhang",
        "url": "https://wei.example.cn/主页",
        "note": "City: Springfield\nComment: " + "一" * 40,
    },
    {
        "items": ["Madonna", "m@example.org", "", "Ogdenville", ""],
        "family": "Madonna", "given": "",
        "url": None,
        "note": "City: Ogdenville",
    },
]

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def run_cgi(site, query=None, body=None):
    env = {"TZ": "UTC", "WEBDIR_TEST_NOW": NOW, "PATH": os.environ.get("PATH", "")}
    if body is None:
        env.update(REQUEST_METHOD="GET", QUERY_STRING=query)
    else:
        env.update(REQUEST_METHOD="POST", CONTENT_LENGTH=str(len(body)))
    program = os.path.join(site, "cgi", "dir.cgi")
    done = subprocess.run([program], executable=CGI, env=env, cwd=os.path.dirname(program),
                          input=body or b"", capture_output=True, timeout=20)
    return done.returncode, done.stdout


def check_lines(card, where):
    for line in card.split(b"\r\n")[:-1]:
        check(len(line) <= 75, f"{where}: a line of {len(line)} octets: {line!r}")
        try:
            line.decode("utf-8")
        except UnicodeDecodeError:
            check(False, f"{where}: a line folded inside a character: {line!r}")
    check(card.endswith(b"END:VCARD\r\n"), f"{where}: the card does not end in END:VCARD CR LF")
    check(b"\n" not in card.replace(b"\r\n", b""), f"{where}: a line feed without its CR")


def check_card(card, entry, where):
    name, email = entry["items"][0], entry["items"][1]
    check(card.version.value == "3.0", f"{where}: VERSION {card.version.value}")
    check(card.fn.value == name, f"{where}: FN {card.fn.value!r}")
    check(card.n.value.family == entry["family"], f"{where}: N family {card.n.value.family!r}")
    check(card.n.value.given == entry["given"], f"{where}: N given {card.n.value.given!r}")
    emails = [e.value for e in card.contents.get("email", [])]
    check(emails == ([email] if email else []), f"{where}: EMAIL {emails!r}")
    urls = [u.value for u in card.contents.get("url", [])]
    check(urls == ([entry["url"]] if entry["url"] else []), f"{where}: URL {urls!r}")
    check(card.note.value == entry["note"], f"{where}: NOTE {card.note.value!r}")
    check("password" not in card.contents, f"{where}: a password")
    return card.rev.value if "rev" in card.contents else None


with tempfile.TemporaryDirectory(prefix="webdir-vcard-") as site:
    os.makedirs(os.path.join(site, "cgi"))
    os.makedirs(os.path.join(site, "data"))
    with open(os.path.join(EXAMPLES, "members", "members.ini"), encoding="utf-8") as f:
        settings = f.read()
    settings = settings.replace("/var/lib/webdir/members.dat", os.path.join(site, "data", "m.dat"))
    # The example's own [Options] section turns the vCards on; a copy
    # without one gets it here.
    if "\n[Options]" not in settings:
        settings += "\n[Options]\nvcard = on\n"
    check("\nvcard = on\n" in settings, "the settings turn the vCards on")
    settings_path = os.path.join(site, "cgi", "dir.ini")
    with open(settings_path, "w", encoding="utf-8") as f:
        f.write(settings)

    status, page = run_cgi(site, query="act=display")  # creates the record file
    # The member example shows the modern pages; the classic words are
    # accepted too, for a copy of its settings without the options.
    check(status == 0 and (b"Database created!" in page or b"The directory is ready" in page),
          f"creating the record file: {page[:300]!r}")
    fields = ["Name", "E-mail", "Homepage", "City", "Comment", "Time Stamp"]
    for entry in ENTRIES:
        items = list(zip(fields, entry["items"] + [""])) + [("act", "add")]
        status, page = run_cgi(site, body=urllib.parse.urlencode(items).encode())
        check(status == 0 and (b"has been added" in page or b"Your entry was added" in page),
              f"adding {entry['items'][0]}: {page[:300]!r}")

    for entry in ENTRIES:
        name = entry["items"][0]
        status, response = run_cgi(site, query=urllib.parse.urlencode({"keyword": name, "act": "vcard"}))
        where = f"act=vcard for {name}"
        check(status == 0, f"{where}: status {status}")
        if not response.startswith(CARD_HEADER):
            check(False, f"{where}: no card: {response[:400]!r}")
            continue
        body = response[len(CARD_HEADER):]
        check_lines(body, where)
        rev = check_card(vobject.readOne(body.decode("utf-8")), entry, where)
        check(rev == "2026-04-02", f"{where}: REV {rev!r}")

    exported = subprocess.run([ADMIN, "export", "--format", "vcard", settings_path],
                              capture_output=True, timeout=20)
    check(exported.returncode == 0, f"export: status {exported.returncode} {exported.stderr!r}")
    check_lines(exported.stdout, "export")
    cards = list(vobject.readComponents(exported.stdout.decode("utf-8")))
    check(len(cards) == len(ENTRIES), f"export: {len(cards)} cards")
    for card, entry in zip(cards, ENTRIES):
        rev = check_card(card, entry, f"export of {entry['items'][0]}")
        check(rev == "2026-04-02", f"export of {entry['items'][0]}: REV {rev!r}")

for failure in failures:
    print("FAIL:", failure)
print(f"{len(ENTRIES)} cards served and exported, {len(failures)} failures")
sys.exit(1 if failures else 0)
