"""The lesson's FTP server, where students hand in their recordings.

Run with Debian's /usr/bin/python3 (python3-pyftpdlib). One account with full rights on --root;
passive data connections on --passive-ports of the same address. Once it listens it writes
"ready" to --ready-file; a failed bind prints why on standard error and exits with status 3.
Logins and received files are logged to --log.
"""

import argparse
import logging
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--address", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=21)
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True, help="NAME:PASSWORD")
    parser.add_argument("--passive-ports", default="30000-30019")
    parser.add_argument("--log", required=True)
    parser.add_argument("--ready-file", required=True)
    args = parser.parse_args()

    logging.basicConfig(filename=args.log, level=logging.INFO,
                        format="%(asctime)s %(message)s")
    name, _, password = args.user.partition(":")
    authorizer = DummyAuthorizer()
    authorizer.add_user(name, password, args.root, perm="elradfmwMT")

    class Handler(FTPHandler):
        pass

    Handler.authorizer = authorizer
    Handler.banner = "lesson hand-in server ready"
    low, high = (int(p) for p in args.passive_ports.split("-"))
    Handler.passive_ports = range(low, high + 1)

    try:
        server = FTPServer((args.address, args.port), Handler)
    except OSError as e:
        print("FTP server: cannot listen on %s port %d: %s"
              % (args.address, args.port, e.strerror or e), file=sys.stderr)
        sys.exit(3)
    tmp = args.ready_file + ".tmp"
    with open(tmp, "w") as f:
        f.write("ready\n")
    os.rename(tmp, args.ready_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
