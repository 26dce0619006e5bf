#!/usr/bin/env python3
"""Serves the browser build's folder as a static host should: each file in its precompressed copy
(.br, else .gz, left beside it by the build) when the browser accepts that encoding, with the
original's type, `Content-Encoding` and `Vary: Accept-Encoding`; an ETag, so a browser (and the
service worker's install) revalidates with a 304 instead of downloading a file again. One log line
per request: method, path, status, bytes sent and encoding.

    python3 serve_web.py [--bind ADDRESS] [--port PORT] [--log FILE] FOLDER
"""
import argparse
import email.utils
import http.server
import os
import socketserver
import sys
import urllib.parse

ENCODINGS = (('br', '.br'), ('gzip', '.gz'))
TYPES = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.wasm': 'application/wasm',
    '.data': 'application/octet-stream',
    '.webmanifest': 'application/manifest+json',
    '.json': 'application/json',
    '.png': 'image/png',
    '.svg': 'image/svg+xml',
    '.ico': 'image/x-icon',
}


def accepted(header):
    """The encodings an Accept-Encoding header allows (q=0 refuses one)."""
    allowed = set()
    for part in header.split(','):
        fields = part.strip().split(';')
        name = fields[0].strip().lower()
        quality = 1.0
        for field in fields[1:]:
            key, _, value = field.strip().partition('=')
            if key == 'q':
                try:
                    quality = float(value)
                except ValueError:
                    quality = 0.0
        if name and quality > 0:
            allowed.add(name)
    return allowed


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    folder = '.'
    log = sys.stderr

    def do_GET(self):
        self.send(body=True)

    def do_HEAD(self):
        self.send(body=False)

    def resolve(self):
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        parts = [p for p in path.split('/') if p not in ('', '.')]
        if '..' in parts:
            return None
        full = os.path.join(self.folder, *parts)
        if os.path.isdir(full):
            full = os.path.join(full, 'index.html')
        return full if os.path.isfile(full) else None

    def send(self, body):
        original = self.resolve()
        if original is None:
            self.answer(404, b'not found\n', {'Content-Type': 'text/plain; charset=utf-8'}, body, '')
            return
        served, encoding = original, ''
        allowed = accepted(self.headers.get('Accept-Encoding', ''))
        for name, suffix in ENCODINGS:
            if name in allowed and os.path.isfile(original + suffix):
                served, encoding = original + suffix, name
                break
        stat = os.stat(served)
        tag = '"%x-%x%s"' % (int(stat.st_mtime_ns // 1000), stat.st_size, '-' + encoding if encoding else '')
        headers = {
            'Content-Type': TYPES.get(os.path.splitext(original)[1], 'application/octet-stream'),
            'ETag': tag,
            'Last-Modified': email.utils.formatdate(stat.st_mtime, usegmt=True),
            # Kept, but checked with the server at each use: a new build is seen at once.
            'Cache-Control': 'no-cache',
            'Vary': 'Accept-Encoding',
        }
        if encoding:
            headers['Content-Encoding'] = encoding
        wanted = [t.strip() for t in self.headers.get('If-None-Match', '').split(',') if t.strip()]
        if tag in wanted or '*' in wanted:
            self.answer(304, b'', headers, False, encoding)
            return
        with open(served, 'rb') as f:
            data = f.read()
        self.answer(200, data, headers, body, encoding)

    def answer(self, status, data, headers, body, encoding):
        self.send_response_only(status)
        self.send_header('Date', self.date_time_string())
        for key, value in headers.items():
            self.send_header(key, value)
        if status != 304:
            self.send_header('Content-Length', str(len(data)))
        self.end_headers()
        sent = 0
        if body and status != 304:
            self.wfile.write(data)
            sent = len(data)
        self.log.write('%s %s %d %d %s\n' % (self.command, self.path, status, sent, encoding or '-'))
        self.log.flush()

    def log_message(self, *args):
        pass  # one line per request, written by answer()


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser(description='Serves the browser build with its precompressed files.')
    parser.add_argument('folder')
    parser.add_argument('--bind', default='0.0.0.0')
    parser.add_argument('--port', type=int, default=8080)
    parser.add_argument('--log', help='the request log (default: standard error)')
    options = parser.parse_args()
    Handler.folder = os.path.abspath(options.folder)
    if options.log:
        Handler.log = open(options.log, 'a', encoding='utf-8')
    with Server((options.bind, options.port), Handler) as server:
        server.serve_forever()


if __name__ == '__main__':
    main()
