#!/usr/bin/python3
"""Directory look-ups against a hostile reply (bench/ldap_hostile.cpp), in ms
of CPU time per look-up: BVAPI_LDAP_GetCoreURL with an LDAP URL whose
attribute list names 10 or 2,000 attributes, against one entry of 16 MiB of
attributes with 5-octet names (about 1.5 million), served by the program's
own server on 127.0.0.1. Every attribute of the reply is matched against the
URL's list; the third row is the 2,000-name time over the 10-name time, both
measured in the same run. OpenSSL has no counterpart: these rows have no
OpenSSL column.

Target: 2,000 names at most 3 times the cost of 10 names (the matching is
linear in the URL plus the reply, not their product).

Environment: CERT_SECONDS (seconds per count of names, default 0.5).
"""
import os
import subprocess

import benchlib

SECONDS = os.environ.get("CERT_SECONDS", "0.5")
ENTRY_MIB = "16"


def run(counts, seconds=SECONDS, entry_mib=ENTRY_MIB):
    """{names: figures} of one run of ldap_hostile over the counts."""
    out = subprocess.run([benchlib.need(os.path.join(benchlib.BIN, "ldap_hostile")), "attributes", seconds,
                          entry_mib] + [str(c) for c in counts], check=True, capture_output=True, text=True).stdout
    return {int(f["names"]): f for f in (benchlib.figures(l) for l in out.splitlines() if "=" in l) if "names" in f}


def rows():
    def ms(count):
        return lambda: run((count,))[count]["ms_per_call"]

    def growth():
        f = run((10, 2000))
        return f[2000]["ms_per_call"] / f[10]["ms_per_call"]

    return [
        benchlib.Row("URL of 10 attribute names, 16 MiB entry", ms(10), unit="ms"),
        benchlib.Row("URL of 2,000 attribute names, 16 MiB entry", ms(2000), unit="ms"),
        benchlib.Row("  2,000-name time / 10-name time", growth, unit="x", target="target: <= 3",
                     goal=("at most", 3)),
    ]


if __name__ == "__main__":
    benchlib.compare("Directory look-ups: a URL's attribute list against a large reply", rows())
