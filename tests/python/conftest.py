"""Fixtures of the Python module's tests: a demo record file and gnrecord's dump of it.

CTest passes the programs through the environment: GNDECODER_DEMO (the demo host) and
GNRECORD (the record tool); PYTHONPATH holds the build tree's package.
"""

import json
import os
import subprocess

import pytest


def program(variable):
    path = os.environ.get(variable)
    if not path or not os.path.exists(path):
        pytest.skip(f"{variable} does not name a built program")
    return path


@pytest.fixture(scope="session")
def demo_file(tmp_path_factory):
    """Five simulated minutes of the demo receiver (GPS and GLONASS, with L2C)."""
    path = tmp_path_factory.mktemp("demo") / "demo.gnr"
    subprocess.run([program("GNDECODER_DEMO"), "--out", str(path), "--duration", "300"],
                   check=True, stdout=subprocess.DEVNULL, timeout=300)
    return path


@pytest.fixture(scope="session")
def hour_file(tmp_path_factory):
    """A simulated hour: enough epochs for many batches of rows."""
    path = tmp_path_factory.mktemp("hour") / "hour.gnr"
    subprocess.run([program("GNDECODER_DEMO"), "--out", str(path), "--duration", "3600"],
                   check=True, stdout=subprocess.DEVNULL, timeout=300)
    return path


def run_gnrecord(*arguments, check=True):
    return subprocess.run([program("GNRECORD"), *map(str, arguments)], check=check,
                          capture_output=True, text=True, timeout=300)


@pytest.fixture(scope="session")
def dump(demo_file):
    """gnrecord's JSON dump of the demo file: every record with its fields."""
    return json.loads(run_gnrecord("dump", demo_file, "--json").stdout)


@pytest.fixture(scope="session")
def dumped_records(dump):
    return dump["records"]
