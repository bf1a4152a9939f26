"""Checks one message the SMTP sink saved, read back with Python's email
package (policy default), against what the test expects of it. Every mail
is also checked for what each one the program sends must be: a header of
ASCII lines, parsed without defects, a subject without control
characters, MIME-Version 1.0 and one text/plain part in UTF-8.

    mail_check.py LABEL NNNN.eml [--to A] [--from A] [--reply-to A]
        [--rcpt A]... [--headers NAME,NAME,...] [--subject-has TEXT]...
        [--body-has TEXT]... [--body-lacks TEXT]...

--rcpt gives the envelope's recipients (NNNN.json), all of them, in
order; --headers the header field names, all of them, in order. Prints
each failed check on standard error and "PASSED FAILED" on standard
output.
"""

import argparse
import email
import email.policy
import json
import sys


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("label")
    parser.add_argument("eml")
    parser.add_argument("--to")
    parser.add_argument("--from", dest="sender")
    parser.add_argument("--reply-to")
    parser.add_argument("--rcpt", action="append")
    parser.add_argument("--headers")
    parser.add_argument("--subject-has", action="append", default=[])
    parser.add_argument("--body-has", action="append", default=[])
    parser.add_argument("--body-lacks", action="append", default=[])
    args = parser.parse_args()

    passed = 0
    failed = 0

    def check(ok, what):
        nonlocal passed, failed
        if ok:
            passed += 1
        else:
            failed += 1
            print("FAIL: %s (%s): %s" % (args.label, args.eml, what), file=sys.stderr)

    with open(args.eml, "rb") as source:
        raw = source.read()
    head = raw.split(b"\r\n\r\n", 1)[0]
    check(all(byte < 0x80 for byte in head), "the header holds a byte that is not ASCII")
    message = email.message_from_bytes(raw, policy=email.policy.default)
    check(not message.defects, "defects: %r" % message.defects)
    check(str(message["MIME-Version"]) == "1.0", "MIME-Version is %r" % message["MIME-Version"])
    check(message.get_content_type() == "text/plain", "type %s" % message.get_content_type())
    check(message.get_content_charset() == "utf-8", "charset %s" % message.get_content_charset())
    check(not message.is_multipart(), "a multipart message")
    subject = str(message["Subject"])
    check(
        not any(ord(c) < 0x20 or ord(c) == 0x7F for c in subject),
        "the subject %r holds a control character" % subject,
    )
    # The line ends as sent (CR LF) read as LF, as the texts expected are.
    body = message.get_content().replace("\r\n", "\n")

    def address(name):
        values = message.get_all(name) or []
        if len(values) != 1:
            return "%d %s headers" % (len(values), name)
        return ",".join(a.addr_spec for a in values[0].addresses)

    for name, expected in (("To", args.to), ("From", args.sender), ("Reply-To", args.reply_to)):
        if expected is not None:
            got = address(name)
            check(got == expected, "%s is %r, not %r" % (name, got, expected))
    if args.reply_to is None:
        check("Reply-To" not in message, "a Reply-To header")
    if args.headers is not None:
        names = list(message.keys())
        check(names == args.headers.split(","), "header fields %r" % names)
    for text in args.subject_has:
        check(text in subject, "subject %r lacks %r" % (subject, text))
    for text in args.body_has:
        check(text in body, "body lacks %r:\n%s" % (text, body))
    for text in args.body_lacks:
        check(text not in body, "body holds %r" % text)
    if args.rcpt is not None:
        with open(args.eml[: -len(".eml")] + ".json", encoding="utf-8") as source:
            envelope = json.load(source)
        got = envelope["rcpt_tos"]
        check(got == args.rcpt, "envelope recipients %r, not %r" % (got, args.rcpt))

    print(passed, failed)


if __name__ == "__main__":
    main()
