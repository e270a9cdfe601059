#!/usr/bin/env python3
"""Shows what an installation left in a platform root: the load points the
setup recorded, each in Windows form and as its native path, the values under
HKEY_LOCAL_MACHINE\\Software\\KVX, and a command to look at the tree.

    tools/zel_show_install.py <platform root>
"""
import os
import sqlite3
import struct
import sys

REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_MULTI_SZ = 1, 2, 3, 4, 7


def drive_table(root):
    """Letter -> native directory, as the platform maps them."""
    drives = {"C": os.path.join(root, "drive_c"), "Z": "/"}
    try:
        with open(os.path.join(root, "drives"), encoding="utf-8") as f:
            for line in f:
                line = line.strip()
                if len(line) > 2 and line[1] == "=" and line[0].upper() != "Z":
                    drives[line[0].upper()] = line[2:].split(";")[0]
    except OSError:
        pass
    for letter in "ABCDEFGHIJKLMNOPQRSTUVWXY":
        value = os.environ.get("ZEL_DRIVE_" + letter)
        if value:
            drives[letter] = value.split(";")[0]
    return drives


def native_path(windows, drives):
    """The native path of a Windows-form name such as C:\\zel\\vantel."""
    if len(windows) < 2 or windows[1] != ":" or windows[0].upper() not in drives:
        return None
    rest = windows[2:].replace("\\", "/").strip("/")
    base = drives[windows[0].upper()]
    return os.path.normpath(os.path.join(base, rest)) if rest else base


def value_text(kind, data):
    data = bytes(data)
    if kind in (REG_SZ, REG_EXPAND_SZ):
        return data.split(b"\0", 1)[0].decode("latin-1")
    if kind == REG_MULTI_SZ:
        return " | ".join(p.decode("latin-1") for p in data.split(b"\0") if p)
    if kind == REG_DWORD and len(data) == 4:
        return str(struct.unpack("<I", data)[0])
    return data.hex()


def key_id(db, path):
    row = db.execute("SELECT id FROM keys WHERE parent IS NULL AND name = ?",
                     (path[0],)).fetchone()
    for name in path[1:]:
        if row is None:
            return None
        row = db.execute("SELECT id FROM keys WHERE parent = ? AND name = ?",
                         (row[0], name)).fetchone()
    return row[0] if row else None


def walk(db, key, name, out):
    for vname, kind, data in db.execute(
            "SELECT name, type, data FROM vals WHERE key = ? ORDER BY name", (key,)):
        out.append((name, vname, kind, value_text(kind, data)))
    for child, cname in db.execute(
            "SELECT id, name FROM keys WHERE parent = ? ORDER BY name", (key,)).fetchall():
        walk(db, child, name + "\\" + cname, out)


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = sys.argv[1]
    store = os.path.join(root, "registry.db")
    if not os.path.exists(store):
        print("no registry store in %s: the setup recorded nothing" % root)
        return 1
    db = sqlite3.connect(store)
    top = ["HKEY_LOCAL_MACHINE", "Software", "KVX"]
    key = key_id(db, top)
    values = []
    if key is not None:
        walk(db, key, "\\".join(top), values)
    drives = drive_table(root)
    loadpoints = []
    print("Records made (registry):")
    for path, name, kind, text in values:
        print("  %s\\%s = %s" % (path, name, text))
        if kind in (REG_SZ, REG_EXPAND_SZ) and len(text) > 2 and text[1] == ":":
            if text not in loadpoints:
                loadpoints.append(text)
    if not values:
        print("  (none under %s)" % "\\".join(top))
    print("Load points:")
    for lp in loadpoints:
        print("  %s  ->  %s" % (lp, native_path(lp, drives)))
    if not loadpoints:
        print("  (none recorded)")
    for lp in loadpoints:
        native = native_path(lp, drives)
        if native:
            print("Look at the tree:  find '%s' -type f | sort | head -50" % native)
            break
    return 0


if __name__ == "__main__":
    sys.exit(main())
