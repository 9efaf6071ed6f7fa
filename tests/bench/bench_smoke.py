"""Runs every benchmark program of bench/ once on tiny inputs through
bench/benchlib.py and checks the figures it reads back: rates and times are
positive, both certificate programs decode every certificate of both sets
and count their heap allocations, and our decode + free gives back every
block it took; both hostile-certificate programs time every certificate and
agree on the answers of the name comparisons; both count the hashes of a
trust list alike, and our side refuses the signed attributes that OpenSSL's
reads and verifies; both read the small forms of the large messages; the
directory look-up against a small hostile entry finds its value whatever the
count of names asked for; the name constraint check finds every name of its
small input, and misses one when the text is cut; the bridge answers every
small request full of comments with its version, and a request it refuses
stops the request program without a figure."""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))

import benchlib  # noqa: E402
import compare_certs  # noqa: E402
import compare_kdf  # noqa: E402
import compare_ldap  # noqa: E402
import compare_requests  # noqa: E402
import hostile_certs  # noqa: E402
import hostile_messages  # noqa: E402

failures = []


def check(condition, text):
    if not condition:
        failures.append(text)


# Ratios are speeds whatever the unit, taken round by round: a time half of
# OpenSSL's is twice as fast, and a round measured under load pairs with
# OpenSSL's round of the same moment.
row = benchlib.Row("t", None, unit="us/cert")
m = benchlib.Measured(row, [2.0, 4.0, 8.0], [4.0, 8.0, 16.0], [1.0, 2.0, 4.0], [])
check((m.mine, m.ratio, m.ratio_integer) == (4.0, 2.0, 0.5), "time ratios: %r" % vars(m))
m = benchlib.Measured(benchlib.Row("r", None, unit="MB/s"), [100.0, 50.0, 200.0], [50.0, 25.0, 100.0], [], [])
check((m.ratio, m.ratio_integer) == (2.0, None), "rate ratios: %r" % vars(m))
check(benchlib.goal_met(("ratio", 1.9), m) is True and benchlib.goal_met(("ratio", 2.1), m) is False,
      "goal on the ratio")

benchlib.MIN_TIME = "0.001"
for name, unit in (("hash/SHA-256/64", "MB/s"), ("hash/HAS-160/64", "MB/s"),
                   ("cipher/AES-128-CBC/1024", "MB/s"), ("cipher/SEED-CBC-decrypt/1024", "MB/s")):
    v = benchlib.ours(name, unit)
    check(v > 0, "%s: %r %s" % (name, v, unit))

cert_decode = benchlib.need(os.path.join(benchlib.BIN, "cert_decode"))
for label, files in (("fixture", compare_certs.fixture_certificates()),
                     ("OpenSSL-made", compare_certs.openssl_certificates())):
    check(len(files) >= 5, "%s: only %d certificates" % (label, len(files)))
    ours = benchlib.run_figures([cert_decode, "0"] + files)
    theirs = benchlib.peer(["certs", "0"] + files, integer_only=True)
    for side, f in (("ours", ours), ("d2i_X509", theirs)):
        check(f["certificates"] == len(files), "%s %s: %r" % (label, side, f))
        check(f["ns_per_cert"] > 0, "%s %s: no time: %r" % (label, side, f))
        check(f["allocations_per_cert"] >= 1, "%s %s: allocations not counted: %r" % (label, side, f))
    check(ours["allocations_per_cert"] == ours["frees_per_cert"],
          "%s: our decode + free keeps blocks: %r" % (label, ours))

# A certificate cut short must stop both programs rather than be timed.
with tempfile.TemporaryDirectory() as tmp:
    whole = compare_certs.openssl_certificates()[0]
    cut = os.path.join(tmp, "cut.der")
    with open(whole, "rb") as f, open(cut, "wb") as g:
        g.write(f.read()[:-7])
    for command in ([cert_decode, "0", whole, cut],
                    [os.path.join(benchlib.BIN, "openssl_peer"), "certs", "0", whole, cut]):
        r = subprocess.run(command, capture_output=True, text=True)
        check(r.returncode != 0 and "=" not in r.stdout,
              "%s times a certificate cut short: %r" % (os.path.basename(command[0]), r.stdout))

v = benchlib.ours("kdf/PBKDF1-SHA1/2048", "op/s")
check(v > 0, "kdf/PBKDF1-SHA1/2048: %r op/s" % v)
for name, once in (("hashlib PBKDF2", compare_kdf.hashlib_pbkdf2(2, "0")),
                   ("openssl_peer pbkdf1", compare_kdf.openssl_pbkdf1(2, "0"))):
    v = once(True)
    check(v > 0, "%s: %r op/s" % (name, v))

# The smaller hostile certificates through both programs: every file timed;
# the 6,000-attribute RDN is self-signed and its names equal on both sides.
with tempfile.TemporaryDirectory() as tmp:
    made = hostile_certs.make(tmp, ("serial-65k", "issuer-serial-31k", "rdn-6000"))
    programs = (("ours", [benchlib.need(os.path.join(benchlib.BIN, "cert_hostile"))]),
                ("openssl_peer", [os.path.join(benchlib.BIN, "openssl_peer")]))
    for mode, files, answer in (("details", list(made.values()), None), ("selfsigned", [made["rdn-6000"]], 1),
                                ("dncmp", [made["rdn-6000"]], 0)):
        for side, program in programs:
            out = subprocess.run(program + [mode, "0"] + files, capture_output=True, text=True).stdout
            lines = [benchlib.figures(l) for l in out.splitlines() if "=" in l]
            check(len(lines) == len(files) + 1 and lines[-1].get("files") == len(files) and
                  lines[-1].get("worst_ms", 0) > 0, "%s %s: %r" % (side, mode, out))
            if answer is not None and lines:
                check(lines[0].get("answer") == answer, "%s %s answers %r" % (side, mode, out))

# A small trust list and a message whose signed attributes (80 KB) pass
# the bound: both sides count the same hashes; we refuse the attributes
# with 20002 where OpenSSL verifies the message.
with tempfile.TemporaryDirectory() as tmp:
    files = {}
    for name, der in (("ctl", hostile_messages.trust_list(1000)), ("attrs", hostile_messages.signed_message(40000))):
        files[name] = os.path.join(tmp, name + ".der")
        with open(files[name], "wb") as f:
            f.write(der)
    for mode, name, answers in (("ctlhashes", "ctl", (1000, 1000)), ("signedattrs", "attrs", (20002, 1))):
        for (side, program), answer in zip(programs, answers):
            out = subprocess.run(program + [mode, "0", files[name]], capture_output=True, text=True).stdout
            lines = [benchlib.figures(l) for l in out.splitlines() if "=" in l]
            check(len(lines) == 2 and lines[0].get("answer") == answer and lines[-1].get("worst_ms", 0) > 0,
                  "%s %s: %r" % (side, mode, out))

# The large-input modes on small inputs: a certificate of one 200-value RDN
# decodes (0), and "cn=a," 100 times reverses into 500 characters.
with tempfile.TemporaryDirectory() as tmp:
    inputs = {"rdn.der": hostile_certs.rdn_values(200), "dn.txt": b"cn=a," * 100}
    for name, data in inputs.items():
        with open(os.path.join(tmp, name), "wb") as f:
            f.write(data)
    for mode, name, answer in (("getasncert", "rdn.der", 0), ("dnreverse", "dn.txt", 500)):
        out = subprocess.run(programs[0][1] + [mode, "0", os.path.join(tmp, name)], capture_output=True,
                             text=True).stdout
        lines = [benchlib.figures(l) for l in out.splitlines() if "=" in l]
        check(len(lines) == 2 and lines[0].get("answer") == answer and lines[-1].get("worst_ms", 0) > 0,
              "ours %s: %r" % (mode, out))

# The name constraint check on a small form of its large input: every name
# is found (0); with the text cut before its end, a name is missing (-1).
with tempfile.TemporaryDirectory() as tmp:
    made = {}
    for name, cut in (("names", 0), ("names-cut", 1)):
        der, text = hostile_certs.dns_names(20)
        made[name] = os.path.join(tmp, name + ".der")
        with open(made[name], "wb") as f:
            f.write(der)
        with open(os.path.join(tmp, name + ".txt"), "wb") as f:
            f.write(text[:len(text) - cut])
    for name, answer in (("names", 0), ("names-cut", -1)):
        out = subprocess.run(programs[0][1] + ["nameconstraints", "0", made[name]], capture_output=True,
                             text=True).stdout
        lines = [benchlib.figures(l) for l in out.splitlines() if "=" in l]
        check(len(lines) == 2 and lines[0].get("answer") == answer and lines[-1].get("worst_ms", 0) > 0,
              "ours nameconstraints %s: %r" % (name, out))

# Small forms of the large messages: we read and verify them (0), OpenSSL
# decodes them (0).
with tempfile.TemporaryDirectory() as tmp:
    for name, der in (("unsigned", hostile_messages.unsigned_nulls(1000)),
                      ("certs", hostile_messages.many_certificates(10))):
        path = os.path.join(tmp, name + ".der")
        with open(path, "wb") as f:
            f.write(der)
        for (side, program), mode in zip(programs, ("verifysigned", "cmsdecode")):
            out = subprocess.run(program + [mode, "0", path], capture_output=True, text=True).stdout
            lines = [benchlib.figures(l) for l in out.splitlines() if "=" in l]
            check(len(lines) == 2 and lines[0].get("answer") == 0 and lines[-1].get("worst_ms", 0) > 0,
                  "%s %s %s: %r" % (side, mode, name, out))

# A 64 KiB entry of about 6,000 attributes: the URL's last name is found
# (0) among 10 and among 200 names, and each count is timed.
looked_up = compare_ldap.run((10, 200), seconds="0", entry_mib="0.0625")
check(sorted(looked_up) == [10, 200] and
      all(f.get("answer") == 0 and f.get("ms_per_call", 0) > 0 for f in looked_up.values()),
      "ldap_hostile attributes: %r" % looked_up)

# Requests of 64 and 128 KiB of comments through the bridge: every shape
# answers the version at both sizes and is timed, its request filled to the
# size asked.
for label, shape, filler in compare_requests.CASES:
    try:
        timed = compare_requests.run(shape, (0.0625, 0.125), filler)
    except subprocess.CalledProcessError as e:
        timed = {"status": e.returncode, "stderr": e.stderr}
    check(sorted(timed) == [0.0625, 0.125] and
          all(f["cpu_ms"] > 0 and f["ms"] > 0 and f["fillers"] > 1000 and
              mib * 2 ** 20 - len(filler) < f["bytes"] <= mib * 2 ** 20 for mib, f in timed.items()),
          "request_bench %s: %r" % (label, timed))

# Comments that never close: the bridge refuses the request, and the
# program stops with status 1 before printing a figure; so does it for a
# bridge it cannot open.
request_bench = os.path.join(benchlib.BIN, "request_bench")
for filler, bridge in (("/* ", compare_requests.BRIDGE), ("/**/", os.path.join(benchlib.BUILD, "lib", "none.so"))):
    r = subprocess.run([request_bench, "--filler", filler, bridge, "fname", "0.0625"], capture_output=True,
                       text=True)
    check(r.returncode == 1 and not any(l.startswith("fname ") for l in r.stdout.splitlines()) and
          "request_bench:" in r.stderr, "request_bench times a refused request: %r" % ((filler, bridge, r),))

keys = benchlib.peer(["keygen", "1024", "1"], integer_only=False)
check(keys["keys"] == 1 and keys["median_s"] > 0, "openssl_peer keygen: %r" % keys)

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
