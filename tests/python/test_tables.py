"""The tables' columns for what the blocks hold at the edges: any GPS week and seconds of week
as a time or NaT, values that are not there as NaN, and every signal named by the signal
table."""

import math
import random
from fractions import Fraction

import numpy as np
import pytest

import gndecoder
from conftest import run_gnrecord

NS = 10**9
GPS_EPOCH_SECONDS = 315964800
WEEK_SECONDS = 604800
NAT = np.iinfo(np.int64).min
# datetime64[ns] holds INT64_MIN + 1 to INT64_MAX nanoseconds since 1970; INT64_MIN is NaT.
EARLIEST_NS = NAT + 1
LATEST_NS = np.iinfo(np.int64).max
TABLES = [gndecoder.observations, gndecoder.positions]


def epoch(week, seconds, station=0, satellites=((5, 2.1e7),), types=(gndecoder.ObsC1,)):
    block = gndecoder.RawObsBlock()
    block.week_write(week)
    block.sec_write(seconds)
    block.set_station_id(station)
    block.avail_freq_types_write(list(types))
    for i, (satellite_id, code) in enumerate(satellites):
        block.id_write(i, satellite_id)
        block.ele_write(i, 30.0)
        block.azi_write(i, 200.0)
        block.code_write(i, types[0], code)
    block.num_sat_write(len(satellites))
    return block


def exact_ns(week, seconds):
    """The instant as an exact number of nanoseconds since 1970."""
    return (Fraction(GPS_EPOCH_SECONDS + week * WEEK_SECONDS) + Fraction(seconds)) * NS


# GPS week 14,728 starts after datetime64[ns] ends; 14,727 s 517,636.854775807 is its last
# nanosecond; week -15,773 s 173,563.145224193 its first.
EXTREMES = [
    (0, 0.0), (1, 0.5), (-1, 0.0), (2400, 345600.0), (2400, 604799.999999999),
    (14727, 517636.85), (14727, 517636.86), (14727, 604799.0), (14728, 0.0), (14728, 1.5),
    (15000, 0.0), (-15773, 173563.1452242), (-15773, 173563.1452241), (-15774, 0.0),
    (2**31 - 1, 0.0), (-2**31, 0.0), (2**31 - 1, 604799.0), (-2**31, -1.0),
    # Week and seconds far out that cancel to an instant in range.
    (2**31 - 1, -(2**31 - 1) * 604800.0 + 1.0e9 + 0.25),
    (-2**31, 2**31 * 604800.0 - 3.0e8 + 0.75),
    (0, -1.0e12), (0, 1.0e12), (0, 1.0e300), (0, -1.0e300), (0, 2.0**52), (0, 2.0**53 + 2.0),
    (0, 5e-324), (0, -5e-324), (0, -0.0),
    (0, math.inf), (0, -math.inf), (0, math.nan), (2**31 - 1, math.nan),
]


def random_times(generator, count):
    times = []
    for _ in range(count):
        kind = generator.randrange(4)
        if kind == 0:  # any week, any seconds of week
            week = generator.randint(-2**31, 2**31 - 1)
            seconds = generator.uniform(0.0, 604800.0)
        elif kind == 1:  # weeks around the ends of datetime64[ns]
            week = generator.choice([14727, 14728, -15773, -15774]) + generator.randint(-2, 2)
            seconds = generator.uniform(-2.0 * 604800.0, 2.0 * 604800.0)
        elif kind == 2:  # seconds of any size and sign
            week = generator.randint(-20000, 20000)
            seconds = generator.choice([-1.0, 1.0]) * 10.0 ** generator.uniform(-9.0, 18.0)
        else:  # the weeks of receivers, at random fractions of a second
            week = generator.randint(0, 5000)
            seconds = generator.randrange(604800) + generator.random()
        times.append((week, seconds))
    return times


def assert_time(ns, week, seconds):
    """`ns` is NaT exactly when the instant is not finite or outside datetime64[ns] (either
    within a nanosecond of an end), else within a nanosecond of the exact instant."""
    context = f"week {week}, seconds {seconds!r}: {ns}"
    if not math.isfinite(seconds):
        assert ns == NAT, context
        return
    exact = exact_ns(week, seconds)
    if exact < EARLIEST_NS - 1 or exact > LATEST_NS + 1:
        assert ns == NAT, context
    elif ns == NAT:
        assert exact < EARLIEST_NS + 1 or exact > LATEST_NS - 1, context
    else:
        assert abs(ns - exact) <= 1, context


@pytest.mark.parametrize("table", TABLES)
def test_any_week_and_seconds_give_the_instant_or_nat(tmp_path, table):
    times = EXTREMES + random_times(random.Random(20240611), 3000)
    path = tmp_path / "times.gnr"
    # A station of its own for every epoch: no two are taken for the same epoch.
    gndecoder.write(path, [epoch(week, seconds, station=n) for n, (week, seconds)
                           in enumerate(times)])
    frame = table(path)
    assert len(frame) == len(times)
    assert frame["time"].dtype == np.dtype("datetime64[ns]")
    for ns, (week, seconds), row_week, tow in zip(frame["time"].to_numpy().view(np.int64),
                                                   times, frame["week"], frame["tow"]):
        assert_time(int(ns), week, seconds)
        assert row_week == week
        assert tow == seconds or (math.isnan(tow) and math.isnan(seconds))


def test_the_week_where_nanoseconds_overflow_is_nat_not_a_wrapped_date(tmp_path):
    path = tmp_path / "far.gnr"
    gndecoder.write(path, [epoch(14727, 0.0, station=0), epoch(14728, 0.0, station=1),
                           epoch(2**31 - 1, 0.0, station=2)])
    times = gndecoder.observations(path)["time"]
    assert str(times[0]) == "2262-04-06 00:00:00"
    assert times[1:].isna().all()


@pytest.mark.parametrize("week, tow", [(2400, 0.0), (2400, 345600.0), (2400, 604780.0),
                                       (14727, 517600.0)])
def test_a_ten_hertz_epochs_time_is_exact_to_the_nanosecond(tmp_path, week, tow):
    path = tmp_path / "10hz.gnr"
    tenths = range(0, 200)
    gndecoder.write(path, [epoch(week, tow + k / 10, station=0) for k in tenths])
    for table in TABLES:
        ns = table(path)["time"].to_numpy().view(np.int64).tolist()
        start = (GPS_EPOCH_SECONDS + week * WEEK_SECONDS + int(tow)) * NS
        # 4.1 s and 8.2 s after the start among them.
        assert ns == [start + k * 100_000_000 for k in tenths], table.__name__


def test_a_signal_with_phase_but_no_code_keeps_its_row_with_code_nan(tmp_path):
    block = epoch(2400, 100.0, satellites=((5, 2.1e7), (7, 2.2e7)),
                  types=(gndecoder.ObsC1, gndecoder.ObsP2))
    block.phase_write(0, gndecoder.ObsP2, 1.1e8)  # L2 phase of G05, no L2 code
    block.snr_write(1, gndecoder.ObsP2, 38.0)  # L2 strength of G07 only
    path = tmp_path / "phase.gnr"
    gndecoder.write(path, [block])
    frame = gndecoder.observations(path)
    rows = {(row.sv, row.signal): row for row in frame.itertuples()}
    assert sorted(rows) == [("G05", "C1C"), ("G05", "C2W"), ("G07", "C1C"), ("G07", "C2W")]
    phase_only = rows[("G05", "C2W")]
    assert math.isnan(phase_only.code) and phase_only.phase == 1.1e8
    assert math.isnan(phase_only.doppler) and math.isnan(phase_only.snr)
    strength_only = rows[("G07", "C2W")]
    assert math.isnan(strength_only.code) and math.isnan(strength_only.phase)
    assert strength_only.snr == 38.0


@pytest.mark.parametrize("trailing", [b"\0", b"\0" * 9, b"\0" * 40, b"\x06\x11" * 50],
                         ids=["one byte", "short of a header", "zeros", "a repeated pattern"])
@pytest.mark.parametrize("read", [lambda path: list(gndecoder.records(path)),
                                  gndecoder.observations, gndecoder.positions],
                         ids=["records", "observations", "positions"])
def test_bytes_after_the_last_record_are_reported_at_its_end(tmp_path, trailing, read):
    blocks = [epoch(2400, 1.0), epoch(2400, 2.0)]
    path = tmp_path / "trailing.gnr"
    gndecoder.write(path, blocks)
    end = path.stat().st_size
    path.write_bytes(path.read_bytes() + trailing)
    with pytest.raises(gndecoder.RecordError) as raised:
        read(path)
    assert raised.value.offset == end == sum(len(b.store()) for b in blocks)
    assert f"offset {end}:" in str(raised.value)


def test_bytes_after_a_loaded_record_are_reported_at_its_end():
    data = epoch(2400, 1.0).store()
    with pytest.raises(gndecoder.RecordError, match="3 bytes after the") as raised:
        gndecoder.RawObsBlock().load(data + b"abc")
    assert raised.value.offset == len(data)


def test_unknown_directions_positions_and_ranges_are_nan(tmp_path):
    block = gndecoder.RawObsBlock()
    block.week_write(2400)
    block.sec_write(10.0)
    block.avail_freq_types_write([gndecoder.ObsC1])
    known = (5, 12.5, 270.0, (1.5e7, -2.0e7, 8.0e6), 2.2e7)
    cases = [known,
             (6, 0.0, 0.0, (0.0, 0.0, 0.0), 0.0),     # nothing known, as RINEX leaves it
             (7, 0.0, 90.0, (0.0, 0.0, 1.0), 2.1e7),  # on the horizon, due east
             (8, 45.0, 0.0, (1.0, 0.0, 0.0), 2.3e7)]  # due north
    for i, (satellite_id, elevation, azimuth, position, raw_range) in enumerate(cases):
        block.id_write(i, satellite_id)
        block.ele_write(i, elevation)
        block.azi_write(i, azimuth)
        block.xecf_write(i, position)
        block.raw_range_write(i, raw_range)
        block.code_write(i, gndecoder.ObsC1, 2.0e7)
    block.num_sat_write(len(cases))
    path = tmp_path / "unknown.gnr"
    gndecoder.write(path, [block])
    frame = gndecoder.positions(path).set_index("sv")
    columns = ["elevation", "azimuth", "x", "y", "z", "raw_range"]
    nan = math.nan
    expected = {"G05": [12.5, 270.0, 1.5e7, -2.0e7, 8.0e6, 2.2e7],
                "G06": [nan] * 6,
                "G07": [0.0, 90.0, 0.0, 0.0, 1.0, 2.1e7],
                "G08": [45.0, 0.0, 1.0, 0.0, 0.0, 2.3e7]}
    for sv, values in expected.items():
        np.testing.assert_array_equal(frame.loc[sv, columns].to_numpy(dtype=float), values, sv)
    # A filter on elevation keeps no satellite of unknown direction.
    assert list(frame[frame["elevation"] < 20].index) == ["G05", "G07"]


def l2c_epoch(glonass_type):
    """GPS L2C (2X, Obs14) and GLONASS L2C, the list as a RINEX file with both gives it."""
    block = gndecoder.RawObsBlock()
    block.week_write(2400)
    block.sec_write(20.0)
    block.avail_freq_types_write([gndecoder.ObsC1, gndecoder.Obs14, gndecoder.Obs12])
    for i, (satellite_id, band_type) in enumerate(((5, gndecoder.Obs14),
                                                    (45, glonass_type))):
        block.id_write(i, satellite_id)
        block.code_write(i, gndecoder.ObsC1, 2.0e7 + i)
        block.code_write(i, band_type, 2.0e7 + 10 + i)
    block.num_sat_write(2)
    return block


@pytest.mark.parametrize("glonass_type", [gndecoder.Obs12, gndecoder.Obs14])
def test_every_signal_is_named_by_the_signal_table(tmp_path, glonass_type):
    path = tmp_path / "l2c.gnr"
    gndecoder.write(path, [l2c_epoch(glonass_type)])
    frame = gndecoder.observations(path)
    assert list(zip(frame["sv"], frame["signal"], frame["code"])) == [
        ("G05", "C1C", 2.0e7), ("G05", "C2X", 2.0e7 + 10),
        ("R08", "C1C", 2.0e7 + 1), ("R08", "C2C", 2.0e7 + 11)]


def rinex_line(contents, label):
    return f"{contents:<60}{label}\n"


def test_glonass_l2c_of_a_rinex_file_is_c2c(tmp_path):
    text = (rinex_line("     3.04           OBSERVATION DATA    M", "RINEX VERSION / TYPE")
            + rinex_line("TEST", "MARKER NAME")
            + rinex_line("G    2 C1C C2X", "SYS / # / OBS TYPES")
            + rinex_line("R    2 C1C C2C", "SYS / # / OBS TYPES")
            + rinex_line("  1 R08  3", "GLONASS SLOT / FRQ #")
            + rinex_line("  2024     6    11     0     0    0.0000000     GPS",
                         "TIME OF FIRST OBS")
            + rinex_line("", "END OF HEADER")
            + "> 2024 06 11 00 00  0.0000000  0  2\n"
            + "G05  20000000.000    20000010.000  \n"
            + "R08  21000000.000    21000010.000  \n")
    rinex = tmp_path / "l2c.obs"
    rinex.write_text(text)
    path = tmp_path / "l2c.gnr"
    run_gnrecord("from-rinex", rinex, "--out", path)
    frame = gndecoder.observations(path)
    assert sorted(zip(frame["sv"], frame["signal"])) == [
        ("G05", "C1C"), ("G05", "C2X"), ("R08", "C1C"), ("R08", "C2C")]
