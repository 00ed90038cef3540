"""Checks the package's type stubs against the built module with mypy's stubtest, then
type-checks a script that uses the package as the README shows (typed_usage.py) against them.

Usage: run_stubtest.py <python source folder>   (PYTHONPATH names the built package)

Exits 0 when both pass, else the first failing check's code; 77 (CTest's skip) with a message
when mypy is not installed.
"""

import importlib.util
import os
import subprocess
import sys
import tempfile

SKIPPED = 77


def main(arguments):
    if len(arguments) != 2:
        print("usage: run_stubtest.py <python source folder>", file=sys.stderr)
        return 2
    if importlib.util.find_spec("mypy") is None:
        print("python_stubs skipped: mypy is not installed (apt-get install mypy)")
        return SKIPPED
    source = arguments[1]
    command = [sys.executable, "-m", "mypy.stubtest", "--concise",
               "--mypy-config-file", os.path.join(source, "stubtest.ini"),
               "--allowlist", os.path.join(source, "stubtest-allowlist.txt"), "gndecoder"]
    with tempfile.TemporaryDirectory() as cache:
        environment = dict(os.environ, MYPY_CACHE_DIR=cache)
        result = subprocess.run(command, env=environment, cwd=cache, timeout=600, check=False)
    if result.returncode != 0:
        return result.returncode
    print("python_stubs: the type stubs match the module")
    return check_usage()


def check_usage():
    usage = os.path.join(os.path.dirname(os.path.abspath(__file__)), "typed_usage.py")
    command = [sys.executable, "-m", "mypy", "--strict", "--no-incremental", usage]
    with tempfile.TemporaryDirectory() as cache:
        environment = dict(os.environ, MYPY_CACHE_DIR=cache)
        result = subprocess.run(command, env=environment, cwd=cache, timeout=600, check=False)
    if result.returncode == 0:
        print("python_stubs: the README's usage type-checks against the stubs")
    return result.returncode


if __name__ == "__main__":
    sys.exit(main(sys.argv))
