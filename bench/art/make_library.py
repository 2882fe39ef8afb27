"""Writes <count> small MP4 files (a title tag only) named episode-N.mp4 into
<dir>, each with a download record episode-N.info.json; with <picture>, that
picture beside each as episode-N.jpg, else with <base> each record's
thumbnail is <base>/thumb/N.
Usage: make_library.py <dir> <count> (--picture <file> | --base <url>)"""
import json
import os
import struct
import sys


def atom(kind, payload):
    return struct.pack(">I", 8 + len(payload)) + kind + payload


def mp4(title):
    data = atom(b"data", struct.pack(">II", 1, 0) + title.encode())
    hdlr = atom(b"hdlr", b"\0" * 8 + b"mdirappl" + b"\0" * 9)
    meta = atom(b"meta", b"\0" * 4 + hdlr + atom(b"ilst", atom(b"\xa9nam", data)))
    ftyp = atom(b"ftyp", b"isom" + struct.pack(">I", 0x200) + b"isomiso2mp41")
    return ftyp + atom(b"moov", atom(b"udta", meta)) + atom(b"mdat", b"\x5a" * 4096)


folder, count = sys.argv[1], int(sys.argv[2])
mode, value = sys.argv[3], sys.argv[4]
picture = open(value, "rb").read() if mode == "--picture" else None
os.makedirs(folder, exist_ok=True)
for i in range(1, count + 1):
    name = os.path.join(folder, f"episode-{i}")
    with open(name + ".mp4", "wb") as f:
        f.write(mp4(f"Episode {i}"))
    record = {"id": f"e{i}", "title": f"Episode {i}", "channel": "Bench"}
    if picture is None:
        record["thumbnail"] = f"{value}/thumb/{i}"
    with open(name + ".info.json", "w") as f:
        json.dump(record, f)
    if picture is not None:
        with open(name + ".jpg", "wb") as f:
            f.write(picture)
