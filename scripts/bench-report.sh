#!/usr/bin/env bash
# Runs the benchmark suite and writes docs/performance.md: each figure with its ratio and
# its target.
#
# Usage: scripts/bench-report.sh [build folder, default build/default] [extra benchmark flags]
# Each benchmark runs three times and the median counts, unless the extra flags say otherwise.
# The build folder must be configured with a release type (the default preset is); the
# comparison rows need Protocol Buffers and Boost.Serialization (install-deps.sh --proof).
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build/default}"
shift || true
results="$build/bench/results.json"

cmake --build "$build" --target gndecoder_bench >/dev/null
"$build/bench/gndecoder_bench" --benchmark_format=console --benchmark_out="$results" \
    --benchmark_out_format=json --benchmark_repetitions=3 "$@" >/dev/null

/usr/bin/python3 - "$results" docs/performance.md docs/thread-scaling.svg <<'PY'
import json
import re
import sys

results_path, report_path, plot_path = sys.argv[1], sys.argv[2], sys.argv[3]
with open(results_path) as f:
    results = json.load(f)
# One figure per benchmark: the median of repeated runs when there are repetitions.
runs = {b["name"]: b for b in results["benchmarks"] if b.get("run_type", "iteration") == "iteration"}
for b in results["benchmarks"]:
    if b.get("run_type") == "aggregate" and b.get("aggregate_name") == "median":
        runs[b["run_name"]] = b

def ns(run):
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[run.get("time_unit", "ns")]
    return run["real_time"] * scale

def find(name):
    return runs.get(name)

def fmt_time(value):
    return f"{value / 1000:.2f} µs" if value >= 1000 else f"{value:.1f} ns"

rows = []

def ratio_row(figure, name, limit, baseline):
    run = find(name)
    if run is None:
        rows.append((figure, "not built", "", f"≤ {limit} × {baseline}", "–"))
        return
    ratio = run["ratio"]
    rows.append((figure, fmt_time(ns(run)), f"{ratio:.2f} × {baseline}", f"≤ {limit}",
                 "yes" if ratio <= limit else "no"))

def speedup_row(figure, ours, theirs, limit):
    a, b = find(ours), find(theirs)
    if a is None or b is None:
        rows.append((figure, "not built", "", f"≥ {limit} × faster", "–"))
        return
    speedup = ns(b) / ns(a)
    rows.append((figure, f"{fmt_time(ns(b))} vs {fmt_time(ns(a))}", f"{speedup:.1f} × faster",
                 f"≥ {limit} × faster", "yes" if speedup >= limit else "no"))

def throughput(name):
    run = find(name)
    return None if run is None else run["items_per_second"]

def threads_name(base, threads):
    return f"{base}/real_time/threads:{threads}"

def threads_row(figure, base, threads, limit):
    single, many = throughput(threads_name(base, 1)), throughput(threads_name(base, threads))
    if single is None or many is None:
        rows.append((figure, "not built", "", f"≥ {limit} × one thread", "–"))
        return
    ratio = many / single
    rows.append((figure, f"{many / 1e6:.2f} M/s vs {single / 1e6:.2f} M/s",
                 f"{ratio:.2f} × one thread", f"≥ {limit}", "yes" if ratio >= limit else "no"))

def pair_row(figure, name, baseline_names, limit, baseline):
    run = find(name)
    baselines = [find(b) for b in baseline_names if find(b) is not None]
    if run is None or not baselines:
        rows.append((figure, "not built", "", f"≤ {limit} × {baseline}", "–"))
        return
    # Against the fastest of the baselines measured, so the ratio is never flattered.
    base = min(ns(b) for b in baselines)
    ratio = ns(run) / base
    rows.append((figure, fmt_time(ns(run)), f"{ratio:.2f} × {baseline} ({fmt_time(base)})",
                 f"≤ {limit}", "yes" if ratio <= limit else "no"))

epoch_store = "BM_RawObsBlockStore/24"
epoch_load = "BM_RawObsBlockLoad/24"
pair_row("Store a 24-satellite epoch (RawObsBlock)", epoch_store,
         ["BM_UncheckedFieldCopyBaseline_Store/24", "BM_EpochStore_UncheckedCopy"], 1.25,
         "unchecked copy")
pair_row("Load a 24-satellite epoch (RawObsBlock)", epoch_load,
         ["BM_UncheckedFieldCopyBaseline_Load/24", "BM_EpochLoad_UncheckedCopy"], 1.25,
         "unchecked copy")
for library, suffix in (("Protocol Buffers", "Protobuf"), ("Boost binary archive", "BoostBinary")):
    speedup_row(f"Store, against {library}", epoch_store, f"BM_EpochStore_{suffix}", 5)
    speedup_row(f"Load, against {library}", epoch_load, f"BM_EpochLoad_{suffix}", 5)
for kind, limit in (("RawObsBlock", 1.5), ("IonoRawBlock", 2)):
    ratio_row(f"Create and release a {kind}, serialising counting host",
              f"BM_CreateRelease_WithHost/{kind}", limit, "new/memset/delete")
    ratio_row(f"Create and release a {kind}, concurrent counting host",
              f"BM_CreateRelease_ConcurrentHost/{kind}", limit, "new/memset/delete")
for threads in (2, 4, 8, 16):
    threads_row(f"Serialising host, {threads} threads creating and releasing RawObsBlocks",
                "BM_CreateRelease_Threads/RawObsBlock", threads, 0.5)
threads_row("Concurrent host, 8 threads creating and releasing RawObsBlocks",
            "BM_CreateRelease_ConcurrentThreads/RawObsBlock", 8, 6)
pair_row("Fill a 24 × 3 epoch, per value", "BM_RawObsBlockFill24x3",
         ["BM_OutOfLineCallBaseline_Fill24x3"], 2, "out-of-line call")
pair_row("Read a 24 × 3 epoch, per value", "BM_RawObsBlockRead24x3",
         ["BM_OutOfLineCallBaseline_Read24x3"], 2, "out-of-line call")

others = [(name, run) for name, run in runs.items() if "ratio" in run]

# Benchmarks whose baseline is a benchmark of its own: (benchmark, baseline) by name.
pairs = [
    ("BM_IonoRawBlockCreateRelease_NoHost", "BM_NewDeleteBaseline_IonoRawBlockSize"),
    ("BM_IonoRawBlockCreateRelease_WithHost", "BM_NewDeleteBaseline_IonoRawBlockSize"),
    ("BM_RawEphBlockStore", "BM_MemcpyBaseline_EphRecord"),
    ("BM_RawEphBlockLoad", "BM_MemcpyBaseline_EphRecord"),
    ("BM_RawEphGloBlockStore", "BM_MemcpyBaseline_EphGloRecord"),
    ("BM_RawEphGloBlockLoad", "BM_MemcpyBaseline_EphGloRecord"),
    ("BM_RawObsBlockFill24x3", "BM_OutOfLineCallBaseline_Fill24x3"),
    ("BM_RawObsBlockRead24x3", "BM_OutOfLineCallBaseline_Read24x3"),
    ("BM_RawObsBlockClone24x3", "BM_MemcpyBaseline_RawObsBlockSize"),
    ("BM_RawObsBlockAssign24x3", "BM_MemcpyBaseline_RawObsBlockSize"),
    ("BM_RawObsBlockCreateRelease", "BM_NewMemsetDeleteBaseline_RawObsBlockSize"),
    ("BM_QualityProcObsBlockStore24", "BM_MemcpyBaseline_QualityRecord24"),
    ("BM_QualityProcObsBlockLoad24", "BM_MemcpyBaseline_QualityRecord24"),
]
for satellites in (0, 12, 24):
    for direction in ("Store", "Load"):
        pairs.append((f"BM_RawObsBlock{direction}/{satellites}",
                      f"BM_UncheckedFieldCopyBaseline_{direction}/{satellites}"))
# Templated family benchmarks: BM_CreateRelease_<host><Kind> beside BM_NewDeleteBaseline<Kind>.
for name in list(runs):
    match = re.fullmatch(r"BM_CreateRelease_(NoHost|WithHost)<(\w+)>", name)
    if match:
        pairs.append((name, f"BM_NewDeleteBaseline<{match.group(2)}>"))
for name, baseline in pairs:
    if name in runs and baseline in runs:
        run = dict(runs[name])
        run["baseline_ns"] = ns(runs[baseline])
        run["ratio"] = ns(run) / run["baseline_ns"]
        others.append((name, run))

context = results.get("context", {})
lines = [
    "# Performance",
    "",
    "Measured by `scripts/bench-report.sh` (the `gndecoder_bench` program of the default",
    f"preset) on {context.get('num_cpus', '?')} CPUs at {context.get('mhz_per_cpu', '?')} MHz,",
    f"{context.get('date', '')}. Times are wall-clock per operation; a ratio compares an",
    "operation with its in-process baseline measured in the same run (an unchecked",
    "field-by-field copy of the same record layout, a `new`, `memset` and `delete` of the",
    "same size, a `memcpy` of the same bytes, as many calls of a function in another shared",
    "library that stores into or reads from a plain table). Thread rows give the total",
    "throughput of all threads; the serialising host is entered through the library's one",
    "registry lock, the concurrent host declares a concurrent registry and counts in per-thread",
    "shards. The machine's other load is not controlled: figures move by some 10 % between runs.",
    "",
    "| Figure | Measured | Ratio | Target | Met |",
    "|---|---|---|---|---|",
]
lines += [f"| {' | '.join(row)} |" for row in rows]
lines += [
    "",
    "Every benchmark beside its baseline:",
    "",
    "| Benchmark | Time | Baseline | Ratio |",
    "|---|---|---|---|",
]
for name, run in others:
    lines.append(f"| `{name}` | {fmt_time(ns(run))} | {fmt_time(run['baseline_ns'])} | "
                 f"{run['ratio']:.2f} |")
lines += [
    "",
    "Throughput against threads ([thread-scaling.svg](thread-scaling.svg)):",
    "",
    "| Threads | Serialising, RawObsBlock | Concurrent, RawObsBlock | Serialising, IonoRawBlock | Concurrent, IonoRawBlock |",
    "|---|---|---|---|---|",
]
series = [("BM_CreateRelease_Threads/RawObsBlock", "serialising host, RawObsBlock", "-", "o"),
          ("BM_CreateRelease_ConcurrentThreads/RawObsBlock", "concurrent host, RawObsBlock", "-", "s"),
          ("BM_CreateRelease_Threads/IonoRawBlock", "serialising host, IonoRawBlock", "--", "o"),
          ("BM_CreateRelease_ConcurrentThreads/IonoRawBlock", "concurrent host, IonoRawBlock", "--", "s")]
thread_counts = [1, 2, 4, 8, 16]
for threads in thread_counts:
    cells = []
    for base, _, _, _ in series:
        value = throughput(threads_name(base, threads))
        cells.append("–" if value is None else f"{value / 1e6:.2f} M/s")
    lines.append(f"| {threads} | " + " | ".join(cells) + " |")

import matplotlib
matplotlib.use("Agg")
matplotlib.rcParams["svg.hashsalt"] = "gndecoder"
import matplotlib.pyplot as plt
figure, axes = plt.subplots(figsize=(7, 4.2))
for base, label, style, marker in series:
    points = [(t, throughput(threads_name(base, t))) for t in thread_counts]
    points = [(t, v / 1e6) for t, v in points if v is not None]
    if points:
        axes.plot([t for t, _ in points], [v for _, v in points], style, marker=marker, label=label)
axes.set_xscale("log", base=2)
axes.set_xticks(thread_counts)
axes.set_xticklabels([str(t) for t in thread_counts])
axes.set_xlabel("threads creating and releasing blocks")
axes.set_ylabel("blocks per second, all threads (millions)")
axes.set_title(f"Create and release with a host ({context.get('num_cpus', '?')} CPUs)")
axes.grid(True, which="both", alpha=0.3)
axes.legend(fontsize="small")
figure.tight_layout()
figure.savefig(plot_path, format="svg", metadata={"Date": None})

with open(report_path, "w") as f:
    f.write("\n".join(lines) + "\n")
print("\n".join(lines))
PY
