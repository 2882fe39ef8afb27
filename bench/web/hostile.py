"""Pages built to exhaust a head reader, for bench/web/hostile.sh.

  hostile.py pages <dir>       writes the local pages
  hostile.py serve <portfile>  serves the loopback answers; writes its port
"""
import http.server
import os
import socketserver
import struct
import sys
import zlib

DEEP = 200_000
ROOT = ('<html><head><meta property="og:title" content="Root title">'
        '<link rel="canonical" href="https://www.deep.example/v/1">')
VIDEO = ('<div itemscope itemtype="http://schema.org/VideoObject">'
         '<meta itemprop="identifier" content="v1"><meta itemprop="name" content="Deep Video">'
         '<meta itemprop="datePublished" content="2023-05-01T10:00:00Z">'
         '<span itemprop="author" itemscope itemtype="http://schema.org/Person">'
         '<meta itemprop="name" content="Deep Show"></span>')
SHORT_META = '<meta name="k" content="v">'
LONG_META = '<meta name="k" content="' + 'v' * 400 + '">'
TWO_VALUE_LINK = '<link rel="alternate-stylesheet" href="https://cdn.example/a.css">'


def pages(out):
    os.makedirs(out, exist_ok=True)
    end = '</head><body></body></html>'
    files = {
        'deep-div-closed': ROOT + '<div itemscope>' * DEEP + VIDEO + '</div>' + '</div>' * DEEP + end,
        'deep-div-open': ROOT + '<div itemscope>' * DEEP + VIDEO + end,
        'deep-span-closed': ROOT + '<span itemscope>' * DEEP + VIDEO + '</div>' + '</span>' * DEEP + end,
        'deep-span-open': ROOT + '<span itemscope>' * DEEP + VIDEO + end,
        'siblings': ROOT + '<div itemscope></div>' * DEEP + VIDEO + '</div>' + end,
        # Each runs into one of the bounds.
        'many-items': '<html><head>' + '<span itemscope>' * 250_000 + end,
        'many-metas': '<html><head>' + SHORT_META * 150_000 + end,
        'many-links': '<html><head>' + TWO_VALUE_LINK * 100_000 + end,
        'long-metas': '<html><head>' + LONG_META * (17 * 2**20 // len(LONG_META)) + end,
        'long-text': '<html><head><title>' + 'x' * (17 * 2**20),
        # Items up to just under the held bound, then text up to the read bound.
        'items-then-text': '<html><head>' + '<span itemscope>' * 230_000 + '<title>' + 'x' * (13 * 2**20),
    }
    for name, text in files.items():
        with open(os.path.join(out, name + '.html'), 'w') as f:
            f.write(text)


def gzip_body(prefix, block, total):
    """A gzip member of `prefix` and then `block` repeated up to `total`
    bytes, made in a second or two: after a full flush the compressor starts
    afresh, so the compressed form of the block repeats too."""
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    start = c.compress(prefix) + c.flush(zlib.Z_FULL_FLUSH)
    first = c.compress(block) + c.flush(zlib.Z_FULL_FLUSH)
    again = c.compress(block) + c.flush(zlib.Z_FULL_FLUSH)
    assert first == again
    count = total // len(block)
    crc = zlib.crc32(prefix)
    for _ in range(count):
        crc = zlib.crc32(block, crc)
    size = len(prefix) + count * len(block)
    head = b'\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff'
    tail = c.flush(zlib.Z_FINISH) + struct.pack('<II', crc, size & 0xffffffff)
    return head + start + first * count + tail


def serve(portfile):
    # 1000 MiB of meta tags in a body of about 2.4 MiB.
    gz = gzip_body(b'<html><head>', SHORT_META.encode() * (2**20 // len(SHORT_META)), 1000 * 2**20)
    items = ('<html><head>' + '<span itemscope>' * 230_000 + '<title>').encode()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = 'HTTP/1.1'

        def log_message(self, *args):
            pass

        def endless(self, first, piece):
            self.send_response(200)
            self.send_header('Content-Type', 'text/html')
            self.send_header('Transfer-Encoding', 'chunked')
            self.end_headers()
            chunk = piece * (65536 // len(piece) + 1)
            try:
                self.wfile.write(b'%x\r\n%s\r\n' % (len(first), first))
                while True:
                    self.wfile.write(b'%x\r\n%s\r\n' % (len(chunk), chunk))
            except OSError:
                pass

        def do_GET(self):
            if self.path == '/endless-short-metas':
                self.endless(b'<html><head>', SHORT_META.encode())
            elif self.path == '/endless-long-metas':
                self.endless(b'<html><head>', LONG_META.encode())
            elif self.path == '/endless-text':
                self.endless(b'<html><head><title>', b'x')
            elif self.path == '/items-then-endless-text':
                self.endless(items, b'x')
            elif self.path == '/gzip':
                self.send_response(200)
                self.send_header('Content-Type', 'text/html')
                self.send_header('Content-Encoding', 'gzip')
                self.send_header('Content-Length', str(len(gz)))
                self.end_headers()
                try:
                    self.wfile.write(gz)
                except OSError:
                    pass
            else:
                self.send_response(404)
                self.send_header('Content-Length', '0')
                self.end_headers()

    class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
        daemon_threads = True

        def handle_error(self, request, client_address):
            pass  # the reader hanging up early is the point

    server = Server(('127.0.0.1', 0), Handler)
    with open(portfile + '.tmp', 'w') as f:
        f.write(str(server.server_address[1]))
    os.rename(portfile + '.tmp', portfile)
    server.serve_forever()


if __name__ == '__main__':
    {'pages': pages, 'serve': serve}[sys.argv[1]](sys.argv[2])
