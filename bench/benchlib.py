"""Shared runner of the comparison scripts (bench/compare_*.py).

Runs our Google Benchmark program (build/bin/morv_bench) and `openssl speed`
on the same machine in one run, and prints our figures, OpenSSL's and the
ratio in one table, against OpenSSL's default code path and against its
integer-only path (OPENSSL_ia32cap=0:0 switches off its SIMD, AES-NI and SHA
instruction paths).

Use from a compare script:

    import benchlib
    rows = [benchlib.Row("SHA-256 64 KiB", ours="hash/SHA-256/65536",
                         openssl=benchlib.evp("sha256", 65536))]
    benchlib.compare("Hashes", rows)

A Row's `openssl` is a callable taking integer_only (bool) and answering a
figure in the same unit as ours (see evp() for throughput and rsa() for
operations per second), or None when OpenSSL lacks the algorithm; then
`reference` may name another of our benchmarks to compare with instead.
Every figure is the best of BENCH_REPEAT runs (ours and OpenSSL's alike):
on a shared machine the best run is the one least disturbed by other work.
Environment: MORV_BUILD (build folder, default build/), BENCH_MIN_TIME
(seconds per benchmark run, default 0.3), OPENSSL_SECONDS (default 1),
BENCH_REPEAT (default 3).
"""
import json
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
BUILD = os.environ.get("MORV_BUILD", os.path.join(ROOT, "build"))
BENCH = os.path.join(BUILD, "bin", "morv_bench")
MIN_TIME = os.environ.get("BENCH_MIN_TIME", "0.3")
OPENSSL_SECONDS = os.environ.get("OPENSSL_SECONDS", "1")
REPEAT = int(os.environ.get("BENCH_REPEAT", "3"))


class Row:
    def __init__(self, label, ours, openssl=None, reference=None, unit="MB/s", target=None):
        self.label = label          # shown in the first column
        self.ours = ours            # exact benchmark name in morv_bench
        self.openssl = openssl      # callable(integer_only) -> figure, or None
        self.reference = reference  # our benchmark to compare with when OpenSSL lacks it
        self.unit = unit            # "MB/s" (bytes_per_second) or "op/s" (items_per_second)
        self.target = target        # optional text shown in the last column


def _need_bench():
    if not os.path.exists(BENCH):
        sys.exit("benchlib: %s not found; build first (bash tools/build.sh build)" % BENCH)


def _escape(name):
    # Google Benchmark's filter is a POSIX-style regex: escape only what is special there.
    return re.sub(r"([.+*?()\[\]{}|^$\\])", r"\\\1", name)


def ours(name, unit="MB/s", repetitions=None):
    """Best of the repetitions of one benchmark of morv_bench, in MB/s or op/s."""
    repetitions = repetitions or REPEAT
    _need_bench()
    out = subprocess.run(
        [BENCH, "--benchmark_filter=^%s$" % _escape(name), "--benchmark_format=json",
         "--benchmark_min_time=%s" % MIN_TIME, "--benchmark_repetitions=%d" % repetitions],
        check=True, capture_output=True, text=True).stdout
    runs = [b for b in json.loads(out)["benchmarks"] if b.get("run_type") == "iteration"]
    if not runs:
        sys.exit("benchlib: no benchmark named %s" % name)
    key = "bytes_per_second" if unit == "MB/s" else "items_per_second"
    values = [b[key] for b in runs]
    v = max(values)
    return v / 1e6 if unit == "MB/s" else v


def openssl_speed(args, integer_only=False):
    """Runs `openssl speed -mr` with the arguments; answers its output lines."""
    env = dict(os.environ)
    if integer_only:
        env["OPENSSL_ia32cap"] = "0:0"
    else:
        env.pop("OPENSSL_ia32cap", None)
    r = subprocess.run(["openssl", "speed", "-mr", "-seconds", OPENSSL_SECONDS] + list(args),
                       capture_output=True, text=True, env=env)
    return (r.stdout + r.stderr).splitlines()


def best_of(measure):
    """Best of REPEAT calls of measure() (None results skipped)."""
    values = [v for v in (measure() for _ in range(REPEAT)) if v is not None]
    return max(values) if values else None


def evp(alg, size):
    """A Row.openssl callable: throughput (MB/s) of `openssl speed -evp alg` at one size."""
    def once(integer_only):
        for line in openssl_speed(["-bytes", str(size), "-evp", alg], integer_only):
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


def _fmt(v):
    if v is None:
        return "-"
    return "%.1f" % v if v >= 10 else "%.3g" % v


def _ratio(a, b):
    return "-" if a is None or b is None or b == 0 else "%.2f" % (a / b)


def compare(title, rows):
    """Measures every row and prints one table; answers the measured rows."""
    results = []
    for row in rows:
        # Ours and OpenSSL's runs alternate, so that a busy moment of the
        # machine falls on both sides alike; the best of each is kept.
        mine, default, integer, ref = [], [], [], []
        for _ in range(REPEAT):
            mine.append(ours(row.ours, row.unit, repetitions=1))
            if row.openssl is not None:
                default.append(row.openssl(False))
                integer.append(row.openssl(True))
            elif row.reference:
                ref.append(ours(row.reference, row.unit, repetitions=1))
        best = lambda values: max([v for v in values if v is not None], default=None)
        results.append((row, best(mine), best(default), best(integer), best(ref)))
        print("  measured %s" % row.label, file=sys.stderr)

    headers = ["case", "ours", "OpenSSL", "ratio", "OpenSSL int-only", "ratio int", "note"]
    table = []
    for row, mine, default, integer, ref in results:
        note = row.target or ""
        if ref is not None:
            note = ("%s / ours %s = %s" % (row.label.split()[0], row.reference, _ratio(mine, ref))
                    + ("; " + row.target if row.target else ""))
        table.append([row.label, "%s %s" % (_fmt(mine), row.unit), _fmt(default), _ratio(mine, default),
                      _fmt(integer), _ratio(mine, integer), note])
    widths = [max(len(str(x)) for x in col) for col in zip(headers, *table)]
    print("\n%s (OpenSSL %s)" % (title, subprocess.run(["openssl", "version"], capture_output=True,
                                                       text=True).stdout.strip()))
    line = "  ".join(h.ljust(w) for h, w in zip(headers, widths))
    print(line)
    print("-" * len(line))
    for r in table:
        print("  ".join(str(x).ljust(w) for x, w in zip(r, widths)))
    return results
