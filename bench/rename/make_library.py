#!/usr/bin/env python3
"""A library of downloads as a download tool names them: `folders` show
folders of `per` videos each, every video "<title> [<id>].mp4" beside its
"<title> [<id>].info.json", each of another day, so that -rename puts a key
in front of every one. Usage: make_library.py video.mp4 dest folders per"""
import datetime
import json
import shutil
import sys

video, dest, folders, per = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
start = datetime.date(2001, 1, 1)
for f in range(folders):
    show = f"{dest}/Show {f:03d}"
    for i in range(per):
        day = start + datetime.timedelta(days=i)
        vid = f"v{f:03d}x{i:06d}"
        stem = f"{show}/Episode {i} of show {f} [{vid}]"
        if i == 0:
            import os
            os.makedirs(show, exist_ok=True)
        shutil.copyfile(video, stem + ".mp4")
        with open(stem + ".info.json", "w") as out:
            json.dump({"id": vid, "title": f"Episode {i}", "upload_date": day.strftime("%Y%m%d"),
                       "webpage_url": f"https://video.example.com/watch?v={vid}"}, out)
