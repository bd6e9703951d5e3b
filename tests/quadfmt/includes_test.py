"""quadfmt is built on the public API alone: its sources include the public
headers (<quadlist/...>), the C and C++ libraries' and the system's headers,
and its own ("tools/..."), never the run-time's internal ones.

    includes_test.py TOOLS_DIR
"""
import os
import re
import sys

tools = sys.argv[1]
bad = []
for name in sorted(os.listdir(tools)):
    if not name.endswith((".cpp", ".h")):
        continue
    with open(os.path.join(tools, name), encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            m = re.match(r'\s*#\s*include\s*([<"])([^>"]+)[>"]', line)
            if m is None:
                continue
            kind, header = m.groups()
            if kind == '"' and not header.startswith("tools/"):
                bad.append(f"{name}:{number}: {header}")
            if kind == "<" and "/" in header and not header.startswith(("quadlist/", "sys/")):
                bad.append(f"{name}:{number}: <{header}>")
for b in bad:
    print("internal header included:", b)
sys.exit(1 if bad else 0)
