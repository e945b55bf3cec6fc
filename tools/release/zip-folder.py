#!/usr/bin/env python3
"""Zips a folder under a top-level name, reproducibly (sorted names, the release's time).

Usage: zip-folder.py FOLDER TOPNAME OUT.zip [--exclude NAME]...
"""
import os
import sys
import time
import zipfile


def main():
    args = sys.argv[1:]
    excluded = set()
    while "--exclude" in args:
        i = args.index("--exclude")
        excluded.add(args[i + 1])
        del args[i:i + 2]
    folder, top, out = args
    stamp = time.gmtime(int(os.environ.get("SOURCE_DATE_EPOCH", "315532800")))[:6]
    stamp = max(stamp, (1980, 1, 1, 0, 0, 0))

    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for base, dirs, files in os.walk(folder):
            dirs.sort()
            for name in sorted(files):
                path = os.path.join(base, name)
                relative = os.path.relpath(path, folder).replace(os.sep, "/")
                if relative in excluded:
                    continue
                info = zipfile.ZipInfo(f"{top}/{relative}", stamp)
                info.compress_type = zipfile.ZIP_DEFLATED
                info.external_attr = 0o644 << 16
                with open(path, "rb") as f:
                    z.writestr(info, f.read())


if __name__ == "__main__":
    main()
