#!/usr/bin/env python3
"""Writes N HTML pages of about SIZE bytes each into DIR, shaped like real
video pages: a head of 20-60 tags with character references, script and style
blocks and a VideoObject item, then a long body that the reader never needs.

Usage: generate.py DIR [N=2000] [SIZE=204800]"""
import os
import random
import sys


def head(rng, i):
    tags = [
        '<meta charset="utf-8">',
        f'<title>Episode {i} &ndash; Night Desk &amp; Friends</title>',
        '<meta property="og:site_name" content="Night Desk">',
        f'<meta property="og:title" content="Episode {i}: The &quot;Long&quot; Shift &#x2014; Part {i % 7}">',
        f'<meta property="og:description" content="Caf&eacute; talk &amp; news, night {i} &hellip;">',
        f'<meta property="og:url" content="https://www.nightdesk.example/episodes/{i}?a=1&amp;b=2">',
        f'<meta property="og:image" content="https://img.nightdesk.example/{i}.jpg">',
        f'<link rel="canonical" href="https://www.nightdesk.example/episodes/{i}">',
        '<meta name="keywords" content="news, city, late shift, caf&eacute;, &frac12; hour">',
    ]
    for k in range(rng.randint(1, 4)):
        tags.append(f'<meta property="og:video:tag" content="tag{k} &lt;{i}&gt;">')
    filler_kinds = [
        lambda n: f'<meta name="x-filler-{n}" content="value {n} &amp; more &#169; &copy;">',
        lambda n: f'<link rel="preload" href="/static/asset-{n}.js?v={n}&amp;x=1" as="script">',
        lambda n: f'<meta http-equiv="x-dns-prefetch-control" content="on">',
        lambda n: '<script>window.__state = {"a": "<meta name=\\"fake\\">", "n": %d};'
                  % n + ' var s = "' + 'x' * rng.randint(200, 3000) + '";</script>',
        lambda n: '<style>.c%d { color: #%06x; } ' % (n, n) + 'p { margin: 0 } ' * rng.randint(20, 200) + '</style>',
        lambda n: f'<link rel="alternate" type="application/rss+xml" title="Feed {n}" href="/feed/{n}.xml">',
    ]
    # 20-60 tags in all: fill up with the kinds above.
    for n in range(rng.randint(20, 60) - len(tags) - 8):
        tags.append(rng.choice(filler_kinds)(n))
    tags += [
        '<div itemscope itemtype="http://schema.org/VideoObject">',
        f'<meta itemprop="identifier" content="nd-{i:05d}">',
        f'<meta itemprop="name" content="The Long Shift, part {i}">',
        '<meta itemprop="genre" content="Documentary">',
        f'<meta itemprop="datePublished" content="20{10 + i % 14:02d}-0{1 + i % 9}-1{i % 10}T23:30:00-05:00">',
        '<span itemprop="author" itemscope itemtype="http://schema.org/Person">'
        '<meta itemprop="name" content="Night Desk"><link itemprop="url" href="https://www.nightdesk.example/"></span>',
        '</div>',
    ]
    return '<!DOCTYPE html>\n<html lang="en"><head>\n' + '\n'.join(tags) + '\n</head>\n'


def body(rng, size):
    parts = ['<body>\n']
    total = 0
    n = 0
    while total < size:
        p = (f'<div class="row r{n}"><p>Paragraph {n} with <a href="/x/{n}">a link</a> &amp; text '
             + 'lorem ipsum dolor sit amet ' * rng.randint(5, 40) + '</p></div>\n')
        parts.append(p)
        total += len(p)
        n += 1
    parts.append('</body></html>\n')
    return ''.join(parts)


def main():
    out = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
    size = int(sys.argv[3]) if len(sys.argv) > 3 else 204800
    os.makedirs(out, exist_ok=True)
    rng = random.Random(4711)
    for i in range(count):
        h = head(rng, i)
        page = h + body(rng, size - len(h))
        with open(os.path.join(out, f'page{i:05d}.html'), 'w', encoding='utf-8') as f:
            f.write(page)


if __name__ == '__main__':
    main()
