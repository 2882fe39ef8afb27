#!/usr/bin/env python3
"""make_media.py <webm> <dir> <count> <big>: writes <count> tagged WebM files
made from one encoder file, each with its own title and date, and one 1 GiB
Matroska file whose tags sit behind a cluster that is a hole in the file."""
import struct
import sys

src, out, count, big = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
base = open(src, "rb").read()
# Same-length swaps keep every element size valid; the comment stops being
# an address so that nothing is fetched.
address = b"https://example.com/watch/pilot"
assert base.count(b"Pilot") == 1 and base.count(address) == 1
base = base.replace(address, b"an episode, not a web address.."[: len(address)])
for i in range(1, count + 1):
    data = base.replace(b"Pilot", b"E%04d" % (i % 10000)).replace(b"20230501", b"2023%02d%02d" % (i % 12 + 1, i % 28 + 1))
    with open(f"{out}/episode-{i:04d}.webm", "wb") as f:
        f.write(data)


def element(id_bytes, payload, size_len=8):
    size = (1 << (7 * size_len)) | len(payload)
    return id_bytes + size.to_bytes(size_len, "big") + payload


def uint(id_bytes, value):
    return element(id_bytes, value.to_bytes(8, "big"), 1)


def seek(id_bytes, pos):
    return element(b"\x4d\xbb", element(b"\x53\xab", id_bytes, 1) + uint(b"\x53\xac", pos), 1)


media = 1 << 30
info = element(b"\x15\x49\xa9\x66", element(b"\x7b\xa9", b"Big Title", 1))
cluster_head = b"\x1f\x43\xb6\x75" + ((1 << 56) | media).to_bytes(8, "big")
tag = element(b"\x73\x73", element(b"\x63\xc0", b"", 1) + b"".join(
    element(b"\x67\xc8", element(b"\x45\xa3", n, 1) + element(b"\x44\x87", v, 1), 1)
    for n, v in [(b"ARTIST", b"Big Show"), (b"DATE", b"20230501"), (b"COMMENT", b"not an address")]))
tags = element(b"\x12\x54\xc3\x67", tag)
seek_len = len(element(b"\x11\x4d\x9b\x74", seek(b"\x15\x49\xa9\x66", 0) + seek(b"\x12\x54\xc3\x67", 0)))
tags_at = seek_len + len(info) + len(cluster_head) + media
seek_head = element(b"\x11\x4d\x9b\x74", seek(b"\x15\x49\xa9\x66", seek_len) + seek(b"\x12\x54\xc3\x67", tags_at))
ebml = element(b"\x1a\x45\xdf\xa3", uint(b"\x42\x86", 1) + element(b"\x42\x82", b"matroska", 1), 1)
segment_size = tags_at + len(tags)
with open(big, "wb") as f:
    f.write(ebml + b"\x18\x53\x80\x67" + ((1 << 56) | segment_size).to_bytes(8, "big"))
    f.write(seek_head + info + cluster_head)
    f.seek(media, 1)
    f.write(tags)
