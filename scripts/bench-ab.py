#!/usr/bin/env python3
"""Run the storage benchmarks of two build trees in interleaved rounds.

Usage: bench-ab.py --before BUILD_DIR --after BUILD_DIR [--rounds N]
                   [--group NAME ...] [--json OUT] [--all-counters]

Both build directories must hold the same benchmark programs (built from
the same benchmark sources).  Each round runs every group once on each
side, the side that goes first alternating from round to round (A B, B A,
A B, ...), so that a drift of the machine's load falls on both sides alike.
The load average is read before every run.

For each benchmark and counter the report gives, per side, the median over
the rounds and the least and greatest value, then the ratio of the medians
(after over before) and the median of the rounds' own ratios, which pairs
runs made at about the same time.  Counters named "vs_*" are ratios a run
takes against a baseline measured in the same process (the plain log put,
LMDB, a bare fdatasync loop); their after/before ratio is the least
sensitive to the machine's load.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

# (name, program under <build>/bench, benchmark filter, environment).
GROUPS = [
    ("logrec", "bench_storage_log", "^BM_(record_write|recovery)(/.*)?$",
     {}),
    ("btree", "bench_storage_btree",
     "^BM_(BulkLoad|PointReads|OrderedScan)(/.*)?$",
     {"KV_BTREE_BENCH_READ_ROUNDS": "3", "KV_BTREE_BENCH_SCAN_ROUNDS": "3"}),
    ("txn", "bench_storage_txn", "^BM_DurableCommits/(1|4)/", {}),
    ("btree_commit", "bench_storage_btree", "^BM_DurableCommits(/.*)?$",
     {"KV_BTREE_BENCH_KEYS": "1000"}),
]

# The counters the report shows unless --all-counters is given.
SHOWN = {"records_per_s", "vs_log_put", "recovered_per_s", "scanned_per_s",
         "vs_log_scan", "ours_per_s", "vs_lmdb", "vs_1_thread",
         "commits_per_s", "vs_fdatasync", "fdatasync_per_s",
         "one_thread_per_s", "records", "body_bytes"}


def load():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


def run(build, group, outdir, tag):
    name, prog, filt, env = group
    out = os.path.join(outdir, "%s-%s.json" % (name, tag))
    cmd = [os.path.join(build, "bench", prog), "--benchmark_filter=" + filt,
           "--benchmark_out=" + out, "--benchmark_out_format=json"]
    e = dict(os.environ)
    e.update(env)
    before = load()
    t0 = time.time()
    p = subprocess.run(cmd, env=e, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, text=True)
    if p.returncode != 0:
        sys.exit("%s failed (%d):\n%s" % (" ".join(cmd), p.returncode,
                                           p.stderr))
    with open(out) as f:
        data = json.load(f)
    rows = {}
    for b in data["benchmarks"]:
        if b.get("run_type", "iteration") != "iteration":
            continue
        rows[b["name"]] = {k: v for k, v in b.items()
                           if isinstance(v, (int, float))
                           and k not in ("iterations", "repetitions",
                                         "repetition_index", "threads",
                                         "family_index",
                                         "per_family_instance_index")}
    return {"load": before, "seconds": time.time() - t0, "rows": rows}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--before", required=True)
    ap.add_argument("--after", required=True)
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--group", action="append",
                    help="run only these groups (default: all)")
    ap.add_argument("--json", help="write every run's figures here")
    ap.add_argument("--all-counters", action="store_true")
    a = ap.parse_args()
    groups = [g for g in GROUPS if not a.group or g[0] in a.group]
    sides = {"before": a.before, "after": a.after}
    runs = []  # (round, group, side, result)
    with tempfile.TemporaryDirectory(prefix="bench-ab") as outdir:
        for r in range(a.rounds):
            order = ["before", "after"] if r % 2 == 0 else ["after", "before"]
            for g in groups:
                for side in order:
                    res = run(sides[side], g, outdir, side)
                    runs.append((r, g[0], side, res))
                    print("round %d %-12s %-6s load %5.2f %6.1f s" %
                          (r + 1, g[0], side, res["load"], res["seconds"]),
                          file=sys.stderr, flush=True)
    if a.json:
        with open(a.json, "w") as f:
            json.dump([{"round": r, "group": g, "side": s, **res}
                       for r, g, s, res in runs], f, indent=1)
    report(runs, a.all_counters)


def report(runs, all_counters):
    loads = [res["load"] for _, _, _, res in runs]
    print("load average (1 min) before the runs: median %.1f, %.1f to %.1f"
          % (statistics.median(loads), min(loads), max(loads)))
    # values[(bench, counter)][side] = {round: value}
    values = {}
    order = []
    for r, _, side, res in runs:
        for bench, counters in res["rows"].items():
            for c, v in counters.items():
                if not all_counters and c not in SHOWN:
                    continue
                key = (bench, c)
                if key not in values:
                    values[key] = {"before": {}, "after": {}}
                    order.append(key)
                values[key][side][r] = v
    print("| benchmark | counter | before median (range) | after median "
          "(range) | after/before | per-round ratio median (range) |")
    print("|---|---|---|---|---|---|")
    for key in order:
        b, a = values[key]["before"], values[key]["after"]
        if not b or not a:
            continue
        mb, ma = statistics.median(b.values()), statistics.median(a.values())
        pairs = [a[r] / b[r] for r in b if r in a and b[r]]
        print("| %s | %s | %s (%s-%s) | %s (%s-%s) | %.3f | %s |" % (
            key[0], key[1], fmt(mb), fmt(min(b.values())),
            fmt(max(b.values())), fmt(ma), fmt(min(a.values())),
            fmt(max(a.values())), ma / mb if mb else float("nan"),
            "%.3f (%.3f-%.3f)" % (statistics.median(pairs), min(pairs),
                                  max(pairs)) if pairs else "-"))


def fmt(v):
    if abs(v) >= 1e6:
        return "%.3gM" % (v / 1e6)
    if abs(v) >= 1e4:
        return "%.3gk" % (v / 1e3)
    return "%.3g" % v


if __name__ == "__main__":
    main()
