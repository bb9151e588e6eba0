#!/usr/bin/python3
"""Makes the ZIP's reference from its one source: plain text with CRLF line ends (reads in
Notepad) and HTML (Debian's python3-markdown).

    make_reference.py SOURCE.md OUT.txt OUT.html VERSION

@VERSION@ in the source becomes VERSION, the version of the build it describes.
"""
import re
import sys

import markdown

MARKER = re.compile(r"^<!-- .* -->\n", re.MULTILINE)  # the bit timing table's markers


def main():
    source, text_path, html_path, version = sys.argv[1:]
    with open(source, encoding="utf-8") as file:
        text = MARKER.sub("", file.read()).replace("@VERSION@", version)
    with open(text_path, "w", encoding="utf-8", newline="\r\n") as file:
        file.write(text)
    title = text.splitlines()[0]
    body = markdown.markdown(text, extensions=["tables"], output_format="html")
    with open(html_path, "w", encoding="utf-8", newline="\r\n") as file:
        file.write(f'<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n<title>{title}</title>\n'
                   f"<style>table {{ border-collapse: collapse; }} td, th {{ border: 1px solid #999; "
                   f"padding: 2px 6px; }}</style>\n</head>\n<body>\n{body}\n</body>\n</html>\n")


if __name__ == "__main__":
    main()
