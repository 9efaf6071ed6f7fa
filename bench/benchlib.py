"""The one measuring library of bench/: runs our programs and OpenSSL's on the
same machine in one run and prints our figures, OpenSSL's and the ratios in
one table, against OpenSSL's default code path and against its integer-only
path (OPENSSL_ia32cap=0:0 in the OpenSSL process's environment only: it
switches off its SIMD, AES-NI, SHA and MULX/ADX paths).

Use from a script:

    import benchlib
    rows = [benchlib.Row("SHA-256 64 KiB", ours="hash/SHA-256/65536",
                         openssl=benchlib.evp("sha256", 65536))]
    benchlib.compare("Hashes", rows)

A Row's `ours` is the exact name of a benchmark of our Google Benchmark
program (build/bin/morv_bench) or a callable answering one figure; its
`openssl` is a callable taking integer_only (bool) and answering a figure in
the same unit, or None when OpenSSL lacks the algorithm (then `reference` may
name another of our benchmarks to set beside it).  Units ending in "/s" are
rates (more is faster); any other unit is a time (less is faster).  Every
ratio is ours / OpenSSL as a speed: above 1 means ours is faster.

Every figure is counted in CPU time of the measuring process (Google
Benchmark's rates, `openssl speed`'s user time, and the programs
cert_decode.cpp and openssl_peer.c alike), so that waiting for a core on a
loaded machine counts on neither side; the load still shows in cache and
memory contention, hence the load average at the head of the table.

Each row is measured in ROUNDS alternating rounds (ours, OpenSSL default,
OpenSSL integer-only, ours, ...), so that a busy moment of the shared machine
falls on both sides alike; the median of each side is shown, and the ratios
are the medians of each round's ratio.

Environment: MORV_BUILD (build folder, default build/), BENCH_ROUNDS
(default 5), BENCH_MIN_TIME (seconds per run of one of our benchmarks,
default 0.3), OPENSSL_SECONDS (seconds per `openssl speed` run, default 1).
"""
import json
import os
import platform
import re
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
BUILD = os.environ.get("MORV_BUILD", os.path.join(ROOT, "build"))
BIN = os.path.join(BUILD, "bin")
BENCH = os.path.join(BIN, "morv_bench")
MIN_TIME = os.environ.get("BENCH_MIN_TIME", "0.3")
OPENSSL_SECONDS = os.environ.get("OPENSSL_SECONDS", "1")
ROUNDS = int(os.environ.get("BENCH_ROUNDS", "5"))


class Row:
    def __init__(self, label, ours, openssl=None, reference=None, unit="MB/s", target=None, note=None,
                 goal=None):
        self.label = label          # shown in the first column
        self.ours = ours            # benchmark name in morv_bench, or callable() -> figure
        self.openssl = openssl      # callable(integer_only) -> figure, or None
        self.reference = reference  # our benchmark to compare with when OpenSSL lacks it
        self.unit = unit            # "MB/s", "op/s" (rates) or a time unit ("ms/key", "us/cert")
        self.target = target        # optional text shown in the last column
        self.note = note            # optional callable() -> text measured after the row
        # optional goal: ("ratio", r) ours / OpenSSL default as a speed >= r,
        # ("ratio int", r) the same against the integer-only path, or
        # ("at most", v) our figure (a time) <= v; the table says met or NOT met.
        self.goal = goal


def goal_met(goal, measured):
    """True / False for a Row's goal, None when it cannot be judged."""
    kind, value = goal
    if kind == "at most":
        return None if measured.mine is None else measured.mine <= value
    r = measured.ratio if kind == "ratio" else measured.ratio_integer
    return None if r is None else r >= value


def is_rate(unit):
    return unit.endswith("/s")


def need(path):
    if not os.path.exists(path):
        sys.exit("benchlib: %s not found; build first (bash tools/build.sh build)" % path)
    return path


def _escape(name):
    # Google Benchmark's filter is a POSIX-style regex: escape only what is special there.
    return re.sub(r"([.+*?()\[\]{}|^$\\])", r"\\\1", name)


def gbench(name, repetitions=1, min_time=None):
    """Runs the benchmarks of morv_bench whose whole name matches `name` (a
    regular expression); answers their JSON records of single runs."""
    out = subprocess.run(
        [need(BENCH), "--benchmark_filter=^%s$" % name, "--benchmark_format=json",
         "--benchmark_min_time=%s" % (min_time or MIN_TIME), "--benchmark_repetitions=%d" % repetitions],
        check=True, capture_output=True, text=True).stdout
    runs = [b for b in json.loads(out)["benchmarks"] if b.get("run_type") == "iteration"]
    if not runs:
        sys.exit("benchlib: no benchmark matches %s" % name)
    for b in runs:
        if b.get("error_occurred"):
            sys.exit("benchlib: %s failed: %s" % (b["name"], b.get("error_message", "")))
    return runs


def ours(name, unit="MB/s", repetitions=1):
    """Median over the repetitions of one benchmark of morv_bench, in MB/s or op/s."""
    runs = gbench(_escape(name), repetitions)
    key = "bytes_per_second" if unit == "MB/s" else "items_per_second"
    v = statistics.median(b[key] for b in runs)
    return v / 1e6 if unit == "MB/s" else v


def openssl_env(integer_only):
    env = dict(os.environ)
    if integer_only:
        env["OPENSSL_ia32cap"] = "0:0"
    else:
        env.pop("OPENSSL_ia32cap", None)
    return env


def openssl_speed(args, integer_only=False):
    """Runs `openssl speed -mr` with the arguments; answers its output lines."""
    r = subprocess.run(["openssl", "speed", "-mr", "-seconds", OPENSSL_SECONDS] + list(args),
                       capture_output=True, text=True, env=openssl_env(integer_only))
    return (r.stdout + r.stderr).splitlines()


LEGACY = ["-provider", "legacy", "-provider", "default"]


def evp(alg, size, decrypt=False, legacy=False):
    """A Row.openssl callable: throughput (MB/s) of `openssl speed -evp alg` at one size."""
    def once(integer_only):
        args = (LEGACY if legacy else []) + (["-decrypt"] if decrypt else [])
        for line in openssl_speed(args + ["-bytes", str(size), "-evp", alg], integer_only):
            if line.startswith("+F:"):
                return float(line.split(":")[3]) / 1e6
        return None
    return once


def rsa(bits, what):
    """A Row.openssl callable: RSA operations per second ('sign' or 'verify')."""
    def once(integer_only):
        for line in openssl_speed(["rsa%d" % bits], integer_only):
            if line.startswith("+F2:"):
                f = line.split(":")
                if int(f[2]) == bits:
                    # -mr prints operations per second for sign and verify
                    return float(f[3] if what == "sign" else f[4])
        return None
    return once


def figures(line):
    """The key=value fields of a figure line as floats."""
    return {k: float(v) for k, v in (f.split("=", 1) for f in line.split() if "=" in f)}


def run_figures(command, env=None):
    """Runs a program that prints one line of key=value figures; answers them."""
    out = subprocess.run(command, check=True, capture_output=True, text=True, env=env).stdout
    lines = [l for l in out.splitlines() if "=" in l]
    if not lines:
        sys.exit("benchlib: %s printed no figures" % command[0])
    return figures(lines[-1])


def peer(args, integer_only):
    """Runs bench/openssl_peer.c (OpenSSL's side, its own process)."""
    return run_figures([need(os.path.join(BIN, "openssl_peer"))] + list(args), openssl_env(integer_only))


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def speed_ratio(mine, other, unit):
    """ours / OpenSSL as a speed (> 1: ours is faster), or None."""
    if mine is None or other is None or mine == 0 or other == 0:
        return None
    return mine / other if is_rate(unit) else other / mine


class Measured:
    """One row's rounds: medians of each side, our spread, and the medians of
    the ratios taken round by round (a round's figures were measured moments
    apart, so a change of the machine's load between rounds cancels out)."""

    def __init__(self, row, mine, default, integer, ref):
        self.mine, self.default, self.integer, self.ref = (median(mine), median(default), median(integer),
                                                           median(ref))
        values = [v for v in mine if v is not None]
        self.spread = (min(values), max(values)) if values else (None, None)
        paired = lambda other: median([speed_ratio(a, b, row.unit) for a, b in zip(mine, other)])
        self.ratio, self.ratio_integer, self.ratio_ref = paired(default), paired(integer), paired(ref)


def measure(row, rounds=None):
    """Alternating rounds of one row (ours, OpenSSL default, OpenSSL
    integer-only, or our reference); answers a Measured."""
    mine, default, integer, ref = [], [], [], []
    ours_once = row.ours if callable(row.ours) else (lambda: ours(row.ours, row.unit))
    for _ in range(rounds or ROUNDS):
        mine.append(ours_once())
        if row.openssl is not None:
            default.append(row.openssl(False))
            integer.append(row.openssl(True))
        elif row.reference:
            ref.append(ours(row.reference, row.unit))
    return Measured(row, mine, default, integer, ref)


def fmt(v):
    if v is None:
        return "-"
    return "%.1f" % v if v >= 10 else "%.3g" % v


def fmt_ratio(r):
    return "-" if r is None else "%.2f" % r


def loadavg():
    try:
        with open("/proc/loadavg") as f:
            return " ".join(f.read().split()[:3])
    except OSError:
        return "?"


def machine():
    """Lines stating the machine and its load at the time of the run."""
    model = platform.processor() or "?"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    load = loadavg()
    flags = ""
    try:
        with open("/proc/cpuinfo") as f:
            have = set(next(l for l in f if l.startswith("flags")).split(":", 1)[1].split())
        flags = " ".join(x for x in ("aes", "sha_ni", "bmi2", "adx", "avx2", "avx512ifma") if x in have)
    except (OSError, StopIteration):
        pass
    commit = subprocess.run(["git", "-C", ROOT, "log", "-1", "--format=%h %cd", "--date=iso"],
                            capture_output=True, text=True).stdout.strip()
    ossl = subprocess.run(["openssl", "version"], capture_output=True, text=True).stdout.strip()
    return ["time %s UTC; tree %s" % (time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime()), commit or "?"),
            "load average %s; nproc %d; CPU %s (%s)" % (load, os.cpu_count() or 0, model, flags),
            "%s; median of %d alternating rounds (ours, OpenSSL, OpenSSL int-only, ...)" % (ossl, ROUNDS)]


def compare(title, rows, rounds=None, head=True):
    """Measures every row and prints one table; answers the measured rows."""
    head_lines = machine() if head else []
    results = []
    for row in rows:
        t0 = time.time()
        m = measure(row, rounds)
        results.append((row, m, row.note() if row.note else None))
        print("  measured %s (%.0f s)" % (row.label, time.time() - t0), file=sys.stderr)

    headers = ["case", "ours", "OpenSSL", "ratio", "OpenSSL int-only", "ratio int", "ours min-max",
               "note"]
    table = []
    for row, m, note in results:
        text = [row.target] if row.target else []
        if row.goal and text:
            text[0] += " (%s)" % {True: "met", False: "NOT met", None: "?"}[goal_met(row.goal, m)]
        if m.ref is not None:
            text.insert(0, "vs our %s: %s" % (row.reference, fmt_ratio(m.ratio_ref)))
        if note:
            text.append(note)
        table.append([row.label, "%s %s" % (fmt(m.mine), row.unit), fmt(m.default), fmt_ratio(m.ratio),
                      fmt(m.integer), fmt_ratio(m.ratio_integer),
                      "%s-%s" % (fmt(m.spread[0]), fmt(m.spread[1])), "; ".join(text)])
    widths = [max(len(str(x)) for x in col) for col in zip(headers, *table)]
    print("\n%s" % title)
    for line in head_lines:
        print(line)
    if head:
        print("load average at the end %s" % loadavg())
    line = "  ".join(h.ljust(w) for h, w in zip(headers, widths))
    print(line)
    print("-" * len(line))
    for r in table:
        print("  ".join(str(x).ljust(w) for x, w in zip(r, widths)).rstrip())
    sys.stdout.flush()
    return results
