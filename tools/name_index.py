#!/usr/bin/env python3
"""The name index of the module: every routine with a z or qrn_ prefix that a header of the
module declares or defines inline, and every record with those prefixes, with the file that
defines it.

  name_index.py ROOT OUT      writes the index to OUT (docs/names.md)
  name_index.py ROOT --check  exits 1, naming the difference, when docs/names.md is not what
                              the sources give
"""
import os
import re
import sys

FOLDERS = ["frame", "analysis", "report", "state", "design", "levels", "numeric", "base", "host"]
NAME = r"(?:z[a-z0-9_]+|qrn_[a-z0-9_]+)"
DECLARATION = re.compile(r"\b(" + NAME + r")\s*\([^;{]*\)\s*(?:noexcept\s*)?;", re.S)
DEFINITION = re.compile(r"^(?![ \t#/])[^;{}()]*?\b(" + NAME + r")\s*\(", re.M)
RECORD = re.compile(r"^(?:struct|class|union)\s+(" + NAME + r")\s*(?::[^{;]*)?\{", re.M)


def sources(root):
    for folder in FOLDERS:
        for base, _, files in os.walk(os.path.join(root, folder)):
            for name in sorted(files):
                if name.endswith((".h", ".cpp")):
                    path = os.path.join(base, name)
                    yield os.path.relpath(path, root), open(path, encoding="utf-8").read()


def without_comments(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def index(root):
    declared, defined, records = set(), {}, {}
    files = [(path, without_comments(text)) for path, text in sources(root)]
    files.sort(key=lambda f: (f[0].endswith(".h"), f[0]))
    for path, text in files:
        if path.endswith(".h"):
            declared.update(DECLARATION.findall(text))
        for name in RECORD.findall(text):
            records.setdefault(name, path)
    for path, text in files:  # the .cpp files first: a header's own definitions are inline
        for match in DEFINITION.finditer(text):
            rest = text[match.end():]
            depth, i = 1, 0
            while i < len(rest) and depth > 0:  # past the parameter list
                depth += {"(": 1, ")": -1}.get(rest[i], 0)
                i += 1
            after = rest[i:].lstrip()
            inline = path.endswith(".h")  # a header's definition is its declaration too
            if after.startswith(("{", "noexcept {", "const {")) and (inline or match.group(1) in declared):
                defined.setdefault(match.group(1), path)
    return defined, records


def render(defined, records):
    lines = ["# Names and where they are", "",
             "Made by `tools/name_index.py` from the sources (a test checks that it is current): every",
             "routine of the module with a `z` or `qrn_` prefix that a header declares or defines inline, and",
             "every record with those prefixes, with the file that defines it. The prefixes are in each",
             "folder's README.",
             "", "## Routines", "", "| name | defined in |", "|---|---|"]
    lines += ["| `%s` | `%s` |" % (name, defined[name]) for name in sorted(defined)]
    lines += ["", "## Records", "", "| name | completed in |", "|---|---|"]
    lines += ["| `%s` | `%s` |" % (name, records[name]) for name in sorted(records)]
    return "\n".join(lines) + "\n"


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    root = argv[1]
    text = render(*index(root))
    if argv[2] == "--check":
        path = os.path.join(root, "docs", "names.md")
        current = open(path, encoding="utf-8").read() if os.path.exists(path) else ""
        if current == text:
            return 0
        old, new = set(current.splitlines()), set(text.splitlines())
        for line in sorted(new - old)[:20]:
            print("missing from docs/names.md: " + line)
        for line in sorted(old - new)[:20]:
            print("stale in docs/names.md: " + line)
        print("run: python3 tools/name_index.py . docs/names.md")
        return 1
    with open(argv[2], "w", encoding="utf-8") as out:
        out.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
