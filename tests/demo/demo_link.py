"""The demonstration links none of the C++ exception support.

    demo_link.py NM QUADDEMO

The run-time throws nothing, but a single library call with a throwing error
path (std::call_once, std::mutex, std::atomic's wait) brings the whole of it
into a static program: an emergency exception pool allocated on the heap
before main, two exit hooks for the error categories, some 500 instructions
of every run.  Nothing may refer to the entry points that throwing and
catching need.
"""

import subprocess
import sys

EXCEPTION_SUPPORT = ["__cxa_allocate_exception", "__cxa_throw", "__gxx_personality_v0"]


def main():
    nm, exe = sys.argv[1], sys.argv[2]
    listing = subprocess.run([nm, exe], check=True, capture_output=True, text=True).stdout
    names = {line.split()[-1] for line in listing.splitlines() if line.strip()}
    found = [name for name in EXCEPTION_SUPPORT if name in names]
    for name in found:
        print(f"{exe} links {name}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
