#!/usr/bin/env python3
"""Loopback HTTPS rig for the download and account tests, and the local content server.

    rig.py DIR
    rig.py --content [--ca-dir CA_DIR] [--slow RATE] DIR

Makes a throw-away CA (tests/rig/make-ca) in DIR/ca, generates a few files under DIR/www, starts nginx
on free loopback ports (trusted HTTPS, plain HTTP, HTTPS with an untrusted certificate) plus a small Python
server for the answers nginx will not give, writes DIR/rig.json and prints "READY DIR/rig.json".

With --content it is the local content server of `make run` instead: one nginx HTTPS server on a free
127.0.0.1 port (the port of its last start in DIR again while it is free, so that what the application
left unfinished resumes against the same address), certificate from the CA in CA_DIR (default DIR/ca,
made when missing), serving the catalogue, download descriptors and packages that content.py generates
under DIR/www (see tests/rig/content/README.md); rig.json then holds "base_url", "https_port", "ca",
"www", "access_log", "nginx_pid", "pid" and "slow_rate". With --slow it sends each package file at RATE bytes
a second at most (nginx's limit_rate, which holds per connection: "128k", "1m"), so that a download lasts long
enough to be paused.

Everything stops when standard input reaches end of file (the test process that started the rig ended
or closed its end of the pipe), on SIGTERM/SIGINT, or when the parent process dies.

Access logs (one line per request, both servers use the same layout; the content server has no Python server):
    DIR/logs/access.log      nginx
    DIR/logs/py-access.log   Python server
    <status> <method> "<request uri>" range="<Range>" if_range="<If-Range>" sent=<body bytes> port=<port>
The content server's lines end in " time=<seconds spent on the request>" too.
"""

import ctypes
import hashlib
import json
import os
import random
import re
import signal
import socket
import ssl
import subprocess
import sys
import threading
import time
from email.utils import formatdate
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, unquote, urlsplit

HERE = os.path.dirname(os.path.abspath(__file__))
# A rate as nginx's limit_rate takes it: bytes a second, or kilo- or megabytes with "k" or "m".
SLOW_RATE = re.compile(r"[1-9][0-9]{0,8}[kKmM]?")
PR_SET_PDEATHSIG = 1


def die_with_parent(sig=signal.SIGTERM):
    """Asks the kernel to signal this process when its parent ends (Linux only)."""
    try:
        ctypes.CDLL("libc.so.6", use_errno=True).prctl(PR_SET_PDEATHSIG, int(sig), 0, 0, 0)
    except OSError:
        pass


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def port_is_free(port):
    """True when nothing listens on the loopback port. Bound as nginx binds, with SO_REUSEADDR: the
    connections of the last run that linger in TIME_WAIT do not keep nginx from it."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            s.bind(("127.0.0.1", port))
        except OSError:
            return False
    return True


def have_ipv6_loopback():
    try:
        with socket.socket(socket.AF_INET6, socket.SOCK_STREAM) as s:
            s.bind(("::1", 0))
        return True
    except OSError:
        return False


# --------------------------------------------------------------------------------------------------
# Generated content

def write_file(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def make_www(www):
    rnd = random.Random(20261214)
    write_file(os.path.join(www, "hello.txt"), b"Hello from the rig\n")
    write_file(os.path.join(www, "empty.bin"), b"")
    write_file(os.path.join(www, "small.bin"), rnd.randbytes(64 * 1024))
    write_file(os.path.join(www, "medium.bin"), rnd.randbytes(4 * 1024 * 1024))
    write_file(os.path.join(www, "with space.txt"), b"a name with a space\n")
    # A fixed file time, so tests can compare it with what the server announces.
    fixed = os.path.join(www, "hello.txt")
    os.utime(fixed, (1614693909, 1614693909))  # 2021-03-02 14:05:09 UTC


# --------------------------------------------------------------------------------------------------
# nginx

NGINX_CONF = """\
daemon off;
master_process off;
pid {dir}/nginx.pid;
error_log {dir}/logs/error.log warn;
events {{ worker_connections 256; }}
http {{
    types {{ text/plain txt; application/octet-stream bin; application/json json; application/xml xml; }}
    default_type application/octet-stream;
    client_body_temp_path {dir}/tmp/body;
    proxy_temp_path {dir}/tmp/proxy;
    fastcgi_temp_path {dir}/tmp/fastcgi;
    uwsgi_temp_path {dir}/tmp/uwsgi;
    scgi_temp_path {dir}/tmp/scgi;
    log_format rig '$status $request_method "$request_uri" range="$http_range" if_range="$http_if_range" sent=$body_bytes_sent port=$server_port';
    access_log {dir}/logs/access.log rig;
    sendfile on;
    tcp_nopush on;
    keepalive_timeout 30;
    server_tokens off;

    server {{
        listen 127.0.0.1:{https_port} ssl;
        {https_v6}
        server_name localhost;
        ssl_certificate {dir}/ca/server.pem;
        ssl_certificate_key {dir}/ca/server.key;
        root {dir}/www;
        {common}
    }}

    server {{
        listen 127.0.0.1:{http_port};
        {http_v6}
        server_name localhost;
        root {dir}/www;
        # A plain-http address that sends the client on to the server whose certificate nobody trusts.
        location /to-untrusted/ {{
            rewrite ^/to-untrusted/(.*)$ https://127.0.0.1:{untrusted_port}/$1 redirect;
        }}
        # ... and one that sends it on to the trusted HTTPS server.
        location /to-https/ {{
            rewrite ^/to-https/(.*)$ https://127.0.0.1:{https_port}/$1 redirect;
        }}
        {common}
    }}

    server {{
        listen 127.0.0.1:{untrusted_port} ssl;
        server_name localhost;
        ssl_certificate {dir}/ca/untrusted.pem;
        ssl_certificate_key {dir}/ca/untrusted.key;
        root {dir}/www;
    }}
}}
"""

NGINX_COMMON = """\
        # Every file of the www folder again, sent slowly.
        location /slow/ {{
            alias {dir}/www/;
            limit_rate {slow_rate};
        }}
        location /error/ {{ return 500 "rig error\\n"; }}
        location /unavailable/ {{ return 503 "rig unavailable\\n"; }}
        location /redirect/ {{
            rewrite ^/redirect/(.*)$ /$1 redirect;
        }}
        # A hardened server: a HEAD has its connection closed unanswered, every other request is served.
        location /no-head/ {{
            alias {dir}/www/;
            if ($request_method = HEAD) {{ return 444; }}
        }}
"""


CONTENT_NGINX_CONF = """\
daemon off;
master_process off;
pid {dir}/nginx.pid;
error_log {dir}/logs/error.log warn;
events {{ worker_connections 256; }}
http {{
    types {{
        text/html html; text/plain txt; application/json json; application/xml xml zarndownload;
        application/pdf pdf; text/x-shellscript sh;
    }}
    default_type application/octet-stream;
    charset utf-8;
    client_body_temp_path {dir}/tmp/body;
    proxy_temp_path {dir}/tmp/proxy;
    fastcgi_temp_path {dir}/tmp/fastcgi;
    uwsgi_temp_path {dir}/tmp/uwsgi;
    scgi_temp_path {dir}/tmp/scgi;
    log_format rig '$status $request_method "$request_uri" range="$http_range" if_range="$http_if_range" sent=$body_bytes_sent port=$server_port time=$request_time';
    access_log {dir}/logs/access.log rig;
    sendfile on;
    keepalive_timeout 30;
    server_tokens off;

    server {{
        listen 127.0.0.1:{https_port} ssl;
        server_name localhost;
        ssl_certificate {ca_dir}/server.pem;
        ssl_certificate_key {ca_dir}/server.key;
        root {dir}/www;
        index index.html;
        # The staging catalogue address answers with the same catalogue.
        location = /products/getSKUInfo.php {{
            default_type application/json;
            alias {dir}/www/products/zarn_skus.json;
        }}
        # The support service takes every request.
        location = /api/requests {{
            default_type text/plain;
            return 200 "OK\\n\\n";
        }}
        # Package files at the slow rate when one was asked for (0: at full speed).
        location /packages/ {{
            limit_rate {slow_rate};
        }}
    }}
}}
"""


def start_nginx(rig_dir, ports, slow_rate):
    for sub in ("logs", "tmp"):
        os.makedirs(os.path.join(rig_dir, sub), exist_ok=True)
    v6 = have_ipv6_loopback()
    common = NGINX_COMMON.format(dir=rig_dir, slow_rate=slow_rate)
    conf = NGINX_CONF.format(
        dir=rig_dir, common=common,
        https_port=ports["https"], http_port=ports["http"], untrusted_port=ports["untrusted"],
        https_v6=f"listen [::1]:{ports['https']} ssl;" if v6 else "",
        http_v6=f"listen [::1]:{ports['http']};" if v6 else "")
    conf_path = os.path.join(rig_dir, "nginx.conf")
    with open(conf_path, "w") as f:
        f.write(conf)
    return run_nginx(rig_dir, conf_path)


def run_nginx(rig_dir, conf_path):
    nginx = os.environ.get("ZP_NGINX", "nginx")
    if not os.path.isabs(nginx):
        for cand in ("/usr/sbin/nginx", "/usr/local/sbin/nginx"):
            if os.path.exists(cand):
                nginx = cand
                break
    return subprocess.Popen(
        [nginx, "-p", rig_dir, "-e", os.path.join(rig_dir, "logs", "error.log"), "-c", conf_path],
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, preexec_fn=die_with_parent)


def start_content_nginx(rig_dir, ca_dir, port, slow_rate):
    for sub in ("logs", "tmp"):
        os.makedirs(os.path.join(rig_dir, sub), exist_ok=True)
    conf_path = os.path.join(rig_dir, "nginx.conf")
    with open(conf_path, "w") as f:
        f.write(CONTENT_NGINX_CONF.format(dir=rig_dir, ca_dir=ca_dir, https_port=port, slow_rate=slow_rate or "0"))
    return run_nginx(rig_dir, conf_path)


def listening_socket_inodes(port):
    """The inodes of the sockets listening on port (IPv4 and IPv6), from the kernel's tables."""
    inodes = set()
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                rows = f.read().splitlines()[1:]
        except OSError:
            continue
        for row in rows:
            fields = row.split()
            if fields[3] == "0A" and int(fields[1].rsplit(":", 1)[1], 16) == port:  # 0A: LISTEN
                inodes.add(fields[9])
    return inodes


def socket_inodes_of(pid):
    inodes = set()
    fd_dir = "/proc/%d/fd" % pid
    for fd in os.listdir(fd_dir):
        try:
            target = os.readlink(os.path.join(fd_dir, fd))
        except OSError:
            continue
        if target.startswith("socket:["):
            inodes.add(target[len("socket:["):-1])
    return inodes


def wait_for_port(port, proc, timeout=15.0):
    """True once proc itself listens on port. A port picked as free can be taken by another
    program before nginx binds it; nginx then retries for a while, and a connection would reach
    that other program, so the listening socket must be proc's own."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if proc.poll() is not None:
            return False
        try:
            if listening_socket_inodes(port) & socket_inodes_of(proc.pid):
                return True
        except OSError:
            pass
        time.sleep(0.05)
    return False


# --------------------------------------------------------------------------------------------------
# Python server: answers nginx will not give. Add a case by adding a method and a line to ROUTES.

class RigHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "ZpRig"
    sys_version = ""

    # ---- plumbing
    def log_message(self, fmt, *args):
        pass

    def log_request(self, code="-", size="-"):
        pass

    def record(self, status, sent):
        line = '%s %s "%s" range="%s" if_range="%s" sent=%d port=%d\n' % (
            status, self.command, self.path, self.headers.get("Range", "-") or "-",
            self.headers.get("If-Range", "-") or "-", sent, self.server.server_address[1])
        with self.server.log_lock:
            with open(self.server.log_path, "a") as f:
                f.write(line)

    def query(self):
        return {k: v[-1] for k, v in parse_qs(urlsplit(self.path).query).items()}

    def read_body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            body = b""
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return body
                body += self.rfile.read(size)
                self.rfile.readline()
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def send_simple(self, status, body, content_type="text/plain", extra=None, length=True):
        self.send_response(status)
        if content_type:
            self.send_header("Content-Type", content_type)
        if length:
            self.send_header("Content-Length", str(len(body)))
        for k, v in (extra or {}).items():
            self.send_header(k, v)
        self.end_headers()
        sent = 0
        if self.command != "HEAD":
            self.wfile.write(body)
            sent = len(body)
        self.record(status, sent)

    def hold(self):
        """Keeps the connection open, saying nothing, until the client goes or the rig stops."""
        self.wfile.flush()
        self.connection.settimeout(0.5)
        while not self.server.stopping.is_set():
            try:
                if self.connection.recv(1) == b"":
                    return
            except (socket.timeout, ssl.SSLWantReadError):
                continue
            except OSError:
                return
        self.close_connection = True

    def www_file(self, name):
        path = os.path.normpath(os.path.join(self.server.www, unquote(name)))
        if not path.startswith(self.server.www + os.sep) or not os.path.isfile(path):
            return None
        return path

    # ---- cases
    def case_status(self, rest):
        """/status/<code>[?body=<text>&type=<content type>]"""
        q = self.query()
        code = int(rest.split("/")[0] or 200)
        self.send_simple(code, q.get("body", "").encode(), q.get("type", "text/plain"))

    def case_no_length(self, rest):
        """/no-length/<bytes>: a body without Content-Length, ended by closing the connection."""
        n = int(rest or 0)
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Connection", "close")
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(bytes(i & 0xFF for i in range(n)))
        self.close_connection = True
        self.record(200, 0 if self.command == "HEAD" else n)

    def case_no_content_type(self, rest):
        """/no-content-type: a 200 answer with a JSON body but no Content-Type."""
        self.send_simple(200, b'{"ok":true}', content_type=None)

    def case_no_last_modified(self, rest):
        """/no-last-modified/<bytes>: a body with a length but without Last-Modified."""
        self.send_simple(200, b"x" * int(rest or 0), "application/octet-stream")

    def case_stall(self, rest):
        """/stall-after-headers[/<announced bytes>]: headers, a few body bytes, then silence."""
        announced = int(rest or 1000000)
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(announced))
        self.end_headers()
        sent = 0
        if self.command != "HEAD":
            self.wfile.write(b"s" * 16)
            sent = 16
        self.record(200, sent)
        self.hold()

    def case_held(self, rest):
        """/held/<name>: the www file <name> whole (200); a name "stall-<announced bytes>" that is
        no www file is held as /stall-after-headers is. One folder of a package's files, some of
        which never finish."""
        path = self.www_file(rest)
        if path:
            with open(path, "rb") as f:
                data = f.read()
            return self.send_simple(200, data, "application/octet-stream",
                                    {"Last-Modified": formatdate(os.path.getmtime(path), usegmt=True)})
        if rest.startswith("stall-") and rest[len("stall-"):].isdigit():
            return self.case_stall(rest[len("stall-"):])
        self.send_simple(404, b"not found\n")

    def case_stall_at(self, rest):
        """/stall-at/<n>/<www file>: the file as a server that honours Range (and If-Range) sends it,
        except that every answer stops at the next multiple of <n> bytes of the file and goes silent
        with the socket open, as a connection does when a NAT entry or a Wi-Fi network drops. An
        answer that reaches the file's end ends normally. The access line of an answer that stalled
        is written when the client hangs up, so a test can wait for the connection to end."""
        self.send_stopping_at(rest, self.hold)

    def case_cut_at(self, rest):
        """/cut-at/<n>/<www file>: as /stall-at/, but an answer that stops closes its connection at
        once, short of the length it announced: a transfer error the client sees without waiting."""
        def cut():
            self.wfile.flush()
            self.close_connection = True
        self.send_stopping_at(rest, cut)

    def send_stopping_at(self, rest, stop_answer):
        every, _, name = rest.partition("/")
        path = self.www_file(name) if every.isdigit() and int(every) > 0 else None
        if not path:
            return self.send_simple(404, b"not found\n")
        with open(path, "rb") as f:
            data = f.read()
        modified = formatdate(os.path.getmtime(path), usegmt=True)
        start, status = 0, 200
        asked = self.headers.get("Range", "")
        if_range = self.headers.get("If-Range")
        if asked.startswith("bytes=") and asked.endswith("-") and asked[6:-1].isdigit() and \
                if_range in (None, modified):
            start, status = int(asked[6:-1]), 206
            if start >= len(data):
                return self.send_simple(416, b"", extra={"Content-Range": "bytes */%d" % len(data)})
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(data) - start))
        self.send_header("Last-Modified", modified)
        self.send_header("Accept-Ranges", "bytes")
        if status == 206:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, len(data) - 1, len(data)))
        self.end_headers()
        if self.command == "HEAD":
            return self.record(status, 0)
        stop = (start // int(every) + 1) * int(every)
        if stop >= len(data):
            self.wfile.write(data[start:])
            return self.record(status, len(data) - start)
        self.wfile.write(data[start:stop])
        stop_answer()
        self.record(status, stop - start)

    def case_hold_end(self, rest):
        """/hold-end/<n>/<www file>?until=<path>: the whole file (200, its length announced), but its
        last <n> bytes only once something exists at <path> on this machine: a transfer that stands
        still at a known point until the test has done what it means to do during it (the test's own
        file at <path> releases it). Gives up, the answer short, when the rig stops or after a minute."""
        count, _, name = rest.partition("/")
        path = self.www_file(name) if count.isdigit() else None
        until = self.query().get("until", "")
        if not path or not until:
            return self.send_simple(404, b"not found\n")
        with open(path, "rb") as f:
            data = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Last-Modified", formatdate(os.path.getmtime(path), usegmt=True))
        self.end_headers()
        if self.command == "HEAD":
            return self.record(200, 0)
        first = max(len(data) - int(count), 0)
        self.wfile.write(data[:first])
        self.wfile.flush()
        deadline = time.monotonic() + 60
        while not os.path.lexists(until):
            if self.server.stopping.wait(0.01) or time.monotonic() > deadline:
                self.close_connection = True
                return self.record(200, first)
        self.wfile.write(data[first:])
        self.record(200, len(data))

    def case_never_answer(self, rest):
        """/never-answer: reads the request and never says anything."""
        self.record(0, 0)
        self.hold()

    def case_ignore_range(self, rest):
        """/ignore-range/<www file>: the whole file with 200 whatever Range asks for."""
        path = self.www_file(rest)
        if not path:
            return self.send_simple(404, b"not found\n")
        with open(path, "rb") as f:
            data = f.read()
        self.send_simple(200, data, "application/octet-stream",
                         {"Last-Modified": formatdate(os.path.getmtime(path), usegmt=True)})

    def send_versioned(self, path, etag_kind, with_date, stall=0, if_range_ignored=False):
        """The www file at `path` as a server that honours Range where If-Range, when sent, still
        names this version (its strong ETag or its date; a weak ETag never does), with the
        validators asked for: etag_kind "strong", "weak" or "none", and Last-Modified or not; a
        416 carries them too. With `stall`, an answer that would pass that byte of the file stops
        there and goes silent with the socket open; its line is written when the client hangs up.
        With `if_range_ignored`, Range is honoured whatever If-Range says."""
        with open(path, "rb") as f:
            data = f.read()
        tag = '"%s"' % hashlib.sha1(data).hexdigest()[:20]
        etag = {"strong": tag, "weak": "W/" + tag}.get(etag_kind)
        modified = formatdate(os.path.getmtime(path), usegmt=True) if with_date else None
        if_range = self.headers.get("If-Range")
        still_same = if_range_ignored or if_range is None or \
            if_range in [v for v in (modified, etag if etag_kind == "strong" else None) if v]
        validators = {k: v for k, v in (("ETag", etag), ("Last-Modified", modified)) if v}
        asked = self.headers.get("Range", "")
        start, status = 0, 200
        if asked.startswith("bytes=") and asked.endswith("-") and asked[6:-1].isdigit() and still_same:
            start, status = int(asked[6:-1]), 206
            if start >= len(data):
                return self.send_simple(416, b"", extra=dict(validators, **{"Content-Range": "bytes */%d" % len(data)}))
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(data) - start))
        self.send_header("Accept-Ranges", "bytes")
        for k, v in validators.items():
            self.send_header(k, v)
        if status == 206:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, len(data) - 1, len(data)))
        self.end_headers()
        if self.command == "HEAD":
            return self.record(status, 0)
        if 0 < stall < len(data) and start < stall:
            self.wfile.write(data[start:stall])
            self.hold()
            return self.record(status, stall - start)
        self.wfile.write(data[start:])
        self.record(status, len(data) - start)

    def case_versioned(self, rest):
        """/versioned/<www file>?etag=strong|weak|none&date=1|0&stall=<n>&head=<code>|drop&after-head=<www file>:
        the file with the validators asked for (default a strong ETag and a date), see
        send_versioned. With head=<code> a HEAD is refused with that status (as by a URL signed
        for GET alone, or a server without HEAD); with head=drop its connection is closed without
        an answer. With after-head, another version came after the size query, and the server
        ignores If-Range: a HEAD describes the file of the path, every GET is answered from the
        other file with its own validators."""
        path = self.www_file(rest)
        if not path:
            return self.send_simple(404, b"not found\n")
        q = self.query()
        if self.command == "GET" and "after-head" in q:
            path = self.www_file(q["after-head"])
            if not path:
                return self.send_simple(404, b"not found\n")
            return self.send_versioned(path, q.get("etag", "strong"), q.get("date", "1") != "0", if_range_ignored=True)
        if self.command == "HEAD" and q.get("head") == "drop":
            self.close_connection = True
            return self.record(0, 0)
        if self.command == "HEAD" and q.get("head", "").isdigit():
            return self.send_simple(int(q["head"]), b"")
        self.send_versioned(path, q.get("etag", "strong"), q.get("date", "1") != "0", int(q.get("stall", "0")))

    held_heads = {}
    held_heads_lock = threading.Lock()

    def case_silent_head(self, rest):
        """/silent-head/<n>/<www file>: the first <n> HEAD requests for the file are read and never
        answered (each logged with status 0 as it arrives); every other request is answered as
        /versioned/<www file>?etag=none does."""
        count, _, name = rest.partition("/")
        path = self.www_file(name) if count.isdigit() else None
        if not path:
            return self.send_simple(404, b"not found\n")
        if self.command == "HEAD":
            with self.held_heads_lock:
                seen = self.held_heads.get(name, 0)
                self.held_heads[name] = seen + 1
            if seen < int(count):
                self.record(0, 0)
                return self.hold()
        self.send_versioned(path, "none", True)

    def case_odd_range(self, rest):
        """/odd-range/<www file>?shift=<n>&total=<n>&short=<n>&cut=<n>&empty=1&unasked=<n>&status=<code>&range=<text>&head=nolength&head-length=<n>&after-head=<www file>:
        the file with its date (Last-Modified, no ETag), a Range "bytes=<s>-" answered as a server
        that gets ranges wrong does (If-Range is not looked at). The 206 starts <shift> bytes before
        <s>, names <total> as the file's length (default its own), stops <short> bytes before the
        end, is sent without a length and closed <cut> bytes short of its range, or, with empty=1,
        carries no byte at all (Content-Length 0) under its Content-Range. A start
        at or past the end gets 416 "bytes */<length>". A GET without Range gets a 206 with the
        file from byte <unasked> on when asked for (ending <short> bytes before the end), else the
        whole file (200). With status=<code> a
        Range is answered with that status and the whole file (none with 204 and 304); with
        range=<text> the 206 carries <text> as its Content-Range. With head=nolength a HEAD announces
        no length, with head-length=<n> the length <n>, with head=<code> it is refused with that
        status. With status=416 a Range is answered 416 "bytes */<total>". With
        after-head=<other www file> the file changed after the size query: a HEAD describes the
        file of the path, every GET is answered from the other file."""
        path = self.www_file(rest)
        if not path:
            return self.send_simple(404, b"not found\n")
        q = self.query()
        if self.command == "HEAD" and q.get("head", "").isdigit():
            return self.send_simple(int(q["head"]), b"")
        if self.command == "GET" and "after-head" in q:
            path = self.www_file(q["after-head"])
            if not path:
                return self.send_simple(404, b"not found\n")
        with open(path, "rb") as f:
            data = f.read()
        modified = formatdate(os.path.getmtime(path), usegmt=True)
        asked = self.headers.get("Range", "")
        start, end, status = 0, len(data), 200
        if self.command == "GET" and asked.startswith("bytes=") and asked.endswith("-") and asked[6:-1].isdigit():
            asked_from = int(asked[6:-1])
            if asked_from >= len(data) or q.get("status") == "416":
                length = q.get("total", str(len(data))) if q.get("status") == "416" else str(len(data))
                return self.send_simple(416, b"", extra={"Content-Range": "bytes */" + length})
            start, status = max(0, asked_from - int(q.get("shift", "0"))), 206
            end = len(data) - int(q.get("short", "0"))
            if "status" in q:
                start, end, status = 0, len(data), int(q["status"])
                if status in (204, 304):
                    end = 0
        elif self.command == "GET" and "unasked" in q:
            start, end, status = int(q["unasked"]), len(data) - int(q.get("short", "0")), 206
        body = b"" if q.get("empty") == "1" and status == 206 else data[start:end]
        cut = int(q.get("cut", "0")) if status == 206 else 0
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        if cut:
            body = body[:len(body) - cut]
            self.send_header("Connection", "close")
            self.close_connection = True
        elif self.command == "HEAD" and "head-length" in q:
            self.send_header("Content-Length", q["head-length"])
        elif self.command != "HEAD" or q.get("head") != "nolength":
            self.send_header("Content-Length", str(len(body)))
        self.send_header("Last-Modified", modified)
        self.send_header("Accept-Ranges", "bytes")
        if status == 206:
            self.send_header("Content-Range", q.get("range") or
                             "bytes %d-%d/%s" % (start, end - 1, q.get("total", str(len(data)))))
        self.end_headers()
        if self.command == "HEAD":
            return self.record(status, 0)
        self.wfile.write(body)
        self.record(status, len(body))

    def case_no_total(self, rest):
        """/no-total/<n>/<www file>?head=<code>|nolength&end=length|bare|whole|total|endless: a
        server that answers a Range "bytes=<s>-" with at most <n> bytes from <s>, its Content-Range
        naming no total ("bytes <s>-<e>/*"), and Last-Modified on every answer. A start at or past
        the end gets 416 "bytes */<length>" (end=length, the default) or a 416 without Content-Range
        (end=bare); with end=whole every Range after the first piece is answered 200 with the whole
        file, with end=total the piece that reaches the end names the length; with end=endless the
        file never ends: past its end come <n> bytes of filler for every Range, until the 1000th,
        which gets 416 naming the start asked for as the length. A GET without Range gets the
        whole file (200). With head=<code> a HEAD is refused with that status, with head=nolength it
        announces no length."""
        every, _, name = rest.partition("/")
        path = self.www_file(name) if every.isdigit() and int(every) > 0 else None
        if not path:
            return self.send_simple(404, b"not found\n")
        q = self.query()
        modified = formatdate(os.path.getmtime(path), usegmt=True)
        if self.command == "HEAD" and q.get("head", "").isdigit():
            return self.send_simple(int(q["head"]), b"")
        with open(path, "rb") as f:
            data = f.read()
        end_kind = q.get("end", "length")
        asked = self.headers.get("Range", "")
        start, stop, status, content_range = 0, len(data), 200, None
        if self.command == "GET" and asked.startswith("bytes=") and asked.endswith("-") and asked[6:-1].isdigit():
            start = int(asked[6:-1])
            if end_kind == "endless":
                # Past the file's end, filler, piece after piece, until a client that never stops
                # asking is let go: the length is then named as what it holds.
                with self.held_heads_lock:
                    pieces = self.no_total_pieces.get(self.path, 0)
                    self.no_total_pieces[self.path] = pieces + 1
                if pieces < self.endless_pieces:
                    data = data + b"x" * max(0, start + int(every) - len(data))
                else:
                    data = data[:start] + b"x" * max(0, start - len(data))
            if start >= len(data):
                extra = {"Last-Modified": modified}
                if end_kind != "bare":
                    extra["Content-Range"] = "bytes */%d" % len(data)
                return self.send_simple(416, b"", extra=extra)
            with self.held_heads_lock:
                pieces = self.no_total_pieces.get(self.path, 0)
                if end_kind != "endless":
                    self.no_total_pieces[self.path] = pieces + 1
            if end_kind == "whole" and pieces > 0:
                start = 0
            else:
                stop = min(len(data), start + int(every))
                total = str(len(data)) if end_kind == "total" and stop == len(data) else "*"
                status, content_range = 206, "bytes %d-%d/%s" % (start, stop - 1, total)
        body = data[start:stop]
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        if self.command != "HEAD" or q.get("head") != "nolength":
            self.send_header("Content-Length", str(len(body)))
        self.send_header("Last-Modified", modified)
        self.send_header("Accept-Ranges", "bytes")
        if content_range:
            self.send_header("Content-Range", content_range)
        if self.command == "HEAD":
            self.end_headers()
            return self.record(status, 0)
        # Headers and body in one write: a client asking piece after piece waits for no delayed
        # acknowledgement between them.
        self._headers_buffer.append(b"\r\n" + body)
        self.flush_headers()
        self.record(status, len(body))

    no_total_pieces = {}
    endless_pieces = 1000

    def case_echo(self, rest):
        """/echo: the request as JSON (method, path, headers, body) - chunked request bodies too."""
        body = self.read_body() if self.command not in ("GET", "HEAD") else b""
        answer = {"method": self.command, "path": self.path,
                  "headers": {k.lower(): v for k, v in self.headers.items()},
                  "body": body.decode("utf-8", "replace")}
        self.send_simple(200, json.dumps(answer, sort_keys=True).encode(), "application/json")

    def case_record(self, rest):
        """/record/<name>[?status=<code>&body=<text>]: keeps the request body in
        <rig>/recorded/<name> and its Content-Type in <name>.type, then answers as /status does."""
        q = self.query()
        name = os.path.basename(rest) or "request"
        folder = os.path.join(os.path.dirname(self.server.www), "recorded")
        os.makedirs(folder, exist_ok=True)
        write_file(os.path.join(folder, name), self.read_body())
        write_file(os.path.join(folder, name + ".type"), self.headers.get("Content-Type", "").encode())
        self.send_simple(int(q.get("status", "200")), q.get("body", "").encode(), "text/plain")

    def case_drop_head(self, rest):
        """/drop-head/<case>/...: a HEAD has its connection closed unanswered (logged with status 0),
        as a hardened server does; every other request is answered as /<case>/... is."""
        if self.command == "HEAD":
            self.close_connection = True
            return self.record(0, 0)
        self.dispatch_route(rest)

    def case_redirect_to(self, rest):
        """/redirect-to?location=<url>: a 302 to any address (redirect policy tests)."""
        self.send_simple(302, b"", extra={"Location": self.query().get("location", "/")})

    def case_redirect_loop(self, rest):
        """/redirect-loop: a 302 to itself, without end (a client's redirect limit)."""
        self.send_simple(302, b"", extra={"Location": self.path})

    ROUTES = {
        "redirect-to": case_redirect_to,
        "redirect-loop": case_redirect_loop,
        "status": case_status,
        "no-length": case_no_length,
        "no-content-type": case_no_content_type,
        "no-last-modified": case_no_last_modified,
        "stall-after-headers": case_stall,
        "held": case_held,
        "stall-at": case_stall_at,
        "cut-at": case_cut_at,
        "hold-end": case_hold_end,
        "never-answer": case_never_answer,
        "ignore-range": case_ignore_range,
        "versioned": case_versioned,
        "silent-head": case_silent_head,
        "odd-range": case_odd_range,
        "no-total": case_no_total,
        "echo": case_echo,
        "record": case_record,
        "drop-head": case_drop_head,
    }

    def dispatch_route(self, route):
        name, _, rest = route.partition("/")
        handler = self.ROUTES.get(name)
        if handler is None:
            return self.send_simple(404, b"no such rig case\n")
        handler(self, rest)

    def dispatch(self):
        self.dispatch_route(urlsplit(self.path).path.lstrip("/"))

    do_GET = do_HEAD = do_POST = do_PUT = do_DELETE = do_PATCH = dispatch


class RigServer(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, port, www, log_path, stopping, log_lock, tls=None):
        super().__init__(("127.0.0.1", port), RigHandler)
        self.www = www
        self.log_path = log_path
        self.stopping = stopping
        self.log_lock = log_lock
        self.tls = tls

    def get_request(self):
        sock, addr = super().get_request()
        if self.tls:
            # The handshake happens in the handler thread, so a silent client blocks nobody else.
            sock = self.tls.wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
        return sock, addr

    def handle_error(self, request, client_address):
        pass  # a client that hangs up mid-answer is normal here


# --------------------------------------------------------------------------------------------------

def make_ca(ca_dir):
    # Our standard output carries only the READY line that the test program waits for.
    subprocess.run([os.path.join(HERE, "..", "make-ca"), ca_dir], check=True, stdout=sys.stderr)


def start_on_free_ports(names, start, kept=None):
    """Starts nginx on ports picked as free, first trying the kept ones ({name: port}) that still
    are; a port may be taken before nginx binds it, so a few attempts are made. Returns (process,
    ports)."""
    kept = kept or {}
    for attempt in range(5):
        ports = {name: kept[name] if attempt == 0 and name in kept and port_is_free(kept[name]) else free_port()
                 for name in names}
        nginx = start(ports)
        if all(wait_for_port(ports[p], nginx) for p in ports):
            return nginx, ports
        nginx.terminate()
        nginx.wait()
    return None, None


def publish(rig_dir, info):
    """Writes rig.json and prints the READY line."""
    tmp = os.path.join(rig_dir, "rig.json.tmp")
    with open(tmp, "w") as f:
        json.dump(info, f, indent=1, sort_keys=True)
    os.replace(tmp, os.path.join(rig_dir, "rig.json"))
    print("READY " + os.path.join(rig_dir, "rig.json"), flush=True)


def serve_until_stopped(stopping, nginx):
    """Returns when standard input ends, a stop signal came, our parent went or nginx died."""
    def watch_stdin():
        try:
            while sys.stdin.buffer.read(4096):
                pass
        except OSError:
            pass
        stopping.set()

    if not sys.stdin.isatty():
        threading.Thread(target=watch_stdin, daemon=True).start()
    parent = os.getppid()
    while not stopping.wait(0.5):
        if os.getppid() != parent or nginx.poll() is not None:
            break
    stopping.set()


def stop_children(children):
    for child in children:
        if child.poll() is None:
            child.terminate()
    for child in children:
        try:
            child.wait(timeout=5)
        except subprocess.TimeoutExpired:
            child.kill()


def run_test_rig(rig_dir, stopping):
    make_ca(os.path.join(rig_dir, "ca"))
    www = os.path.join(rig_dir, "www")
    make_www(www)
    os.makedirs(os.path.join(rig_dir, "logs"), exist_ok=True)

    slow_rate = os.environ.get("ZP_RIG_SLOW_RATE", "128k")
    nginx, ports = start_on_free_ports(("https", "http", "untrusted"),
                                       lambda ports: start_nginx(rig_dir, ports, slow_rate))
    if nginx is None:
        sys.exit("rig: nginx did not start; see %s/logs/error.log" % rig_dir)

    log_lock = threading.Lock()
    py_log = os.path.join(rig_dir, "logs", "py-access.log")
    open(py_log, "a").close()
    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(os.path.join(rig_dir, "ca", "server.pem"), os.path.join(rig_dir, "ca", "server.key"))
    servers = [RigServer(0, www, py_log, stopping, log_lock, tls), RigServer(0, www, py_log, stopping, log_lock)]
    for server in servers:
        threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True).start()

    # A port that accepts TCP connections (the kernel does) but never reads or answers: not even TLS.
    silent = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    silent.bind(("127.0.0.1", 0))
    silent.listen(64)

    publish(rig_dir, {
        "dir": rig_dir,
        "www": www,
        "ca": os.path.join(rig_dir, "ca", "ca.pem"),
        "https_port": ports["https"],
        "http_port": ports["http"],
        "untrusted_port": ports["untrusted"],
        "py_https_port": servers[0].server_address[1],
        "py_http_port": servers[1].server_address[1],
        "silent_port": silent.getsockname()[1],
        "access_log": os.path.join(rig_dir, "logs", "access.log"),
        "py_access_log": py_log,
        "slow_rate": slow_rate,
        "pid": os.getpid(),
    })
    serve_until_stopped(stopping, nginx)

    for server in servers:
        server.shutdown()
    stop_children([nginx])
    silent.close()


def kept_port(rig_dir):
    """The port the last content server in rig_dir served on (its rig.json), or None."""
    try:
        with open(os.path.join(rig_dir, "rig.json")) as f:
            port = json.load(f).get("https_port")
    except (OSError, ValueError, AttributeError):
        return None
    return port if type(port) is int and 0 < port < 65536 else None


def run_content_server(rig_dir, ca_dir, slow_rate, stopping):
    import content  # beside this file

    make_ca(ca_dir)
    www = os.path.join(rig_dir, "www")
    built = {}

    def start(ports):
        # The descriptors name the server's address, so the content follows the port.
        base_url = "https://127.0.0.1:%d" % ports["https"]
        content.build(www, base_url)
        built["base_url"] = base_url
        return start_content_nginx(rig_dir, ca_dir, ports["https"], slow_rate)

    port = kept_port(rig_dir)
    nginx, ports = start_on_free_ports(("https",), start, {"https": port} if port else None)
    if nginx is None:
        sys.exit("rig: nginx did not start; see %s/logs/error.log" % rig_dir)
    publish(rig_dir, {
        "dir": rig_dir,
        "www": www,
        "ca": os.path.join(ca_dir, "ca.pem"),
        "base_url": built["base_url"],
        "https_port": ports["https"],
        "access_log": os.path.join(rig_dir, "logs", "access.log"),
        "nginx_pid": nginx.pid,
        "pid": os.getpid(),
        "slow_rate": slow_rate,
    })
    serve_until_stopped(stopping, nginx)
    stop_children([nginx])


def parse_args(argv):
    usage = "usage: rig.py DIR | rig.py --content [--ca-dir CA_DIR] [--slow RATE] DIR"
    options = {"content": False, "ca_dir": None, "slow_rate": None, "dir": None}
    args = list(argv)
    while args:
        arg = args.pop(0)
        if arg == "--content":
            options["content"] = True
        elif arg == "--ca-dir" and args:
            options["ca_dir"] = os.path.abspath(args.pop(0))
        elif arg == "--slow" and args and SLOW_RATE.fullmatch(args[0]):
            options["slow_rate"] = args.pop(0)
        elif not arg.startswith("--") and options["dir"] is None:
            options["dir"] = os.path.abspath(arg)
        else:
            sys.exit(usage)
    if options["dir"] is None or ((options["ca_dir"] or options["slow_rate"]) and not options["content"]):
        sys.exit(usage)
    return options


def main():
    options = parse_args(sys.argv[1:])
    rig_dir = options["dir"]
    os.makedirs(rig_dir, exist_ok=True)
    # No parent-death signal for the rig itself: the kernel sends it when the *thread* that started
    # us ends, which in a test program may be a short-lived worker. The end of standard input (any
    # death of the parent process closes it) and the parent-pid check stop the rig instead.

    stopping = threading.Event()

    def stop(*_):
        stopping.set()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    signal.signal(signal.SIGHUP, stop)

    if options["content"]:
        run_content_server(rig_dir, options["ca_dir"] or os.path.join(rig_dir, "ca"), options["slow_rate"], stopping)
    else:
        run_test_rig(rig_dir, stopping)


if __name__ == "__main__":
    main()
