"""Checks the package's type stubs against the built module with mypy's stubtest.

Usage: run_stubtest.py <python source folder>   (PYTHONPATH names the built package)

Exits as stubtest does, or 77 (CTest's skip) with a message when mypy is not installed.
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
    if result.returncode == 0:
        print("python_stubs: the type stubs match the module")
    return result.returncode


if __name__ == "__main__":
    sys.exit(main(sys.argv))
