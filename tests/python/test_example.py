"""The example script draws the demo's file into a PNG."""

import os
import subprocess
import sys

import pytest


def script():
    folder = os.environ.get("GNDECODER_EXAMPLES")
    if not folder:
        pytest.skip("GNDECODER_EXAMPLES does not name the examples folder")
    return os.path.join(folder, "skyplot.py")


def run(*arguments):
    return subprocess.run([sys.executable, script(), *map(str, arguments)], capture_output=True,
                          text=True, timeout=300)


def test_the_example_writes_a_png(demo_file, tmp_path):
    out = tmp_path / "plot.png"
    result = run(demo_file, "--out", out, "--title", "test")
    assert result.returncode == 0, result.stderr
    data = out.read_bytes()
    assert data.startswith(b"\x89PNG\r\n\x1a\n") and len(data) > 10000
    assert "satellites" in result.stdout


def test_the_example_reports_a_missing_file(tmp_path):
    result = run(tmp_path / "missing.gnr", "--out", tmp_path / "plot.png")
    assert result.returncode == 1
    assert "missing.gnr" in result.stderr
    assert not (tmp_path / "plot.png").exists()
