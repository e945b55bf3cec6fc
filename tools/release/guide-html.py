#!/usr/bin/python3
"""Turns the user guide (Markdown) into one self-contained HTML file: the pictures it shows
are embedded, so the file can be copied anywhere (installers, packages, a web page).

Usage: guide-html.py docs/guide.md OUT.html VERSION
"""
import base64
import html
import os
import re
import sys

import markdown

STYLE = """
body { font-family: system-ui, sans-serif; max-width: 52em; margin: 2em auto; padding: 0 1em;
       line-height: 1.5; color: #222; background: #fdfcf8; }
h1, h2, h3 { color: #5a3b12; }
code, pre { background: #f1ede2; border-radius: 3px; }
pre { padding: .6em; overflow-x: auto; }
table { border-collapse: collapse; }
th, td { border: 1px solid #ccc; padding: .25em .6em; text-align: left; vertical-align: top; }
img { max-width: 100%; height: auto; }
"""


def embed_images(text, base):
    def replace(match):
        alt, path = match.group(1), match.group(2)
        if re.match(r"^[a-z]+:", path):
            return match.group(0)
        full = os.path.normpath(os.path.join(base, path))
        with open(full, "rb") as f:
            data = base64.b64encode(f.read()).decode("ascii")
        kind = "image/png" if full.endswith(".png") else "image/svg+xml"
        return f"![{alt}](data:{kind};base64,{data})"

    return re.sub(r"!\[([^\]]*)\]\(([^)\s]+)\)", replace, text)


def main():
    source, out, version = sys.argv[1:4]
    with open(source, encoding="utf-8") as f:
        text = f.read()
    text = embed_images(text, os.path.dirname(source))
    body = markdown.markdown(text, extensions=["tables", "fenced_code", "toc", "sane_lists"])
    title = f"Cantoria {version}: user guide"
    page = (
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        f"<title>{html.escape(title)}</title>\n<style>{STYLE}</style>\n</head>\n<body>\n"
        f"<p><small>Cantoria {html.escape(version)}</small></p>\n{body}\n</body>\n</html>\n"
    )
    with open(out, "w", encoding="utf-8") as f:
        f.write(page)


if __name__ == "__main__":
    main()
