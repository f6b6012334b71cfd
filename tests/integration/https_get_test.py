#!/usr/bin/env python3
"""The HTTPS server that https_get_test talks to: 127.0.0.1, an ephemeral
port (printed on the first line of stdout), one certificate, and answers
shaped by the path:

  /body/HEX            200 with exactly those bytes
  /status/CODE         that status with a manifest naming 9.9.9
  /redirect/N          N redirects in a row (each with a body of its own),
                       then 200 with a manifest naming 1.0.2
  /loop                redirects to itself
  /to-http             redirects to plain http
  /size/N              a manifest naming 1.0.2 padded with spaces to N bytes
  /size-chunked/N      the same, chunked, with no declared length
  /trickle             a declared body sent one byte every half second (30 s)
  /stall               nothing for 30 s, then an answer
  /delay/MS            a manifest naming 1.0.2, sent MS milliseconds after
                       the connection was accepted
  /echo                the request head as the client sent it
"""
import argparse
import socket
import ssl
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

MANIFEST = b'{"version":"1.0.2"}'


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def send(self, status, body=b"", headers=()):
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        parts = self.path.strip("/").split("/")
        kind, arg = parts[0], (parts[1] if len(parts) > 1 else "")
        port = self.server.server_address[1]
        try:
            if kind == "body":
                self.send(200, bytes.fromhex(arg))
            elif kind == "status":
                self.send(int(arg), b'{"version":"9.9.9"}')
            elif kind == "redirect":
                n = int(arg)
                if n == 0:
                    self.send(200, MANIFEST)
                else:
                    self.send(301, b'{"version":"7.7.7"} redirect body', [("Location", f"/redirect/{n - 1}")])
            elif kind == "loop":
                self.send(301, b"", [("Location", "/loop")])
            elif kind == "to-http":
                self.send(302, b"", [("Location", f"http://127.0.0.1:{port}/body/{MANIFEST.hex()}")])
            elif kind == "size":
                self.send(200, MANIFEST.ljust(int(arg), b" "))
            elif kind == "size-chunked":
                self.chunked(MANIFEST.ljust(int(arg), b" "))
            elif kind == "trickle":
                self.trickle(MANIFEST.ljust(60, b" "), 0.5)
            elif kind == "delay":
                # Counted from the accept, which is as close to the moment
                # the client issued the request as the server can see.
                time.sleep(max(0.0, self.request.accepted_at + int(arg) / 1000 - time.monotonic()))
                self.send(200, MANIFEST)
            elif kind == "stall":
                time.sleep(30)
                self.send(200, MANIFEST)
            elif kind == "echo":
                head = self.requestline + "\r\n" + str(self.headers)
                self.send(200, head.encode("latin-1"))
            else:
                self.send(404, b"no such case")
        except (OSError, ssl.SSLError):
            pass  # the client gave up, as several cases want it to

    def chunked(self, body):
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        step = 64 * 1024
        for i in range(0, len(body), step):
            chunk = body[i:i + step]
            self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
        self.wfile.write(b"0\r\n\r\n")

    def trickle(self, body, interval):
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        for byte in body:
            self.wfile.write(bytes([byte]))
            self.wfile.flush()
            time.sleep(interval)


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def process_request(self, request, client_address):
        # Stamped here, on the accepting thread, before the handler's thread
        # exists or the handshake starts.
        request.accepted_at = time.monotonic()
        super().process_request(request, client_address)

    def handle_error(self, request, client_address):
        pass  # refused handshakes are part of the tests


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cert", required=True)
    ap.add_argument("--key", required=True)
    args = ap.parse_args()
    server = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    # The handshake happens in the handler's thread, so a client that never
    # finishes one holds up nobody else.
    server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
