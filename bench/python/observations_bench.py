#!/usr/bin/python3
"""gndecoder.observations() of a day-long 1 Hz record file against the C++ library alone.

    observations_bench.py [--build build/default] [--file FILE | --duration 24h] [--repeats 3]

Without --file it writes the demo's file of --duration into the build folder (once; an existing
one is reused). Then, on the same file and with the page cache warm:

- time: the fastest of the repeats of observations() (records read, loaded and turned into the
  DataFrame) against the fastest of gndecoder_load_records, which only loads every record
  into its block and releases it; target at most 2 times;
- memory: the process's peak resident memory during observations(), above what it held
  before, against the DataFrame's own size (DataFrame.memory_usage(deep=True)); target at most
  2 times.

Exit status 0 when both targets hold, 1 otherwise.
"""

import argparse
import json
import os
import subprocess
import sys
import time

TIME_TARGET = 2.0
MEMORY_TARGET = 2.0


def status_kib(field):
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise RuntimeError(f"no {field} in /proc/self/status")


def measure_python(path, repeats):
    """Runs in a child process: the fastest observations() and its peak extra memory."""
    import gc

    import gndecoder

    best = None
    result = {}
    for _ in range(repeats):
        gc.collect()
        with open("/proc/self/clear_refs", "w") as clear:
            clear.write("5")  # resets the peak resident size to the current one
        before = status_kib("VmRSS")
        start = time.perf_counter()
        frame = gndecoder.observations(path)
        elapsed = time.perf_counter() - start
        peak = status_kib("VmHWM")
        size = int(frame.memory_usage(deep=True).sum())
        if best is None or elapsed < best:
            best = elapsed
        result = {"seconds": best, "rows": len(frame), "frame_bytes": size,
                  "peak_extra_bytes": max(result.get("peak_extra_bytes", 0),
                                          (peak - before) * 1024)}
        del frame
    return result


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build/default")
    parser.add_argument("--file")
    parser.add_argument("--duration", default="24h")
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--child", action="store_true", help=argparse.SUPPRESS)
    options = parser.parse_args(argv)

    if options.child:
        print(json.dumps(measure_python(options.file, options.repeats)))
        return 0

    build = os.path.abspath(options.build)
    path = options.file
    if path is None:
        path = os.path.join(build, f"bench-{options.duration}.gnr")
        if not os.path.exists(path):
            print(f"writing the demo's {options.duration} into {path} ...", flush=True)
            subprocess.run([os.path.join(build, "examples/demo/gndecoder-demo"), "--out", path,
                            "--duration", options.duration], check=True,
                           stdout=subprocess.DEVNULL)

    baseline = subprocess.run(
        [os.path.join(build, "bench/python/gndecoder_load_records"), path, str(options.repeats)],
        check=True, capture_output=True, text=True).stdout.split("\n")
    runs = [line.split() for line in baseline if line.startswith("load_records")]
    cpp_seconds = min(float(run[1]) for run in runs)
    records = int(runs[0][2])

    environment = dict(os.environ, PYTHONPATH=os.path.join(build, "python"))
    child = subprocess.run([sys.executable, __file__, "--child", "--file", path,
                            "--repeats", str(options.repeats)],
                           check=True, capture_output=True, text=True, env=environment)
    python = json.loads(child.stdout)

    time_ratio = python["seconds"] / cpp_seconds
    memory_ratio = python["peak_extra_bytes"] / python["frame_bytes"]
    size = os.path.getsize(path)
    print(f"file: {path}, {size / 1e6:.0f} MB, {records} records")
    print(f"C++ library loading every record alone: {cpp_seconds:.3f} s")
    print(f"gndecoder.observations():               {python['seconds']:.3f} s "
          f"({python['rows']} rows)  ratio {time_ratio:.2f} (target <= {TIME_TARGET})")
    print(f"DataFrame size: {python['frame_bytes'] / 1e6:.1f} MB, peak memory above the start: "
          f"{python['peak_extra_bytes'] / 1e6:.1f} MB  ratio {memory_ratio:.2f} "
          f"(target <= {MEMORY_TARGET})")
    ok = time_ratio <= TIME_TARGET and memory_ratio <= MEMORY_TARGET
    print("within both targets" if ok else "OUTSIDE a target")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
