#!/usr/bin/python3
"""The peer: libxml2's HTML parser (through lxml) fed each page in 16 KiB
chunks until the head element closes, collecting the head's meta and link
attributes, all in one process."""
import sys

from lxml import etree


def head_of(path):
    parser = etree.HTMLPullParser(events=("end",))
    found = []
    with open(path, "rb") as f:
        while True:
            chunk = f.read(16384)
            if not chunk:
                parser.close()
                return found
            parser.feed(chunk)
            for _, element in parser.read_events():
                if element.tag in ("meta", "link"):
                    found.append(dict(element.attrib))
                elif element.tag == "head":
                    return found


def main():
    total = 0
    for path in sys.argv[1:]:
        total += len(head_of(path))
    return 0 if total else 1


if __name__ == "__main__":
    sys.exit(main())
