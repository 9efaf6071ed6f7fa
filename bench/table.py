#!/usr/bin/python3
"""The one table of bench/run_all.sh: the headline case of every family of
bench/compare_*.py, ours beside OpenSSL's default path and its integer-only
path, medians of alternating rounds, the machine's load at the head.

Arguments, if any, keep only the rows whose label contains one of them
(case-insensitive): `table.py SHA cert` measures the hashes and the
certificate rows only."""
import sys

import compare_certs
import compare_cipher
import compare_hash
import compare_kdf
import compare_hostile
import compare_ldap
import compare_requests
import compare_rsa

import benchlib

rows = (compare_hash.headline() + compare_kdf.headline() + compare_cipher.headline() + compare_rsa.headline() +
        compare_certs.rows() + compare_hostile.rows() + compare_ldap.rows() + compare_requests.rows())
wanted = [a.lower() for a in sys.argv[1:]]
if wanted:
    rows = [r for r in rows if any(w in r.label.lower() for w in wanted)]
    if not rows:
        sys.exit("table.py: no row matches %s" % " ".join(sys.argv[1:]))
benchlib.compare("ours against OpenSSL (ratio: ours / OpenSSL as a speed, above 1 means ours is faster)",
                 rows)
