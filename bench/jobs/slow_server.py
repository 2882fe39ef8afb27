"""A loopback web server that answers every GET after a fixed delay, with a
small page titled after the path or, given a picture file, with that
picture; kept out of caches (so every run fetches). Prints its port on the
first line of standard output, then serves until killed.
Usage: slow_server.py [delay-seconds] [picture]"""
import http.server
import sys
import time

DELAY = float(sys.argv[1]) if len(sys.argv) > 1 else 0.1
PICTURE = open(sys.argv[2], "rb").read() if len(sys.argv) > 2 else None


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body go out in separate writes; without this the body
    # would wait for the client's delayed acknowledgement.
    disable_nagle_algorithm = True

    def do_GET(self):
        time.sleep(DELAY)
        if PICTURE is not None:
            body, kind = PICTURE, "image/jpeg"
        else:
            name = self.path.strip("/").replace("/", " ")
            body = (
                '<html><head><meta property="og:title" content="Page %s">'
                '<meta property="og:description" content="About %s"></head><body></body></html>' % (name, name)
            ).encode()
            kind = "text/html"
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Cache-Control", "no-store")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 128


server = Server(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
