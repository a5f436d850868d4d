"""A small FTP server for the upload tests, on loopback.

Run with Debian's /usr/bin/python3 (python3-pyftpdlib). It binds 127.0.0.1 on a free port,
writes that port to --port-file once it listens, and serves until its standard input closes
(so it never outlives the test that started it) or it is terminated.

Each --user NAME:PASSWORD account gets full rights on --root. Server events go, one per line,
to --events: "login NAME", "failed NAME", "received PATH", "incomplete PATH", "logout NAME".
--throttle BYTES caps upload speed per transfer; --tls CERT.pem requires explicit TLS on the
control and data connections. (pyftpdlib 1.5.7 drops libcurl's TLS data connections, so with
--tls only the encrypted login can be observed, not a finished upload.)
"""

import argparse
import logging
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--events", required=True)
    parser.add_argument("--user", action="append", default=[])
    parser.add_argument("--passive-ports", default="")
    parser.add_argument("--throttle", type=int, default=0)
    parser.add_argument("--tls", default="")
    args = parser.parse_args()

    logging.basicConfig(level=logging.WARNING)
    authorizer = DummyAuthorizer()
    for account in args.user:
        name, _, password = account.partition(":")
        authorizer.add_user(name, password, args.root, perm="elradfmwMT")

    base = FTPHandler
    if args.tls:
        from pyftpdlib.handlers import TLS_FTPHandler
        base = TLS_FTPHandler

    events = open(args.events, "a", buffering=1)

    class Handler(base):
        # Login events are written before the server replies, so a client that has its
        # answer finds the event already there.
        def handle_auth_success(self, home, password, msg_login):
            events.write("login %s\n" % self.username)
            super().handle_auth_success(home, password, msg_login)

        def handle_auth_failed(self, msg, password):
            events.write("failed %s\n" % self.username)
            super().handle_auth_failed(msg, password)

        def on_file_received(self, file):
            events.write("received %s\n" % os.path.relpath(file, args.root))

        def on_incomplete_file_received(self, file):
            events.write("incomplete %s\n" % os.path.relpath(file, args.root))

        def on_logout(self, username):
            events.write("logout %s\n" % username)

    Handler.authorizer = authorizer
    Handler.banner = "test server ready"
    Handler.auth_failed_timeout = 0.05
    if args.tls:
        Handler.certfile = args.tls
        Handler.tls_control_required = True
        Handler.tls_data_required = True
    if args.passive_ports:
        low, high = (int(p) for p in args.passive_ports.split("-"))
        Handler.passive_ports = range(low, high + 1)
    if args.throttle > 0:
        dtp = ThrottledDTPHandler
        dtp.read_limit = args.throttle
        dtp.write_limit = args.throttle
        Handler.dtp_handler = dtp

    server = FTPServer(("127.0.0.1", 0), Handler)
    port = server.socket.getsockname()[1]
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write("%d\n" % port)
    os.rename(tmp, args.port_file)

    def watch_stdin():
        sys.stdin.buffer.read()
        os._exit(0)

    threading.Thread(target=watch_stdin, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
