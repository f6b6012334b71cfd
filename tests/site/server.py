#!/usr/bin/env python3
"""The fixture site: a miniature of the real site over HTTPS, plus a small
control surface under /__test/ that tests use to shape answers and to read
what pages reported.

  server.py --cert site.pem --key site.key [--port 443] [--root DIR]

Control (all JSON):
  POST /__test/report          a page's observation; stored with a time
  GET  /__test/reports         stored observations (?since=N for index >= N)
  GET  /__test/requests        every request seen: method, path, headers, time,
                               peer (address, port)
  POST /__test/route           {"path": P, "status": S, "body": B, "type": T,
                                "delay": seconds, "headers": {...},
                                "cookies": [Set-Cookie values]} overrides P
                                (P "*": every path without a route of its own);
                                a Cache-Control header replaces "no-store";
                               {"path": P, "drop": true} resets the connection
                               instead of answering;
                               {"path": P, ..., "until": Q, "until_after": N}
                               sends the first N bytes of the body, then the
                               rest once a request for Q has been seen
  GET  /__test/wait?path=P&timeout=T
                               answers {"seen": true} once a request for P has
                               been seen, or {"seen": false} after T seconds:
                               lets a page wait for the client's own requests
  POST /__test/reset           forget overrides, reports and the request log
"""
import argparse
import json
import mimetypes
import os
import socket
import ssl
import struct
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from urllib.parse import urlsplit, parse_qs

LOCK = threading.Lock()
# Notified with LOCK held whenever a request is logged.
SEEN = threading.Condition(LOCK)
STATE = {"reports": [], "requests": [], "routes": {}}


def reset():
    with LOCK:
        STATE["reports"].clear()
        STATE["requests"].clear()
        STATE["routes"].clear()


def render_part(root, part):
    """A site page kept as its title and <main> only, set into the site's
    one layout (header, footer), as the real site's generator does."""
    text = part.read_text(encoding="utf-8")
    title, _, main = text.partition("</title>")
    title = title.replace("<title>", "").strip()
    layout = (root / "_layout.html").read_text(encoding="utf-8")
    return layout.replace("{{title}}", title).replace("{{main}}", main.strip())


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root = Path(".")

    def log_message(self, fmt, *args):  # quiet: tests read the log through /__test/requests
        pass

    def _send(self, status, body, ctype="application/json", headers=None, cookies=()):
        if isinstance(body, str):
            body = body.encode()
        headers = headers or {}
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        if not any(k.lower() == "cache-control" for k in headers):
            self.send_header("Cache-Control", "no-store")
        for k, v in headers.items():
            self.send_header(k, v)
        for cookie in cookies:
            self.send_header("Set-Cookie", cookie)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def _json(self, value, status=200):
        self._send(status, json.dumps(value, ensure_ascii=False))

    def _body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def _record(self, path):
        with LOCK:
            STATE["requests"].append({
                "method": self.command, "path": path, "time": time.time(),
                "peer": list(self.client_address[:2]),
                "headers": {k.lower(): v for k, v in self.headers.items()},
            })
            SEEN.notify_all()

    def do_OPTIONS(self):
        self.send_response(204)
        self.send_header("Access-Control-Allow-Origin", "*")
        self.send_header("Access-Control-Allow-Headers", "*")
        self.send_header("Access-Control-Allow-Methods", "GET, POST")
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_POST(self):
        url = urlsplit(self.path)
        body = self._body()
        if url.path == "/__test/report":
            try:
                value = json.loads(body or b"null")
            except ValueError:
                value = None
            # Tests read reports as objects; a beacon that lost its body on the
            # way (a page torn down mid-send) is kept, marked, so counts stay right.
            if not isinstance(value, dict):
                value = {"kind": "invalid", "body": body.decode("utf-8", "replace")}
            with LOCK:
                STATE["reports"].append({"time": time.time(), "data": value})
            return self._send(204, b"", headers={"Access-Control-Allow-Origin": "*"})
        if url.path == "/__test/route":
            spec = json.loads(body)
            with LOCK:
                STATE["routes"][spec["path"]] = spec
            return self._json({"ok": True})
        if url.path == "/__test/reset":
            reset()
            return self._json({"ok": True})
        self._record(url.path)
        self._serve(url)

    def do_HEAD(self):
        self.do_GET()

    def do_GET(self):
        url = urlsplit(self.path)
        if url.path == "/__test/reports":
            since = int(parse_qs(url.query).get("since", ["0"])[0])
            with LOCK:
                return self._json(STATE["reports"][since:])
        if url.path == "/__test/requests":
            with LOCK:
                return self._json(list(STATE["requests"]))
        if url.path == "/__test/wait":
            query = parse_qs(url.query)
            path, timeout = query["path"][0], min(float(query.get("timeout", ["10"])[0]), 60)
            with SEEN:
                seen = SEEN.wait_for(lambda: any(r["path"] == path for r in STATE["requests"]), timeout)
            return self._json({"seen": bool(seen)})
        self._record(url.path)
        self._serve(url)

    def _serve(self, url):
        with LOCK:
            route = STATE["routes"].get(url.path) or STATE["routes"].get("*")
        if route:
            if route.get("delay"):
                time.sleep(float(route["delay"]))
            if route.get("trickle"):
                return self._trickle(route)
            if route.get("until"):
                return self._until(route)
            if route.get("drop"):
                return self._drop()
            body = route.get("body", "")
            if route.get("body_hex") is not None:
                body = bytes.fromhex(route["body_hex"])
            return self._send(int(route.get("status", 200)), body,
                              route.get("type", "application/json"), route.get("headers"),
                              route.get("cookies", ()))
        path = self.root / url.path.lstrip("/")
        try:
            path = path.resolve()
            path.relative_to(self.root)
        except (ValueError, OSError):
            return self._send(404, "not found", "text/plain")
        if path.is_dir():
            path = path / "index.html"
        if not path.is_file() and path.suffix == ".html":
            part = path.with_suffix(".part.html")
            if part.is_file():
                return self._send(200, render_part(self.root, part), "text/html; charset=utf-8")
        if not path.is_file():
            notfound = self.root / "404.html"
            body = notfound.read_bytes() if notfound.is_file() else b"not found"
            return self._send(404, body, "text/html; charset=utf-8")
        ctype = mimetypes.guess_type(path.name)[0] or "application/octet-stream"
        if ctype.startswith("text/") or ctype in ("application/javascript", "application/json"):
            ctype += "; charset=utf-8"
        self._send(200, path.read_bytes(), ctype)

    def _drop(self):
        """Ends the connection with a reset and no answer, as a network that
        fails mid-request does."""
        self.close_connection = True
        try:
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.connection.close()
        except OSError:
            pass

    def _send_head(self, route, length):
        """The status line and headers of a route answered piece by piece."""
        self.send_response(int(route.get("status", 200)))
        self.send_header("Content-Type", route.get("type", "application/json"))
        self.send_header("Content-Length", str(length))
        for k, v in (route.get("headers") or {}).items():
            self.send_header(k, v)
        self.end_headers()

    def _until(self, route):
        """Sends the body in two parts, the second once a request for
        route["until"] has been seen (or after a minute)."""
        body = bytes.fromhex(route["body_hex"]) if route.get("body_hex") is not None else route.get("body", "").encode()
        first = int(route.get("until_after", len(body) // 2))
        self._send_head(route, len(body))
        try:
            self.wfile.write(body[:first])
            self.wfile.flush()
            with SEEN:
                SEEN.wait_for(lambda: any(r["path"] == route["until"] for r in STATE["requests"]), 60)
            self.wfile.write(body[first:])
            self.wfile.flush()
        except OSError:
            pass

    def _trickle(self, route):
        """Sends a body one byte at a time, `trickle` seconds apart."""
        body = route.get("body", "").encode()
        self._send_head(route, len(body))
        try:
            for b in body:
                self.wfile.write(bytes([b]))
                self.wfile.flush()
                time.sleep(float(route["trickle"]))
        except OSError:
            pass


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cert", required=True)
    ap.add_argument("--key", required=True)
    ap.add_argument("--host", default="127.0.0.1")
    ap.add_argument("--port", type=int, default=443)
    ap.add_argument("--root", default=str(Path(__file__).resolve().parent / "public"))
    args = ap.parse_args()

    Handler.root = Path(args.root).resolve()
    server = ThreadingHTTPServer((args.host, args.port), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    # The handshake happens in the handler's thread, so a client that never
    # finishes one (a cancelled probe, a test's stalled socket) holds up nobody.
    server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    print(f"serving {Handler.root} on https://{args.host}:{args.port}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
