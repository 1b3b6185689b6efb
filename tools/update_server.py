#!/usr/bin/env python3
"""A local web server for trying the update: serves one folder on 127.0.0.1 with a port of the
system's choice (printed as the first line), every answer with its Content-Length. Files whose
name ends with "_" (downloads) are sent at --rate bytes per second, so the update window can be
watched. Stop it by its process id."""
import argparse
import http.server
import os
import sys
import time


def handler_for(folder, rate):
    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            path = os.path.normpath(os.path.join(folder, self.path.lstrip("/").split("?")[0]))
            if not path.startswith(os.path.abspath(folder) + os.sep) or not os.path.isfile(path):
                self.send_error(404)
                return
            with open(path, "rb") as f:
                body = f.read()
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            block = 64 * 1024
            for start in range(0, len(body), block):
                self.wfile.write(body[start:start + block])
                if rate and path.endswith("_"):
                    time.sleep(block / rate)

        def log_message(self, *args):
            pass

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--rate", type=int, default=0, help="bytes per second for downloads")
    args = parser.parse_args()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler_for(os.path.abspath(args.folder), args.rate))
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
