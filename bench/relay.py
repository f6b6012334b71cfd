#!/usr/bin/env python3
"""A network with a round-trip time, between the programs and the fixture
site: a TCP relay that holds every chunk, in each direction, for half the
round trip before passing it on, in order and unchanged.

  relay.py --listen 127.0.0.1:443 --to 127.0.0.1:4443 --rtt-ms 50

The kernel accepts a loopback connection at once, so the TCP handshake's
round trip would be lost; the relay adds it to the first chunk the program
sends on each connection instead (what a program sends right after connect
reaches the server one and a half round trips later, as it does over a real
network). Bandwidth is not limited. Runs in a process of its own so that
the harness's threads (the fixture server, the memory sampler) cannot hold
its chunks up. Prints "ready" once it listens.
"""
import argparse
import asyncio
import socket
import sys
import time

CHUNK = 65536


async def pipe(reader, writer, delay, first_extra):
    """Copies reader to writer, each chunk `delay` seconds after it was read
    (the first one `first_extra` later still), keeping order; passes EOF on
    the same way."""
    queue = asyncio.Queue()

    async def read():
        extra = first_extra
        try:
            while True:
                data = await reader.read(CHUNK)
                queue.put_nowait((time.monotonic() + delay + extra, data))
                extra = 0
                if not data:
                    return
        except (ConnectionError, OSError):
            queue.put_nowait((time.monotonic() + delay, None))

    async def write():
        try:
            while True:
                due, data = await queue.get()
                left = due - time.monotonic()
                if left > 0:
                    await asyncio.sleep(left)
                if data is None:  # the other side failed: so does this one
                    writer.transport.abort()
                    return
                if not data:
                    if writer.can_write_eof():
                        writer.write_eof()
                    return
                writer.write(data)
                await writer.drain()
        except (ConnectionError, OSError):
            pass

    reading = asyncio.ensure_future(read())
    await write()
    reading.cancel()


async def serve_one(reader, writer, upstream, delay):
    sock = writer.get_extra_info("socket")
    if sock is not None:
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    try:
        up_reader, up_writer = await asyncio.open_connection(*upstream)
    except OSError:
        writer.transport.abort()
        return
    up_writer.get_extra_info("socket").setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    # The program's first chunk also waits for the TCP handshake's round trip.
    await asyncio.gather(pipe(reader, up_writer, delay, 2 * delay), pipe(up_reader, writer, delay, 0))
    for w in (writer, up_writer):
        w.close()


def address(text):
    host, _, port = text.rpartition(":")
    return host, int(port)


async def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--listen", type=address, required=True)
    ap.add_argument("--to", type=address, required=True)
    ap.add_argument("--rtt-ms", type=float, required=True)
    args = ap.parse_args()
    delay = args.rtt_ms / 2000
    server = await asyncio.start_server(lambda r, w: serve_one(r, w, args.to, delay), *args.listen,
                                        reuse_address=True, backlog=256)
    print("ready", flush=True)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
