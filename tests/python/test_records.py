"""The demo's file read in Python holds exactly what gnrecord reports for it."""

import datetime
import math

import numpy as np
import pandas as pd
import pytest

import gndecoder

GPS_EPOCH = datetime.datetime(1980, 1, 6)
SIGNAL_TYPES = {f"Obs{n}": n for n in range(3, 20)} | {"ObsC1": 0, "ObsP1": 1, "ObsP2": 2}
# Values the blocks keep as 32-bit floats: gnrecord may print them as doubles or in their own
# shortest form, so they are compared as 32-bit floats.
FLOAT_FIELDS = {"snr", "float1", "float2", "acceleration"}
CLASSES = {
    "RawObsBlock": gndecoder.RawObsBlock,
    "QualityProcObsBlock": gndecoder.QualityProcObsBlock,
    "RawEphBlock": gndecoder.RawEphBlock,
    "RawEphGloBlock": gndecoder.RawEphGloBlock,
}


def satellite_name(satellite_id):
    return f"G{satellite_id:02d}" if satellite_id <= 37 else f"R{satellite_id - 37:02d}"


def expected_observations(dumped_records):
    """The rows observations() must give, from the dump: each epoch once (the demo stores
    every epoch twice, plain and quality-processed), signals with something stored."""
    rows = []
    for record in dumped_records:
        if record["class"] != "RawObsBlock":
            continue
        f = record["fields"]
        for satellite in f["satellites"]:
            for band in satellite["bands"]:
                values = (band["code"], band["phase"], band["doppler"], band["snr"])
                if any(values):
                    missing_as_nan = (value if value != 0 else math.nan for value in values)
                    rows.append((f["week"], f["seconds"], satellite_name(satellite["id"]),
                                 *missing_as_nan, band["lli"]))
    return rows


def test_every_record_has_the_class_and_fields_gnrecord_reports(demo_file, dumped_records):
    blocks = list(gndecoder.records(demo_file))
    assert len(blocks) == len(dumped_records)
    for block, record in zip(blocks, dumped_records):
        assert type(block) is CLASSES[record["class"]]
        f = record["fields"]
        assert block.status == f["status"]
        assert block.station_id == f["stationId"]
        if isinstance(block, gndecoder.RawObsBlock):
            assert (block.week, block.seconds) == (f["week"], f["seconds"])
            assert block.clock_offset == f["clockOffset"]
            assert block.gps_to_glo_offset == f["gpsToGloOffset"]
            assert block.flags == f["flags"]
            assert [t.name for t in block.available_types] == f["availableTypes"]
            assert block.use_l2c_with_legacy_fallback == f["l2cWithLegacyFallback"]
            satellites = f["satellites"]
            assert list(block.ids) == [s["id"] for s in satellites]
            assert block.satellites == [satellite_name(s["id"]) for s in satellites]
            assert list(block.elevations) == [s["elevation"] for s in satellites]
            assert list(block.azimuths) == [s["azimuth"] for s in satellites]
            assert list(block.frequency_ids) == [s["frequencyId"] for s in satellites]
            assert block.positions.tolist() == [s["position"] for s in satellites]
            for name in ("code", "phase", "doppler", "snr", "lli"):
                values = getattr(block, name)
                expected = np.array([[band[name] for band in s["bands"]] for s in satellites],
                                    dtype=values.dtype)
                np.testing.assert_array_equal(values, expected, name)
        if isinstance(block, gndecoder.QualityProcObsBlock):
            quality = f["quality"]
            assert block.rcv_clock == quality["rcvClock"]
            for name, key in (("amb_nw", "ambNW"), ("vari_nl1", "variNL1"), ("num_nw", "numNW")):
                assert getattr(block, name).tolist() == [s[key] for s in quality["slots"]]
        if isinstance(block, (gndecoder.RawEphBlock, gndecoder.RawEphGloBlock)):
            for name, value in block.fields().items():
                if name in FLOAT_FIELDS:
                    np.testing.assert_array_equal(np.float32(value), np.float32(f[name]), name)
                else:
                    assert (list(value) if isinstance(value, tuple) else value) == f[name], name


def test_the_demo_file_holds_every_record_class(demo_file):
    seen = {type(block) for block in gndecoder.records(demo_file)}
    assert seen == set(CLASSES.values())


def test_observations_equal_the_dumped_epochs(demo_file, dumped_records):
    frame = gndecoder.observations(demo_file)
    expected = expected_observations(dumped_records)
    assert len(frame) == len(expected)
    week, tow, sv, code, phase, doppler, snr, lli = zip(*expected)
    np.testing.assert_array_equal(frame["week"], week)
    np.testing.assert_array_equal(frame["tow"], tow)
    assert frame["sv"].tolist() == list(sv)
    for name, values in (("code", code), ("phase", phase), ("doppler", doppler), ("snr", snr),
                         ("lli", lli)):
        column = frame[name].to_numpy()
        np.testing.assert_array_equal(column, np.asarray(values, dtype=column.dtype), name)


def test_observation_columns_and_types(demo_file):
    frame = gndecoder.observations(demo_file)
    assert list(frame.columns) == ["time", "week", "tow", "sv", "system", "signal", "code",
                                   "phase", "doppler", "snr", "lli"]
    assert frame["time"].dtype == np.dtype("datetime64[ns]")
    first = frame.iloc[0]
    assert first["time"] == GPS_EPOCH + datetime.timedelta(weeks=int(first["week"]),
                                                            seconds=float(first["tow"]))
    glonass = frame[frame["sv"].str.startswith("R")]
    gps = frame[frame["sv"].str.startswith("G")]
    assert set(glonass["system"]) == {"GLONASS"} and set(gps["system"]) == {"GPS"}
    # The demo's receiver: C/A, P and L2C on GPS; C/A and P on GLONASS, named by the signal
    # table of the RINEX component.
    assert set(gps["signal"]) == {"C1C", "C1W", "C2W", "C2S"}
    assert set(glonass["signal"]) == {"C1C", "C1P", "C2P"}
    # Every signal of a satellite at one epoch has its own name.
    assert not frame.duplicated(["time", "sv", "signal"]).any()


def test_positions_equal_the_dumped_satellites(demo_file, dumped_records):
    frame = gndecoder.positions(demo_file)
    expected = [(r["fields"]["seconds"], satellite_name(s["id"]), s["elevation"], s["azimuth"],
                 *s["position"], s["rawRange"], s["frequencyId"])
                for r in dumped_records if r["class"] == "RawObsBlock"
                for s in r["fields"]["satellites"]]
    assert len(frame) == len(expected)
    columns = ("tow", "sv", "elevation", "azimuth", "x", "y", "z", "raw_range", "frequency_id")
    for name, values in zip(columns, zip(*expected)):
        assert frame[name].tolist() == list(values), name


# Record fields and the names ephemerides() gives them (the ephemeris field convention).
GPS_NAMES = {"int1": "prn", "int2": "week", "real1": "toe", "real2": "sqrt_a", "real3": "e",
             "real17": "af0", "int3": "iode", "real21": "toc", "int5": "health"}
GLONASS_NAMES = {"int1": "slot", "real1": "tb", "byte1": "health", "byte2": "channel",
                 "real3": "tau_gps"}


def test_ephemerides_equal_the_dumped_ephemerides(demo_file, dumped_records):
    frame = gndecoder.ephemerides(demo_file)
    dumped = [r for r in dumped_records if r["class"] in ("RawEphBlock", "RawEphGloBlock")]
    assert len(frame) == len(dumped)
    for (_, row), record in zip(frame.iterrows(), dumped):
        f = record["fields"]
        if record["class"] == "RawEphBlock":
            assert row["system"] == "GPS" and row["sv"] == satellite_name(f["int1"])
            names = GPS_NAMES
        else:
            assert row["system"] == "GLONASS" and row["sv"] == f"R{f['int1']:02d}"
            assert [row["position_x"], row["position_y"], row["position_z"]] == f["position"]
            names = GLONASS_NAMES
        for field, name in names.items():
            assert row[name] == f[field], name
        assert row["station_id"] == f["stationId"]


@pytest.mark.parametrize("table", [gndecoder.observations, gndecoder.positions])
def test_tables_of_a_file_without_records_are_empty(tmp_path, table):
    empty = tmp_path / "empty.gnr"
    empty.write_bytes(b"")
    frame = table(empty)
    assert len(frame) == 0 and "time" in frame.columns


@pytest.mark.parametrize("table", [gndecoder.observations, gndecoder.positions])
def test_a_long_file_gives_the_rows_of_its_short_parts(hour_file, tmp_path, table):
    # An hour's rows are written in many batches, and the observation columns grow on the
    # way. Parts of 200 epochs each fit into one batch.
    parts, epochs = [[]], 0
    for block in gndecoder.records(hour_file):
        if type(block) is gndecoder.RawObsBlock:
            if epochs == 200:
                parts.append([])
                epochs = 0
            epochs += 1
        parts[-1].append(block)
    assert len(parts) == 18
    frames = []
    for n, blocks in enumerate(parts):
        path = tmp_path / f"part{n}.gnr"
        gndecoder.write(path, blocks)
        frames.append(table(path))

    def plain(frame):
        return frame.astype({name: str for name in ("sv", "system", "signal")
                             if name in frame.columns})

    whole = plain(table(hour_file))
    assert len(whole) > 50_000
    pd.testing.assert_frame_equal(whole, plain(pd.concat(frames, ignore_index=True)))
