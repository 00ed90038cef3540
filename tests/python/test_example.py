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


def file_without_some_directions(path):
    """Ten epochs of three satellites; G07 and R08 carry no direction (elevation and azimuth
    0, as RINEX leaves them), and one epoch lies beyond datetime64[ns]."""
    import gndecoder

    blocks = []
    for k in range(10):
        block = gndecoder.RawObsBlock()
        block.week_write(2400 if k < 9 else 20000)
        block.sec_write(345600.0 + k)
        block.avail_freq_types_write([gndecoder.ObsC1])
        for i, satellite_id in enumerate((5, 7, 45)):
            block.id_write(i, satellite_id)
            if satellite_id == 5:
                block.ele_write(i, 40.0 + k)
                block.azi_write(i, 120.0 + k)
            block.code_write(i, gndecoder.ObsC1, 2.0e7 + k)
            block.snr_write(i, gndecoder.ObsC1, 42.0)
        block.num_sat_write(3)
        blocks.append(block)
    gndecoder.write(path, blocks)
    return path


def test_the_example_leaves_out_satellites_without_direction_and_says_so(tmp_path):
    source = file_without_some_directions(tmp_path / "rinex-like.gnr")
    out = tmp_path / "plot.png"
    result = run(source, "--out", out)
    assert result.returncode == 0, result.stderr
    assert "2 satellites without elevation/azimuth left out: G07, R08" in result.stdout
    assert out.read_bytes().startswith(b"\x89PNG")


def test_gnrecord_plot_leaves_out_satellites_without_direction_and_says_so(tmp_path):
    from conftest import run_gnrecord

    source = file_without_some_directions(tmp_path / "rinex-like.gnr")
    out = tmp_path / "plot.svg"
    result = run_gnrecord("plot", source, "--out", out)
    assert "plot: 2 satellites without elevation/azimuth left out" in result.stderr
    svg = out.read_text()
    assert ">2 satellites without elevation/azimuth left out</text>" in svg
    # G05 has a track and a signal-to-noise line, the others only the line.
    for sv, lines in (("G05", 2), ("G07", 1), ("R08", 1)):
        group = svg[svg.index(f'<g id="{sv}">'):]
        assert group[:group.index("</g>")].count("<polyline") == lines, sv


def readme_session():
    """The README's Python session: (statement, the lines it shows) in order."""
    readme = os.path.join(os.path.dirname(script()), os.pardir, os.pardir, "README.md")
    with open(readme, encoding="utf-8") as text:
        session = text.read().split("```pycon\n", 1)[1].split("```", 1)[0]
    steps = []
    for line in session.splitlines():
        if line.startswith(">>> "):
            steps.append((line[4:].split("  #", 1)[0].rstrip(), []))
        else:
            steps[-1][1].append(line)
    return steps


def test_the_readme_session_shows_what_the_module_prints(hour_file):
    # The README's file is the demo's default hour, which hour_file is.
    import gndecoder

    names = {"gndecoder": gndecoder}
    for statement, shown in readme_session():
        statement = statement.replace('"build/demo.gnr"', repr(str(hour_file)))
        try:
            code = compile(statement, "README", "eval")
        except SyntaxError:  # an import or an assignment: it shows nothing
            exec(statement, names)
            assert shown == [], statement
            continue
        value = eval(code, names)
        assert repr(value).splitlines() == shown, statement
