"""The README's copy of the demonstration's output is its exact bytes.

    readme_test.py README QUADDEMO

The README shows each record with its trailing blanks as '·' and its
carriage return as '␍' before the line feed.
"""
import subprocess
import sys

readme, quaddemo = sys.argv[1:3]
with open(readme, encoding="utf-8") as f:
    text = f.read()
start = text.index("```\n 1/3?") + 4
shown = text[start:text.index("```\n", start)]
lines = shown.split("\n")[:-1]
bad = [l for l in lines if not l.endswith("␍") or " ␍" in l or "·" in l.rstrip("·␍")]
got = subprocess.run([quaddemo], capture_output=True, check=True).stdout
want = "".join(l[:-1].replace("·", " ") + "\r\n" for l in lines).encode()
if bad:
    print("badly marked lines in the README:", bad)
if got != want:
    print("README shows\n%r\nquaddemo prints\n%r" % (want, got))
sys.exit(1 if bad or got != want else 0)
