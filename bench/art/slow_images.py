"""A loopback web server that answers every GET after a fixed delay with the
same picture (the file given), kept out of caches. Prints its port on the
first line of standard output, then serves until killed.
Usage: slow_images.py <picture> [delay-seconds]"""
import http.server
import sys
import time

PICTURE = open(sys.argv[1], "rb").read()
DELAY = float(sys.argv[2]) if len(sys.argv) > 2 else 0.1


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True

    def do_GET(self):
        time.sleep(DELAY)
        self.send_response(200)
        self.send_header("Content-Type", "image/jpeg")
        self.send_header("Cache-Control", "no-store")
        self.send_header("Content-Length", str(len(PICTURE)))
        self.end_headers()
        self.wfile.write(PICTURE)

    def log_message(self, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 128


server = Server(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
