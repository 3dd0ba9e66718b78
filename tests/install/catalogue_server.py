#!/usr/bin/env python3
"""A catalogue file server on 127.0.0.1 for the installed-program test: one car more than
the shipped catalogue, so the program fetches every car's list. Prints its port."""
import http.server
import json
import sys

CARS = ["Touring Coupe", "Hill Climber"]


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if not self.path.startswith("/ASHX/DownloadFile_ENHandler.ashx"):
            self.send_error(404)
            return
        if "?id=" in self.path:
            body = {"Result": True, "FunctionNo": 2,
                    "Data": [{"SortNo": 0, "CustomizeName": "No Function"},
                             {"SortNo": 1, "CustomizeName": "Horn"}]}
        else:
            body = {"Result": True, "FunctionNo": len(CARS),
                    "Data": [{"ID": str(3000 + i), "CarTypeName": n} for i, n in enumerate(CARS)]}
        data = json.dumps(body).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)
        sys.stderr.write("GET %s\n" % self.path)
        sys.stderr.flush()

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
