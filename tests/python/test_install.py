"""The package that `cmake --install` puts into a prefix imports and reads a record file."""

import os
import subprocess
import sys

import pytest


def test_the_installed_package_reads_a_record_file(tmp_path, demo_file):
    build = os.environ.get("GNDECODER_BUILD_DIR")
    package_dir = os.environ.get("GNDECODER_PYTHON_INSTALL_DIR")
    if not build or not package_dir:
        pytest.skip("no build tree with install rules named")
    prefix = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", build, "--prefix", str(prefix)], check=True,
                   capture_output=True, timeout=600)
    libraries = os.listdir(prefix / "lib")
    if "libGnDecoderRinex.so.1" not in libraries:
        pytest.skip("the RINEX component's library is not installed by this tree")
    script = ("import sys, gndecoder\n"
              "assert gndecoder.__file__.startswith(sys.argv[1]), gndecoder.__file__\n"
              "print(len(gndecoder.observations(sys.argv[2])))\n")
    environment = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    environment["PYTHONPATH"] = str(prefix / package_dir)
    result = subprocess.run([sys.executable, "-c", script, str(prefix), str(demo_file)],
                            capture_output=True, text=True, env=environment, cwd=tmp_path,
                            timeout=300)
    assert result.returncode == 0, result.stderr
    assert int(result.stdout) > 0


def test_the_installed_package_carries_its_type_stubs(tmp_path):
    build = os.environ.get("GNDECODER_BUILD_DIR")
    package_dir = os.environ.get("GNDECODER_PYTHON_INSTALL_DIR")
    if not build or not package_dir:
        pytest.skip("no build tree with install rules named")
    prefix = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", build, "--prefix", str(prefix), "--component",
                    "python"], check=True, capture_output=True, timeout=600)
    package = prefix / package_dir / "gndecoder"
    for name in ("__init__.pyi", "_gndecoder.pyi", "py.typed"):
        assert (package / name).is_file(), name
