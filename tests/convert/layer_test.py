"""The conversion layer includes nothing outside itself but standard headers
and its objects reference no symbol that it does not define: no C library
function (a memset the compiler made of a loop included), nothing of io/ or
runtime/.

    layer_test.py CONVERT_DIR NM SANITIZED OBJECT...

SANITIZED (1 or 0): the objects carry the sanitizers' instrumentation, which
turns copies into checked calls of memcpy, memmove and memset.
"""

import os
import re
import subprocess
import sys

# Symbols every object may reference without leaving the layer: the linker's
# own, and those of the sanitizers' instrumentation.
ALLOWED = re.compile(r"^(_GLOBAL_OFFSET_TABLE_|__(asan|ubsan|sanitizer|tsan)\w*)$")
INSTRUMENTED = re.compile(r"^(memcpy|memmove|memset)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def check_includes(directory):
    faults = []
    for name in sorted(os.listdir(directory)):
        if not name.endswith((".h", ".cpp")):
            continue
        with open(os.path.join(directory, name)) as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                quoted, header = m.group(1) == '"', m.group(2)
                inside = quoted and header.startswith("convert/") and os.path.exists(
                    os.path.join(directory, header[len("convert/"):]))
                # Standard C++ headers have no extension.
                standard = not quoted and "." not in header and "/" not in header
                if not (inside or standard):
                    faults.append(f"{name}:{number}: includes {m.group(0).strip()}")
    return faults


def symbols(nm, path, undefined):
    args = [nm, "--undefined-only" if undefined else "--defined-only", path]
    out = subprocess.run(args, check=True, capture_output=True, text=True).stdout
    return {line.split()[-1] for line in out.splitlines() if line.strip()}


def main():
    directory, nm, sanitized, objects = sys.argv[1], sys.argv[2], sys.argv[3] == "1", sys.argv[4:]
    # CMake puts a target's objects under <target>.dir/<source path>.
    ours = [o for o in objects if re.search(r"\.dir[/\\]convert[/\\]", o)]
    faults = check_includes(directory)
    if not ours:
        faults.append("no object of the conversion layer among the library's")
    defined = set()
    for o in ours:
        defined |= symbols(nm, o, False)
    for o in ours:
        for s in sorted(symbols(nm, o, True) - defined):
            if not ALLOWED.match(s) and not (sanitized and INSTRUMENTED.match(s)):
                faults.append(f"{os.path.basename(o)}: needs {s}")
    for f in faults:
        print(f)
    print(f"{len(ours)} objects checked")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
