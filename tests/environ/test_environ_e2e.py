"""The start-up settings, seen from outside: the demonstration program run
with variables set in its own environment only, each run in a fresh working
directory.

The expected bytes under a setting are derived from the program's default
output by the rule the setting changes: the default records are split into
their items by the fixed item widths, then reassembled with another
separator, or with a plus sign in front of every non-negative number.

Usage: test_environ_e2e.py QUADDEMO [unittest arguments]
"""

import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import qltest  # noqa: E402

PROGRAM = None

# The items of the 13 records and the width of each kind of item: a label of
# four characters, real fields of binary32, binary64 and binary128 values, a
# complex binary128 item.
WIDTH = {"label": 4, "real4": qltest.KINDS[4]["width"], "real8": qltest.KINDS[8]["width"],
         "real16": qltest.KINDS[16]["width"], "complex16": 2 * qltest.KINDS[16]["width"] + 3}
RECORD_ITEMS = [
    ["label", "real16"], ["label", "real16"], ["label", "real16"],
    ["label", "real4"], ["label", "real16"], [],
    ["real8"], ["real8"], ["real8"], [],
    ["complex16"], ["complex16", "real16", "real16"], ["complex16"],
]
DUPLICATE_KEY = b"Internal Error: insert(): Duplicate key found!\n"
READ_ONLY = b"Fortran runtime error: Cannot write to file opened for READ\n"


class Result:
    def __init__(self, proc, stdout, fort6):
        self.status = proc.returncode
        self.stdout = stdout
        self.stderr = proc.stderr
        self.fort6 = fort6  # None: no such file


def read_if_present(path):
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return f.read()


def run(env, stdout_kind="file"):
    with tempfile.TemporaryDirectory() as work:
        child_env = qltest.clean_env(**env)
        out_path = os.path.join(work, "stdout.txt")
        with open(out_path, "wb") as out:
            proc = subprocess.run(
                [PROGRAM], stdout=out if stdout_kind == "file" else subprocess.PIPE,
                stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, env=child_env,
                cwd=work, timeout=60)
        if stdout_kind == "file":
            with open(out_path, "rb") as f:
                stdout = f.read()
        else:
            stdout = proc.stdout
        return Result(proc, stdout, read_if_present(os.path.join(work, "fort.6")))


def split_items(output):
    """The default output as a list of records, each a list of (kind, text),
    checking on the way that every record is a leading blank followed by its
    items with one blank between them."""
    records = output.split(b"\r\n")
    assert records[-1] == b"" and len(records) == len(RECORD_ITEMS) + 1, records
    result = []
    for text, kinds in zip(records, RECORD_ITEMS):
        items, pos = [], 0
        for i, kind in enumerate(kinds):
            assert text[pos:pos + 1] == b" ", (text, pos)  # leading blank or separator
            pos += 1
            items.append((kind, text[pos:pos + WIDTH[kind]]))
            pos += WIDTH[kind]
        assert pos == len(text), text
        result.append(items)
    return result


def join_items(records, separator=b" "):
    out = b""
    for items in records:
        if items:
            out += b" " + separator.join(text for _, text in items)
        out += b"\r\n"
    return out


def plus_part(part):
    return part if part.startswith(b"-") or part == b"NaN" else b"+" + part


def with_plus(kind, text):
    """An item as written with a plus sign before non-negative values: the sign
    takes the place of the last blank in front of a real value; in a complex
    item each part gains it and the item loses as many leading blanks."""
    if kind.startswith("real"):
        value = text.lstrip(b" ")
        if value[:1] == b"-":
            return text
        blanks = len(text) - len(value)
        assert blanks >= 1, text
        return b" " * (blanks - 1) + b"+" + value
    if kind.startswith("complex"):
        pair = text.lstrip(b" ")
        assert pair[:1] == b"(" and pair[-1:] == b")", text
        real, imag = pair[1:-1].split(b",")
        pair = b"(" + plus_part(real) + b"," + plus_part(imag) + b")"
        return b" " * (len(text) - len(pair)) + pair
    return text


class Settings(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        result = run({})
        assert result.status == 0 and result.stderr == b"", result.stderr
        cls.default = result.stdout
        cls.items = split_items(cls.default)

    def expect_default_run(self, env, stdout_kind="file"):
        r = run(env, stdout_kind)
        self.assertEqual((r.status, r.stderr), (0, b""))
        self.assertEqual(r.stdout, self.default)
        self.assertIsNone(r.fort6)

    def test_default_output(self):
        self.assertEqual(len(self.default), 704)
        self.assertEqual(self.default.count(b"\r\n"), 13)
        self.expect_default_run({}, "pipe")

    def test_ignored_unit_numbers(self):
        for value in ("6x", " 6", "+6", "6 ", "--6", "6"):
            with self.subTest(value=value):
                self.expect_default_run({"GFORTRAN_STDOUT_UNIT": value})

    def test_unit_6_moves_to_fort6(self):
        cases = [
            {"GFORTRAN_STDOUT_UNIT": "7"},
            {"GFORTRAN_STDOUT_UNIT": "-1"},
            {"GFORTRAN_STDOUT_UNIT": "-1", "GFORTRAN_STDERR_UNIT": "-1"},
            # Out of the 32-bit range: saturated, still not 6.
            {"GFORTRAN_STDOUT_UNIT": "99999999999"},
            {"GFORTRAN_STDOUT_UNIT": "-99999999999"},
            {"GFORTRAN_STDOUT_UNIT": "7", "GFORTRAN_UNBUFFERED_ALL": "y"},
            {"GFORTRAN_STDOUT_UNIT": "7", "GFORTRAN_FORMATTED_BUFFER_SIZE": "10"},
        ]
        for env in cases:
            with self.subTest(env=env):
                r = run(env)
                self.assertEqual((r.status, r.stdout, r.stderr), (0, b"", b""))
                self.assertEqual(r.fort6, self.default)

    def test_unit_6_on_standard_error(self):
        r = run({"GFORTRAN_STDERR_UNIT": "6", "GFORTRAN_STDOUT_UNIT": "7"})
        self.assertEqual((r.status, r.stdout, r.fort6), (0, b"", None))
        self.assertEqual(r.stderr, self.default)

    def test_optional_plus(self):
        plus = join_items([[(k, with_plus(k, t)) for k, t in items] for items in self.items])
        self.assertNotEqual(plus, self.default)
        for value, want in [("y", plus), ("Y", plus), ("yes", plus), ("1", plus),
                            ("true", self.default), ("n", self.default),
                            ("0", self.default), ("", self.default)]:
            with self.subTest(value=value):
                r = run({"GFORTRAN_OPTIONAL_PLUS": value})
                self.assertEqual((r.status, r.stderr), (0, b""))
                self.assertEqual(r.stdout, want)

    def test_list_separator(self):
        for value, separator in [(" , ", b" , "), (",", b","), ("   ", b"   "),
                                 (", ", b", "), (";", b" "), (",,", b" "), ("", b" "),
                                 ("\t", b" ")]:
            with self.subTest(value=value):
                r = run({"GFORTRAN_LIST_SEPARATOR": value})
                self.assertEqual((r.status, r.stderr), (0, b""))
                self.assertEqual(r.stdout, join_items(self.items, separator))

    def test_settings_without_visible_effect(self):
        cases = [
            {"GFORTRAN_UNBUFFERED_ALL": "y"},
            {"GFORTRAN_UNBUFFERED_PRECONNECTED": "y"},
            {"GFORTRAN_FORMATTED_BUFFER_SIZE": "1"},
            {"GFORTRAN_FORMATTED_BUFFER_SIZE": "16"},
            {"GFORTRAN_FORMATTED_BUFFER_SIZE": "100000"},
            {"GFORTRAN_FORMATTED_BUFFER_SIZE": "-1"},
            {"GFORTRAN_CONVERT_UNIT": "big_endian"},
            {"GFORTRAN_CONVERT_UNIT": "native;swap:10-20,25"},
            {"GFORTRAN_CONVERT_UNIT": "no such;;thing:"},
            {"GFORTRAN_UNFORMATTED_BUFFER_SIZE": "1"},
            {"GFORTRAN_UNFORMATTED_BUFFER_SIZE": "-7"},
            {"GFORTRAN_UNFORMATTED_BUFFER_SIZE": "lots"},
            {"GFORTRAN_SHOW_LOCUS": "n", "GFORTRAN_ERROR_BACKTRACE": "y"},
        ]
        for env in cases:
            with self.subTest(env=env):
                self.expect_default_run(env)

    def test_clashing_unit_numbers(self):
        cases = [
            {"GFORTRAN_STDOUT_UNIT": "0"},
            {"GFORTRAN_STDOUT_UNIT": ""},
            {"GFORTRAN_STDOUT_UNIT": "-"},
            {"GFORTRAN_STDIN_UNIT": "6"},
            {"GFORTRAN_STDERR_UNIT": "5"},
        ]
        for env in cases:
            with self.subTest(env=env):
                r = run(env)
                self.assertEqual((r.status, r.stderr, r.stdout), (3, DUPLICATE_KEY, b""))

    def test_unit_6_read_only(self):
        base = {"GFORTRAN_STDIN_UNIT": "6", "GFORTRAN_STDOUT_UNIT": "7"}
        r = run(base)
        self.assertEqual((r.status, r.stdout, r.fort6), (2, b"", None))
        lines = r.stderr.split(b"\n")
        self.assertTrue(lines[0].startswith(b"At line 8 of file "), lines[0])
        self.assertIn(b"\n" + READ_ONLY, r.stderr)
        self.assertIn(b"\nError termination. Backtrace:\n", r.stderr)

        r = run(dict(base, GFORTRAN_SHOW_LOCUS="n"))
        self.assertEqual(r.status, 2)
        self.assertTrue(r.stderr.startswith(READ_ONLY), r.stderr)

        r = run(dict(base, GFORTRAN_ERROR_BACKTRACE="0", GFORTRAN_SHOW_LOCUS="0"))
        self.assertEqual((r.status, r.stderr), (2, READ_ONLY))


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main()
