#!/usr/bin/env python3
"""A bot run through lighttpd against a site with spam-guard and rate-limit on.

1,000 bot posts of six kinds (no token, sent at once, forged, stale, trap
filled, a flood from one /24) and 50 posts of a person's script that fetches
the entry form, waits spam-min-seconds and sends it back as a browser would.
Each post comes from a client network of its own (the flood from one /24):
lighttpd takes the client's address from X-Forwarded-For sent from
127.0.0.1 (mod_extforward). Prints what was stored and the statuses per kind;
fails unless no bot entry and every person's entry was stored.

    bot_run_test.py WEBDIR_CGI [WORK_FOLDER]
"""
import collections
import hashlib
import hmac
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.parse
import urllib.request

MIN_SECONDS = 2
RATE = 20  # writes per hour per network

# The settings: the Riverside Club sample with both guards on.
SAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../examples/members/members.ini")
OPTIONS = """[Options]
spam-guard = on
spam-min-seconds = {min}
spam-max-hours = 24
rate-limit = {rate}/hour
"""

CONF = """server.modules = ("mod_access", "mod_alias", "mod_cgi", "mod_extforward")
server.bind = "127.0.0.1"
server.port = {port}
server.document-root = "{root}/htdocs"
server.errorlog = "{root}/lighttpd-error.log"
server.breakagelog = "{root}/cgi-error.log"
extforward.forwarder = ("127.0.0.1" => "trust")
extforward.headers = ("X-Forwarded-For")
alias.url = ("/cgi-bin/" => "{root}/cgi/")
$HTTP["url"] =~ "^/cgi-bin/" {{
  cgi.assign = (".cgi" => "")
  url.access-allow = (".cgi")
}}
"""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def request(url, client, body=None):
    """(status, headers, page) of one request from `client`."""
    data = body.encode() if body is not None else None
    req = urllib.request.Request(url, data=data, headers={"X-Forwarded-For": client})
    try:
        with urllib.request.urlopen(req, timeout=30) as answer:
            return answer.status, answer.headers, answer.read().decode()
    except urllib.error.HTTPError as error:
        return error.code, error.headers, error.read().decode()


def form_items(page, action):
    """The items of the page's form that posts act=`action`, as a browser sends them."""
    for form in re.findall(r"<FORM.*?</FORM>", page, re.S | re.I):
        # Classic forms write VALUE, modern ones value.
        if not re.search(f'value="{re.escape(action)}"', form, re.I):
            continue
        items = []
        for tag in re.findall(r"<(?:input|textarea|select)\b[^>]*>", form, re.I):
            name = re.search(r'name="([^"]*)"', tag, re.I)
            if not name or re.search(r'type="submit"', tag, re.I):
                continue
            value = re.search(r'value="([^"]*)"', tag, re.I)
            items.append([name.group(1), value.group(1) if value else ""])
        return items
    raise AssertionError(f"no form of act={action} in the page:\n{page[:2000]}")


def fill(items, values):
    for item in items:
        if item[0] in values:
            item[1] = values[item[0]]
    return urllib.parse.urlencode([tuple(item) for item in items])


def main():
    program = sys.argv[1]
    root = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="webdir-bots-")
    shutil.rmtree(root, ignore_errors=True)
    for folder in ("cgi", "data", "htdocs"):
        os.makedirs(os.path.join(root, folder))
    port = free_port()
    records = os.path.join(root, "data", "bots.dat")
    settings = open(SAMPLE).read()
    settings = settings.replace("/var/lib/webdir/members.dat", records)
    settings = settings.replace("/cgi-bin/members.cgi", "/cgi-bin/bots.cgi")
    with open(os.path.join(root, "cgi", "bots.ini"), "w") as f:
        f.write(settings + OPTIONS.format(min=MIN_SECONDS, rate=RATE))
    shutil.copy(program, os.path.join(root, "cgi", "bots.cgi"))
    with open(os.path.join(root, "lighttpd.conf"), "w") as f:
        f.write(CONF.format(port=port, root=root))
    server = subprocess.Popen(["/usr/sbin/lighttpd", "-D", "-f", os.path.join(root, "lighttpd.conf")])
    try:
        url = f"http://127.0.0.1:{port}/cgi-bin/bots.cgi"
        for _ in range(100):
            try:
                request(url + "?act=display", "192.0.2.1")
                break
            except OSError:
                time.sleep(0.1)
        return run(url, records)
    finally:
        server.terminate()
        server.wait()


def stored_names(records):
    with open(records, "rb") as f:
        lines = f.read().split(b"\r\n")[1:]
    return [line.split(b"\x01")[0].decode() for line in lines if line and line[0] != 1]


def run(url, records):
    statuses = collections.defaultdict(collections.Counter)
    failures = []
    key_path = os.path.join(os.path.dirname(records), ".bots.dat.key")

    def post(kind, client, body, expect):
        status, headers, page = request(url, client, body)
        statuses[kind][status] += 1
        if status == 400 and "Please check your entry and send it again." not in page:
            failures.append(f"{kind}: a 400 without its message")
        if status == 429 and not headers.get("Retry-After", "").isdigit():
            failures.append(f"{kind}: a 429 without Retry-After")
        if status not in expect:
            failures.append(f"{kind}: status {status}")

    def bot_values(n):
        return {"Name": f"Bot {n}", "E-mail": f"bot{n}@spam.example", "City": "Elsewhere",
                "Comment": "cheap pills"}

    # The key exists once a form was served.
    request(url + "?act=new", "192.0.2.1")
    key = open(key_path, "rb").read()
    n = 0
    kinds = [("no token", 170), ("at once", 170), ("forged", 170), ("stale", 170),
             ("trap filled", 170), ("flood from one /24", 150)]
    for kind, count in kinds:
        for k in range(count):
            n += 1
            client = f"10.{n // 256}.{n % 256}.7" if kind != "flood from one /24" else f"198.51.100.{k % 250 + 1}"
            values = bot_values(n)
            if kind == "no token":
                body = urllib.parse.urlencode([("Name", values["Name"]), ("E-mail", values["E-mail"]),
                                               ("Comment", values["Comment"]), ("Time Stamp", ""),
                                               ("act", "add")])
            else:
                items = form_items(request(url + "?act=new", client)[2], "add")
                if kind == "forged":
                    for item in items:
                        if item[0] == "wd-token":
                            item[1] = item[1].split(".")[0] + "." + os.urandom(32).hex()
                elif kind == "stale":
                    issued = str(int(time.time()) - 25 * 3600)
                    mac = hmac.new(key, (issued + "\nadd").encode(), hashlib.sha256).hexdigest()
                    for item in items:
                        if item[0] == "wd-token":
                            item[1] = issued + "." + mac
                elif kind == "trap filled":
                    values["wd-homepage"] = "http://pills.example"
                body = fill(items, values)
            post(kind, client, body, {400, 429} if kind == "flood from one /24" else {400})

    # The persons: each fetches the form, waits, and sends it as a browser would.
    forms = {}
    for p in range(50):
        forms[p] = form_items(request(url + "?act=new", f"172.16.{p}.20")[2], "add")
    time.sleep(MIN_SECONDS + 0.5)
    threads = []
    for p in range(50):
        body = fill(forms[p], {"Name": f"Person {p}", "E-mail": f"p{p}@example.org", "City": "Elsewhere",
                               "Comment": "Hello from a person"})
        threads.append(threading.Thread(target=post, args=("person", f"172.16.{p}.20", body, {200})))
        threads[-1].start()
    for thread in threads:
        thread.join()

    names = stored_names(records)
    bots = sum(1 for name in names if name.startswith("Bot"))
    persons = sum(1 for name in names if name.startswith("Person"))
    for kind, _ in kinds + [("person", 50)]:
        shown = ", ".join(f"{status}: {count}" for status, count in sorted(statuses[kind].items()))
        print(f"{kind:20} {sum(statuses[kind].values()):4} posts  statuses {shown}")
    print(f"bots stored {bots}")
    print(f"persons stored {persons}")
    if statuses["flood from one /24"][429] == 0:
        failures.append("the flood was never rate limited")
    for failure in sorted(set(failures)):
        print("FAIL:", failure)
    ok = bots == 0 and persons == 50 and not failures
    print("ok" if ok else "FAILED")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
