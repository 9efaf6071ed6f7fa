#!/usr/bin/python3
"""Requests full of JSON comments through the bridge (bench/request_bench.cpp),
in ms of CPU time per call: getVersion, which the bridge answers by itself,
with its request filled to 1 and 16 MiB with block comments "/**/" after the
value of "fname", after the element of "args", after the root and between the
members of "exfunc", and with line comments "//" (each on a line of its own)
after the value of "fname". Every call must answer {"version" : "1.1.1.2"}.
The third row of each shape is the 16 MiB time over the 1 MiB time, both
measured in the same run of the program. OpenSSL has no counterpart: these
rows have no OpenSSL column.

Target: 16 MiB at most 20 times the cost of 1 MiB (reading a request is
linear in its length, however many comments it holds; kept comments make
every one look back over its line, which made it quadratic).

Environment: MORV_BUILD (the bridge is its lib/libtiravenvz.so).
"""
import os
import subprocess

import benchlib

BRIDGE = os.path.join(benchlib.BUILD, "lib", "libtiravenvz.so")
BLOCK = "/**/"
LINE = "//\n"

# (label, shape of request_bench, filler)
CASES = [
    ('block comments after the "fname" value', "fname", BLOCK),
    ('block comments after the "args" element', "args", BLOCK),
    ("block comments after the root", "root", BLOCK),
    ('block comments between the members of "exfunc"', "members", BLOCK),
    ('line comments after the "fname" value', "fname", LINE),
]


def run(shape, sizes, filler=BLOCK, bridge=None):
    """{MiB: figures} of one run of request_bench: one call of the shape at
    each size. A reply other than the version stops the program, and the run
    raises CalledProcessError."""
    out = subprocess.run([benchlib.need(os.path.join(benchlib.BIN, "request_bench")), "--filler", filler,
                          bridge or benchlib.need(BRIDGE), shape] + [str(s) for s in sizes],
                         check=True, capture_output=True, text=True).stdout
    # The bridge may write log lines of its own to standard output.
    lines = [l for l in out.splitlines() if l.split(" ", 1)[0] == shape and "=" in l]
    return {f["mib"]: f for f in map(benchlib.figures, lines)}


def rows():
    def ms(shape, filler, mib):
        return lambda: run(shape, (mib,), filler)[mib]["cpu_ms"]

    def growth(shape, filler):
        def once():
            f = run(shape, (1, 16), filler)
            return f[16]["cpu_ms"] / f[1]["cpu_ms"]
        return once

    out = []
    for label, shape, filler in CASES:
        out += [
            benchlib.Row("Request of 1 MiB, %s" % label, ms(shape, filler, 1), unit="ms"),
            benchlib.Row("Request of 16 MiB, %s" % label, ms(shape, filler, 16), unit="ms"),
            benchlib.Row("  %s: 16 MiB time / 1 MiB time" % label, growth(shape, filler), unit="x",
                         target="target: <= 20", goal=("at most", 20)),
        ]
    return out


if __name__ == "__main__":
    benchlib.compare("Requests full of JSON comments through the bridge (getVersion)", rows())
