"""The peer: one Python process reading the same tags with mutagen."""
import sys

import mutagen

KEYS = ("\xa9nam", "\xa9ART", "\xa9art", "\xa9day", "\xa9cmt")

for path in sys.argv[1:]:
    f = mutagen.File(path)
    tags = f.tags if f is not None else None
    if tags is None:
        continue
    found = {k: tags[k][0] for k in KEYS if k in tags}
