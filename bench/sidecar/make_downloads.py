#!/usr/bin/env python3
"""Makes a folder of downloads as a download tool leaves them: copies of a
tagged MP4 fixture, each with its own title, and beside each a record of
about `kb` KiB, most of it the `formats` array, as real records are.

Usage: make_downloads.py <fixture.mp4> <dir> <count> <kb> [<big.info.json> <MiB>]
"""
import json
import sys


def record(i, kb):
    formats = []
    size = 0
    n = 0
    while size < kb * 1024:
        f = {
            "format_id": f"hls-{n}",
            "format_note": "DASH vid\u00e9o",
            "url": f"https://cdn.example.com/videoplayback/{i}/{n}?expire=1700000000&sig=" + "a1b2c3d4" * 60,
            "manifest_url": f"https://cdn.example.com/manifest/{i}.m3u8",
            "tbr": 1234.567 + n,
            "fps": 29.97,
            "width": 1920,
            "height": 1080,
            "vcodec": "avc1.640028",
            "acodec": None,
            "filesize": None,
            "preference": -10,
            "has_drm": False,
            "http_headers": {"User-Agent": "Mozilla/5.0 (X11; Linux x86_64)", "Accept-Language": "en-us,en;q=0.5"},
            "fragments": [{"path": f"seg-{k}.ts", "duration": 3.84} for k in range(4)],
        }
        size += len(json.dumps(f)) + 2
        formats.append(f)
        n += 1
    return {
        "id": f"v{i:05d}",
        "title": f"Series 1 Ep {i} Episode title {i}",
        "formats": formats,
        "thumbnails": [{"url": f"https://img.example.com/{i}/{k}.jpg", "width": 160 * k} for k in range(1, 30)],
        "thumbnail": f"https://img.example.com/{i}/maxres.jpg",
        "description": "A long description \u2014 with \u00fcml\u00e4uts and emoji \U0001F333.\n" * 20,
        "uploader": "Uploader",
        "channel": "The Channel",
        "channel_url": "https://www.example.com/channel/c1",
        "duration": 3540.0,
        "view_count": 12345,
        "webpage_url": f"https://www.example.com/watch/v{i:05d}",
        "categories": ["Entertainment"],
        "tags": ["one", "two", "three"],
        "series": "The Series",
        "season_number": 1,
        "episode_number": i,
        "episode": f"Episode title {i}",
        "upload_date": "20230501",
        "timestamp": 1682900000 + i,
        "extractor": "example",
        "extractor_key": "Example",
    }


def main():
    fixture, out, count, kb = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    media = open(fixture, "rb").read()
    # The page address in the tags is no web address here: runs without
    # -sidecar stay offline too.
    media = media.replace(b"https://example.com/watch/ep0001", b"ftp://example.com/watch/ep000001")
    for i in range(1, count + 1):
        name = f"{out}/episode-{i:04d}"
        with open(name + ".mp4", "wb") as f:
            f.write(media)
        with open(name + ".info.json", "w") as f:
            json.dump(record(i, kb), f, ensure_ascii=False)
    if len(sys.argv) > 6:
        with open(sys.argv[5], "w") as f:
            json.dump(record(0, int(sys.argv[6]) * 1024), f, ensure_ascii=False)


main()
