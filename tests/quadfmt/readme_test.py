"""The README's quadfmt examples are quadfmt's exact bytes.

    readme_test.py README QUADFMT

In the fenced block of the quadfmt section each "$ build/bin/quadfmt ARGS"
line is followed by the records it prints, a trailing blank shown as '·' and
a carriage return as '␍' before the line feed.
"""
import shlex
import subprocess
import sys

readme, quadfmt = sys.argv[1:3]
with open(readme, encoding="utf-8") as f:
    text = f.read()
section = text[text.index("## quadfmt\n"):]
start = section.index("```\n$ build/bin/quadfmt ") + 4
block = section[start:section.index("```\n", start)].split("\n")[:-1]
failures, examples = [], 0
i = 0
while i < len(block):
    args = shlex.split(block[i][len("$ build/bin/quadfmt "):])
    i += 1
    shown = []
    while i < len(block) and not block[i].startswith("$ "):
        shown.append(block[i])
        i += 1
    want = "".join(l.replace("·", " ").replace("␍", "\r") + "\n" for l in shown).encode()
    if any(l.endswith(" ") for l in shown):
        failures.append(f"{args}: a trailing blank not shown as '·'")
    got = subprocess.run([quadfmt, *args], capture_output=True, check=True).stdout
    if got != want:
        failures.append(f"{args}: README shows {want!r}, quadfmt prints {got!r}")
    examples += 1
for f in failures:
    print(f)
sys.exit(1 if failures or examples < 2 else 0)
