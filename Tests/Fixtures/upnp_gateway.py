#!/usr/bin/env python3
"""A scripted UPnP gateway on loopback: serves a device description and answers the WAN
connection actions, recording every request as a JSON line. Test peer only."""
import argparse, json, sys
from http.server import BaseHTTPRequestHandler, HTTPServer

ap = argparse.ArgumentParser()
ap.add_argument("--port", type=int, required=True)
ap.add_argument("--log", required=True)
ap.add_argument("--ppp-first", action="store_true", help="list a PPP service before the IP service")
ap.add_argument("--empty-address", action="store_true", help="answer GetExternalIPAddress with an empty element")
ap.add_argument("--control", default="/ctl", help="control URL as written in the description")
ap.add_argument("--external", default="198.51.100.7")
ap.add_argument("--endless", action="store_true", help="send a device description that never ends")
args = ap.parse_args()

def service(kind, control):
    return ("<service><serviceType>urn:schemas-upnp-org:service:%s:1</serviceType>"
            "<controlURL>%s</controlURL></service>" % (kind, control))

def description():
    services = [service("WANIPConnection", args.control)]
    if args.ppp_first:
        services.insert(0, service("WANPPPConnection", "/ppp"))
    return ("<?xml version=\"1.0\"?><root><device><serviceList>%s</serviceList></device></root>"
            % "".join(services)).encode()

class Handler(BaseHTTPRequestHandler):
    def record(self, body):
        with open(args.log, "a") as f:
            f.write(json.dumps({"method": self.command, "path": self.path,
                                "soapaction": self.headers.get("SOAPAction"),
                                "body": body}) + "\n")

    def reply(self, status, body):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        self.record("")
        if args.endless:
            self.send_response(200)
            self.end_headers()
            try:
                while True:
                    self.wfile.write(b"<root>" * 10000)
            except OSError:
                return
        self.reply(200, description())

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0))).decode()
        self.record(body)
        action = (self.headers.get("SOAPAction") or "").strip('"').split("#")[-1]
        if action == "GetExternalIPAddress":
            value = "<NewExternalIPAddress/>" if args.empty_address else \
                "<NewExternalIPAddress>%s</NewExternalIPAddress>" % args.external
            self.reply(200, ("<s:Envelope><s:Body><u:GetExternalIPAddressResponse>%s"
                             "</u:GetExternalIPAddressResponse></s:Body></s:Envelope>" % value).encode())
        else:
            self.reply(200, b"<s:Envelope><s:Body/></s:Envelope>")

    def log_message(self, *a):
        pass

HTTPServer(("127.0.0.1", args.port), Handler).serve_forever()
