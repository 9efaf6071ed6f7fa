#!/usr/bin/python3
"""The one table of bench/run_all.sh: the headline case of every family of
bench/compare_*.py, ours beside OpenSSL's default path and its integer-only
path, medians of alternating rounds, the machine's load at the head."""
import compare_certs
import compare_cipher
import compare_hash
import compare_rsa

import benchlib

rows = compare_hash.headline() + compare_cipher.headline() + compare_rsa.headline() + compare_certs.rows()
benchlib.compare("ours against OpenSSL (ratio: ours / OpenSSL as a speed, above 1 means ours is faster)",
                 rows)
