"""The local content server's files, generated into a folder that nginx serves (rig.py --content).

Only the catalogue and the list of packages are kept in git (tests/rig/content); the package files,
their download descriptors and a few pages are generated here, at every start, because they are
either large or name the server's address, which is known only once its port is. A generated file
whose bytes are already in place is left as it is: its time is the Last-Modified that a download
left unfinished resumes against, so a restart must not change it.

Layout of the served folder (paths relative to the server's base address):
    products/zarn_skus.json             the catalogue, as it stands in tests/rig/content
    <descriptor>                        one download descriptor per package, named as the catalogue's "url"
    packages/<folder>/<file path>       the package files; a descriptor's WebLocation is
                                        <base>/packages/<folder, percent-encoded>
    index.html                          the home page (the connection check fetches it)
    customer/account/login/index.html   stands in for the vendor's account page
    manuals/ZRNPL/Zarn Pellucor User Manual.pdf   the user manual the Help command opens
"""

import json
import os
import random
import stat
import tempfile
import zlib
from urllib.parse import quote
from xml.sax.saxutils import quoteattr

SPEC_DIR = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "content"))


def real_folder(root, folder):
    """Makes folder (root or below it) a real folder, one component at a time: anything else in the
    way, a link above all, goes, so that nothing is written through a link planted in the tree."""
    path = root
    for part in [] if folder == root else os.path.relpath(folder, root).split(os.sep):
        path = os.path.join(path, part)
        try:
            info = os.lstat(path)
        except FileNotFoundError:
            os.mkdir(path)
            continue
        if not stat.S_ISDIR(info.st_mode):
            os.unlink(path)
            os.mkdir(path)


def holds(path, data):
    """True when path is a plain file of its own holding exactly data."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NOFOLLOW)
    except OSError:
        return False
    with os.fdopen(fd, "rb") as f:
        info = os.fstat(f.fileno())
        if not stat.S_ISREG(info.st_mode) or info.st_nlink != 1 or info.st_size != len(data):
            return False
        return f.read(len(data) + 1) == data


def write_file(path, data, mode=0o644):
    """Puts data at path unless it is there already: an unchanged file keeps its time, hence the
    Last-Modified the server announces. A changed one is written aside under a name of its own and
    renamed into place, so the server never sends half a file."""
    if holds(path, data):
        os.chmod(path, mode)
        return
    fd, aside = tempfile.mkstemp(dir=os.path.dirname(path), prefix=".", suffix=".part")
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
        os.chmod(aside, mode)
        os.replace(aside, path)
    except BaseException:
        os.unlink(aside)
        raise


def remove_all_but(root, kept):
    """Removes from root every file, link and folder that holds none of the kept paths: what an
    earlier start generated and this one does not, and what a killed start left aside."""
    needed = {root}
    for path in kept:
        while path != root:
            path = os.path.dirname(path)
            needed.add(path)
    for folder, folders, files in os.walk(root, topdown=False):
        for name in files + folders:
            path = os.path.join(folder, name)
            if path in kept or (path in needed and not os.path.islink(path)):
                continue
            if os.path.isdir(path) and not os.path.islink(path):
                os.rmdir(path)  # emptied by the walk, which went through it first
            else:
                os.unlink(path)


def safe_join(folder, relative):
    """folder/relative, refusing anything that would land outside folder."""
    if os.path.isabs(relative) or ".." in relative.split("/"):
        raise ValueError("not a plain relative path: %r" % relative)
    path = os.path.normpath(os.path.join(folder, relative))
    if not path.startswith(folder + os.sep):
        raise ValueError("outside its folder: %r" % relative)
    return path


# --------------------------------------------------------------------------------------------------
# File kinds

def shell_quoted(text):
    return "'" + text.replace("'", "'\\''") + "'"


def installer_script(product, version, payload):
    """Works as a real installer does: from its own folder, where the files of its package (payload,
    paths relative to that folder) must be; when one is missing it says so and fails."""
    return ("""#!/bin/sh
# Installer of %(product)s %(version)s: a test package of Zarn Pellucor's local content server.
# A real installer would put the product in place and record it in the installed-products
# registry (see app/products/README.md in Zarn Pellucor's sources). This one installs nothing.
# Like a real one it changes into its own folder and needs the files of its package there: when
# one is missing it says so on its error output and fails. With ZP_TEST_INSTALLER_MARKER set (the
# display tests set it), it adds a line to that file at each start, naming itself, or naming the
# missing file and the folder it looked in, so a test sees each start and what it found; otherwise
# it writes nothing anywhere.
cd "$(dirname "$0")" || exit 1
for file in %(payload)s; do
    if [ ! -f "$file" ]; then
        echo "%(product)s %(version)s: \\"$file\\" is missing in $(pwd); nothing was installed." >&2
        if [ -n "$ZP_TEST_INSTALLER_MARKER" ]; then
            echo "%(product)s %(version)s: \\"$file\\" is missing in $(pwd)" >> "$ZP_TEST_INSTALLER_MARKER"
        fi
        exit 1
    fi
done
echo "%(product)s %(version)s: this is a test package of the local content server; nothing was installed."
if [ -n "$ZP_TEST_INSTALLER_MARKER" ]; then
    echo "%(product)s %(version)s" >> "$ZP_TEST_INSTALLER_MARKER"
fi
""" % {"product": product, "version": version, "payload": " ".join(shell_quoted(p) for p in payload)}).encode()


def pdf_document(title):
    """A small, valid one-page PDF that shows the title and one line below it."""
    text = "(%s) Tj 0 -28 Td /F1 12 Tf (Test document of the local content server.) Tj" % (
        title.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)"))
    stream = ("BT /F1 24 Tf 72 720 Td %s ET" % text).encode("latin-1")
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        b"/Resources << /Font << /F1 5 0 R >> >> >>",
        b"<< /Length %d >>\nstream\n%s\nendstream" % (len(stream), stream),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ]
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (number, body)
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


def file_bytes(entry, package):
    kind = entry["kind"]
    if kind == "bytes":
        return random.Random(entry["seed"]).randbytes(entry["size"])
    if kind == "installer":
        here = os.path.dirname(entry["path"])
        payload = [os.path.relpath(other["path"], here or ".") for other in package["files"] if other is not entry]
        return installer_script(entry["product"], entry["version"], payload)
    if kind == "guide":
        return pdf_document(entry["title"])
    if kind == "text":
        return entry["text"].encode()
    raise ValueError("unknown file kind %r" % kind)


# --------------------------------------------------------------------------------------------------
# Download descriptors

def descriptor_xml(package, web_location, entries):
    """The descriptor as the developer console writes it: text fields as VString children, then
    the typed array of file entries with their CRC-32."""
    def text_field(name, value, indent="    "):
        return "%s<VString name=%s string=%s/>\n" % (indent, quoteattr(name), quoteattr(value))

    total = sum(size for _path, size, _crc in entries)
    xml = '<?xml version="1.0" encoding="UTF-8"?>\n<root DownloadSize="%d">\n' % total
    xml += text_field("ExePathW64", "")
    xml += text_field("ExePathW32", "")
    xml += text_field("ExePathMac", package["installer"])
    xml += text_field("WebLocation", web_location)
    xml += text_field("UserDescription", package["description"])
    xml += text_field("DownloadFolderName", package["folder"])
    xml += '    <VObjectArray_FileStructure name="Structures" count="%d">\n' % len(entries)
    for path, _size, crc in entries:
        xml += '        <FileStructure CRC="%d">\n' % crc
        xml += text_field("FilePath", path, indent="            ")
        xml += "        </FileStructure>\n"
    xml += "    </VObjectArray_FileStructure>\n</root>\n"
    return xml.encode("utf-8")


# --------------------------------------------------------------------------------------------------
# Pages

PAGE = """<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>%(title)s</title>
<style>body{font-family:sans-serif;max-width:40em;margin:3em auto;line-height:1.5}code{background:#eee;padding:0 .2em}</style>
</head><body><h1>%(title)s</h1>%(body)s</body></html>
"""


def home_page(catalogue):
    items = "".join("<li>%s (<code>%s</code>)</li>" % (p["description"], p["vantrix_sku"])
                    for p in catalogue["products"])
    return (PAGE % {"title": "Zarn Pellucor local content server", "body":
                    "<p>The catalogue, download descriptors and test packages of the local service rig "
                    "that <code>make run</code> starts.</p><p>Products:</p><ul>%s</ul>" % items}).encode()


def account_page():
    return (PAGE % {"title": "Zarnworks account (local test rig)", "body":
                    "<p>There is no account web site on this machine. Sign in to Zarn Pellucor with a "
                    "test account of the local rig instead: login <code>alice</code>, password "
                    "<code>alice-password</code> (also <code>bob</code> / <code>bob-password</code>, "
                    "<code>carol</code> / <code>carol-password</code>).</p>"}).encode()


# --------------------------------------------------------------------------------------------------

def build(www, base_url, spec_dir=SPEC_DIR):
    """Makes www hold the content server's files, and nothing else, for a server whose base address
    is base_url (scheme, host and port, no trailing "/"). Returns the descriptor paths, relative to
    www."""
    www = os.path.abspath(www)
    with open(os.path.join(spec_dir, "zarn_skus.json"), "rb") as f:
        catalogue_bytes = f.read()
    with open(os.path.join(spec_dir, "packages.json"), encoding="utf-8") as f:
        packages = json.load(f)["packages"]
    catalogue = json.loads(catalogue_bytes)

    real_folder(os.path.dirname(www), www)
    generated = set()

    def put(path, data):
        real_folder(www, os.path.dirname(path))
        write_file(path, data)
        generated.add(path)

    put(os.path.join(www, "products", "zarn_skus.json"), catalogue_bytes)
    put(os.path.join(www, "index.html"), home_page(catalogue))
    put(os.path.join(www, "customer", "account", "login", "index.html"), account_page())
    put(os.path.join(www, "manuals", "ZRNPL", "Zarn Pellucor User Manual.pdf"),
        pdf_document("Zarn Pellucor User Manual"))

    descriptors = []
    for package in packages:
        folder = safe_join(os.path.join(www, "packages"), package["folder"])
        entries = []
        for entry in package["files"]:
            data = file_bytes(entry, package)
            put(safe_join(folder, entry["path"]), data)
            entries.append((entry["path"], len(data), zlib.crc32(data)))
        web_location = "%s/packages/%s" % (base_url, quote(package["folder"], safe=""))
        put(safe_join(www, package["descriptor"]), descriptor_xml(package, web_location, entries))
        descriptors.append(package["descriptor"])
    remove_all_but(www, generated)
    return descriptors
