"""Fixtures of the Python module's tests: a demo record file and gnrecord's dump of it, and the
real receiver logs.

CTest passes the programs through the environment: GNDECODER_DEMO (the demo host) and
GNRECORD (the record tool); PYTHONPATH holds the build tree's package. The logs of rtklib's
test data are found as the C++ tests find them: in GNDECODER_RTKLIB_DATA (or its rcvraw
folder), else in build/rtklib-data/rcvraw (scripts/fetch-rtklib-data.sh fetches them); the
logs of tests/data/receiver-logs are part of the repository.
"""

import json
import os
import subprocess

import pytest

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
REPOSITORY_LOGS = os.path.join(SOURCE_DIR, "tests", "data", "receiver-logs")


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


def repository_log(name):
    """The path of a receiver log of tests/data/receiver-logs: never skipped."""
    return os.path.join(REPOSITORY_LOGS, name)


def rtklib_log(name):
    """The path of a receiver log of rtklib's test data; the test is skipped when those are not
    fetched."""
    folders = []
    given = os.environ.get("GNDECODER_RTKLIB_DATA")
    if given:
        folders += [given, os.path.join(given, "rcvraw")]
    folders.append(os.path.join(SOURCE_DIR, "build", "rtklib-data", "rcvraw"))
    for folder in folders:
        path = os.path.join(folder, name)
        if os.path.exists(path):
            return path
    pytest.skip(f"{name} not found: run scripts/fetch-rtklib-data.sh or set GNDECODER_RTKLIB_DATA")
