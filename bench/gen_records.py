#!/usr/bin/env python3
"""Writes a benchmark installation: a member directory's settings file and a
record file of realistic entries.

    gen_records.py DIR ENTRIES [--deleted-every K] [--seed S]

DIR receives dir.ini (the settings of the program invoked as DIR/dir.cgi) and
records.dat (ENTRIES entry lines after the header line). Entries look like a
member directory's: a name made of a common first name and a surname that many
members share (later bearers of one name get the "-1", "-2" ... suffix that
adding them gives), an e-mail address, a homepage stored without "http://", a
city chosen from the drop-down list, a comment of about a dozen words, the
time stamp of the last change (in file order, oldest first, all within the
last two years) and a password.

--deleted-every K marks every K-th entry line deleted (K = 2: half of them)
and stores their number in the header's deleted-line counter. The settings
then expire entries after ten years and compact at 1000 deleted lines, so the
next request compacts the file; otherwise entries never expire.

The output depends only on the arguments: the same seed gives the same bytes.
"""

import argparse
import datetime
import os
import random

FIRST_NAMES = (
    "James Mary John Patricia Robert Jennifer Michael Linda William Elizabeth David Barbara "
    "Richard Susan Joseph Jessica Thomas Sarah Charles Karen Christopher Nancy Daniel Lisa "
    "Matthew Betty Anthony Margaret Mark Sandra Donald Ashley Steven Kimberly Paul Emily "
    "Andrew Donna Joshua Michelle Kenneth Dorothy Kevin Carol Brian Amanda George Melissa "
    "Edward Deborah Ronald Stephanie Timothy Rebecca Jason Sharon Jeffrey Laura Ryan Cynthia "
    "Jacob Kathleen Gary Amy Nicholas Shirley Eric Angela Jonathan Helen Stephen Anna Larry "
    "Brenda Justin Pamela Scott Nicole Brandon Emma Benjamin Samantha Samuel Katherine "
    "Gregory Christine Frank Debra Alexander Rachel Raymond Catherine Patrick Carolyn Jack "
    "Janet Dennis Ruth Jerry Maria Tyler Heather Aaron Diane Jose Virginia Adam Julie Henry "
    "Joyce Nathan Victoria Douglas Olivia Zachary Kelly Peter Christina Kyle Lauren Walter "
    "Joan Ethan Evelyn Jeremy Judith Harold Megan Keith Cheryl Christian Andrea Roger Hannah "
    "Noah Martha Gerald Jacqueline Carl Frances Terry Gloria Sean Ann Austin Teresa Arthur "
    "Kathryn Lawrence Sara Jesse Janice Dylan Jean Bryan Alice Joe Madison Jordan Doris Billy "
    "Abigail Bruce Julia Albert Judy Willie Grace Gabriel Denise Logan Amber Alan Marilyn "
    "Juan Beverly Wayne Danielle Roy Theresa Ralph Sophia Randy Marie Eugene Diana Vincent "
    "Brittany Russell Natalie Elijah Isabella Louis Charlotte Bobby Rose Philip Alexis Johnny"
).split()

SURNAMES = (
    "Smith Johnson Williams Brown Jones Garcia Miller Davis Rodriguez Martinez Hernandez "
    "Lopez Gonzalez Wilson Anderson Thomas Taylor Moore Jackson Martin Lee Perez Thompson "
    "White Harris Sanchez Clark Ramirez Lewis Robinson Walker Young Allen King Wright Scott "
    "Torres Nguyen Hill Flores Green Adams Nelson Baker Hall Rivera Campbell Mitchell Carter "
    "Roberts Gomez Phillips Evans Turner Diaz Parker Cruz Edwards Collins Reyes Stewart "
    "Morris Morales Murphy Cook Rogers Gutierrez Ortiz Morgan Cooper Peterson Bailey Reed "
    "Kelly Howard Ramos Kim Cox Ward Richardson Watson Brooks Chavez Wood James Bennett Gray "
    "Mendoza Ruiz Hughes Price Alvarez Castillo Sanders Patel Myers Long Ross Foster Jimenez"
).split()

CITIES = (
    "Amsterdam Athens Barcelona Berlin Boston Brussels Chicago Dublin Hamburg Helsinki "
    "Lisbon London Madrid Milan Munich Oslo Paris Prague Rome Seattle Stockholm Toronto "
    "Vienna Warsaw Zurich"
).split()

WORDS = (
    "about after again always amateur answer around autumn baking band bicycle birds board "
    "book books born bridge camping chess choir city classic club coast coffee collect "
    "concert cooking cycling dancing design dogs drawing enjoy evening every family film "
    "films first fishing football friends garden gardening good great guitar hello hiking "
    "history hobby home interested jazz join kayaking kids know language languages learn "
    "learning like living local looking love lover member moved music new night old open "
    "painting park people photography piano play player poetry pottery quiet reading "
    "retired river running sailing science share sing skiing small soccer software "
    "student study sunday swimming teacher team tennis theatre time travel trips violin "
    "volunteer walking watching weekend welcome wine work working write writing years yoga"
).split()

DOMAINS = "example.org example.net example.com mail.example.org post.example.net".split()

# Field widths: Name, E-mail, Homepage, City, Comment, Time Stamp, Password.
WIDTHS = (32, 40, 48, 16, 128, 20, 12)

SETTINGS = """; Benchmark installation: a member directory.
[Addresses]
main=http://www.example.org/members/
script=/cgi-bin/dir.cgi
file={records}
[Webmaster]
email=webmaster@example.org
[Passwords]
on=0
[Fields]
count=7
widths={widths}
names=*Name,*E-mail,Homepage,City,Comment,Time Stamp,Password
compact={compact}
[Dates]
format=4
expiry={expiry}
[Unused]
[Search]
max=10000000
sort=Name,City,E-mail
[Pages]
site=Member Directory
heading=All our members
linewidth=70
table=Name,E-mail,Homepage,City,Comment,Time Stamp
spans=2,1,1,0,1,1,1
name=30
email=30
homepage=40
city=0,({cities})
comment=0,"4,50"
stamp=20
password=10
"""


def slot(text, width):
    """One field slot: the text, the field end mark, then spaces."""
    text = text[: width - 1]
    return text + "\x01" + " " * (width - 1 - len(text))


def stamp(when):
    """The time stamp of date format 4: "%m/%d/%y, %I:%M %p"."""
    return when.strftime("%m/%d/%y, %I:%M %p")


def header_line(deleted, when):
    fields = []
    for i, width in enumerate(WIDTHS):
        if i == len(WIDTHS) - 2:
            fields.append(slot(stamp(when), width))
        elif i == 0:
            fields.append(slot("0\x01", width))
        else:
            fields.append(slot("0", width))
    line = "".join(fields)
    counter = str(deleted) + "\x01"
    return counter + line[len(counter):]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("dir")
    parser.add_argument("entries", type=int)
    parser.add_argument("--deleted-every", type=int, default=0)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()

    rng = random.Random(args.seed)
    os.makedirs(args.dir, exist_ok=True)
    records = os.path.join(os.path.abspath(args.dir), "records.dat")
    compacting = args.deleted_every > 0
    with open(os.path.join(args.dir, "dir.ini"), "w", encoding="latin-1") as ini:
        ini.write(SETTINGS.format(records=records, widths=",".join(map(str, WIDTHS)),
                                  compact=1000 if compacting else 100000000,
                                  expiry=3650 if compacting else 0, cities=",".join(CITIES)))

    # Surnames and cities follow a skewed popularity, as real ones do.
    surname_weights = [1.0 / (k + 8) for k in range(len(SURNAMES))]
    city_weights = [1.0 / (k + 3) for k in range(len(CITIES))]
    rng.shuffle(city_weights)
    surnames = rng.choices(SURNAMES, surname_weights, k=args.entries)
    cities = rng.choices(CITIES, city_weights, k=args.entries)

    now = datetime.datetime(2024, 6, 1, 12, 0)
    start = now - datetime.timedelta(days=720)
    step = (now - start) / max(args.entries, 1)
    seen = {}
    deleted = 0
    width = sum(WIDTHS)
    with open(records, "wb") as out:
        out.write(header_line(0, start).encode("latin-1"))  # counter patched below
        out.write(b"\r\n")
        chunk = []
        for n in range(args.entries):
            first = rng.choice(FIRST_NAMES)
            last = surnames[n]
            name = first + " " + last
            count = seen.get(name, 0)
            seen[name] = count + 1
            if count:
                name += "-%d" % count
            user = "%s.%s" % (first.lower(), last.lower())
            if rng.random() < 0.5:
                user += str(rng.randrange(10, 100))
            mail = user + "@" + rng.choice(DOMAINS)
            home = "www.%s/~%s%s" % (rng.choice(DOMAINS), first.lower(), last.lower()[:3])
            if rng.random() < 0.3:
                home = ""
            words = rng.choices(WORDS, k=rng.randrange(9, 16))
            comment = " ".join(words).capitalize()
            if rng.random() < 0.1:
                comment = comment.replace(" ", "\x02", 1)  # a line break in the text area
            password = "".join(rng.choices("abcdefghkmnpqrstuvwxyz23456789", k=rng.randrange(6, 10)))
            when = start + step * n
            line = (slot(name, WIDTHS[0]) + slot(mail, WIDTHS[1]) + slot(home, WIDTHS[2]) +
                    slot(cities[n], WIDTHS[3]) + slot(comment, WIDTHS[4]) +
                    slot(stamp(when), WIDTHS[5]) + slot(password, WIDTHS[6]))
            assert len(line) == width
            if compacting and (n + 1) % args.deleted_every == 1 % args.deleted_every:
                line = "\x01" + line[1:]
                deleted += 1
            chunk.append(line)
            if len(chunk) == 10000:
                out.write(("\r\n".join(chunk) + "\r\n").encode("latin-1"))
                chunk = []
        if chunk:
            out.write(("\r\n".join(chunk) + "\r\n").encode("latin-1"))
        if deleted:
            out.seek(0)
            out.write((str(deleted) + "\x01").encode("latin-1"))


if __name__ == "__main__":
    main()
