"""gndecoder.decode: a receiver's stream decoded in Python through the library's registry, its
blocks yielded and the rest counted, and gndecoder.write of what it yields. The streams: the
demo's record file encoded as RTCM 3 by gnrecord to-rtcm, and real logs of each receiver
type."""

import datetime

import pytest

import gndecoder
from conftest import repository_log, rtklib_log, run_gnrecord

# The demo starts in GPS week 2400, 345600 s into the week.
DEMO_DATE = (datetime.datetime(1980, 1, 6) +
             datetime.timedelta(weeks=2400, seconds=345600)).strftime("%Y/%m/%d")


@pytest.fixture(scope="session")
def demo_stream(demo_file, tmp_path_factory):
    """The demo file's epochs and ephemerides as RTCM 3 (MSM7)."""
    path = tmp_path_factory.mktemp("stream") / "demo.rtcm3"
    run_gnrecord("to-rtcm", demo_file, "--out", path)
    return path


def test_decode_yields_epochs_and_ephemerides_and_counts_the_rest(demo_stream):
    blocks = gndecoder.decode(demo_stream, "rtcm3", time=DEMO_DATE)
    assert isinstance(blocks, gndecoder.Decoding)
    epochs = [b for b in blocks if isinstance(b, gndecoder.RawObsBlock)]
    assert len(epochs) == 300
    assert all(epoch.week == 2400 for epoch in epochs)
    counts = blocks.counts
    assert counts["decoded"]["RawObsBlock"] == 300
    assert counts["decoded"].get("RawEphBlock", 0) > 0
    assert counts["damaged"] == {}
    assert counts["frames"] > 300
    assert set(counts) == {"frames", "garbage_bytes", "decoded", "skipped", "damaged",
                           "not_yielded"}


def test_write_of_decode_is_a_file_the_tables_read(demo_stream, tmp_path):
    path = tmp_path / "decoded.gnr"
    gndecoder.write(path, gndecoder.decode(demo_stream, "rtcm3", time=DEMO_DATE))
    again = gndecoder.decode(demo_stream, "rtcm3", time=DEMO_DATE)
    stored = list(gndecoder.records(path))
    assert len(stored) == len(list(again))
    observations = gndecoder.observations(path)
    assert observations.groupby("time").ngroups == 300
    assert not gndecoder.ephemerides(path).empty
    # The same file as gnrecord decode writes.
    tool = tmp_path / "tool.gnr"
    run_gnrecord("decode", demo_stream, "--receiver", "rtcm3", "--out", tool, "--time", DEMO_DATE)
    assert tool.read_bytes() == path.read_bytes()


def test_a_stream_without_frames_yields_nothing_and_says_so(tmp_path):
    path = tmp_path / "text.rtcm3"
    path.write_bytes(b"$GPGGA,1*00\r\n# nothing here\n")
    blocks = gndecoder.decode(path, "rtcm3")
    assert list(blocks) == []
    assert blocks.counts["frames"] == 0
    assert blocks.counts["garbage_bytes"] == len(path.read_bytes())


# Each receiver type on a real log, dated by the log itself: log, where it is, receiver, epochs,
# GPS and GLONASS ephemerides, and the decoded blocks without a Python class (counted only).
REAL_LOGS = [
    ("ubx_20080526.ubx", rtklib_log, "ubx", 242, 18, 0, {"RawAlmBlock": 31}),
    ("oemv_200911218.gps", rtklib_log, "novatel", 46, 9, 5,
     {"PositionBlock": 46, "SatEpochBlock": 46}),
    ("javad_20110115.jps", rtklib_log, "javad", 130, 32, 12, {"PositionVelBlock": 129}),
    ("ublox-neo-m8t.log", repository_log, "ubx", 39, 0, 0,
     {"PositionVelBlock": 39, "SatEpochBlock": 4}),
    ("ublox-zed-f9p-sfrbx.log", repository_log, "ubx", 0, 0, 1,
     {"PositionVelBlock": 19, "SatEpochBlock": 2}),
]


@pytest.mark.parametrize("name, find, receiver, epochs, gps, glonass, not_yielded", REAL_LOGS,
                         ids=[case[0] for case in REAL_LOGS])
def test_each_receiver_type_decodes_its_real_log(tmp_path, name, find, receiver, epochs, gps,
                                                 glonass, not_yielded):
    log = find(name)
    blocks = gndecoder.decode(log, receiver)
    kinds = {}
    for block in blocks:
        kinds[type(block).__name__] = kinds.get(type(block).__name__, 0) + 1
    yielded = {"RawObsBlock": epochs, "RawEphBlock": gps, "RawEphGloBlock": glonass}
    assert kinds == {kind: count for kind, count in yielded.items() if count}
    counts = blocks.counts
    assert counts["not_yielded"] == not_yielded
    assert counts["decoded"] == {kind: count for kind, count in {**yielded, **not_yielded}.items()
                                 if count}
    # Each log ends where the recording stopped; nothing else is damage.
    assert counts["damaged"] == {"cut frame": 1}
    assert counts["frames"] > epochs

    # Written, the same file as gnrecord decode writes of the log.
    path = tmp_path / "python.gnr"
    gndecoder.write(path, gndecoder.decode(log, receiver))
    tool = tmp_path / "tool.gnr"
    run_gnrecord("decode", log, "--receiver", receiver, "--out", tool)
    assert tool.read_bytes() == path.read_bytes()
    if epochs:
        assert gndecoder.observations(path).groupby("time").ngroups == epochs
    assert len(gndecoder.ephemerides(path)) == gps + glonass


@pytest.mark.parametrize("receiver", ["rtcm3", "ubx", "novatel", "javad"])
@pytest.mark.parametrize("source, error", [
    ("missing.log", FileNotFoundError),
    (".", IsADirectoryError),
])
def test_a_file_that_cannot_be_decoded_raises_as_records_does(tmp_path, receiver, source, error):
    path = tmp_path / source
    with pytest.raises(error) as raised:
        gndecoder.decode(path, receiver)
    with pytest.raises(error) as read:
        gndecoder.records(path)
    assert raised.value.filename == read.value.filename == str(path)
    assert raised.value.errno == read.value.errno


@pytest.mark.parametrize("receiver", ["Ubx", "ublox", "nmea", "", "sim-gps-glonass-l2c", "5"])
def test_a_wrong_receiver_names_the_receivers(receiver):
    with pytest.raises(ValueError, match=f'receiver type "{receiver}": the receiver is one of '
                                         "rtcm3, ubx, novatel, javad$"):
        gndecoder.decode(repository_log("ublox-neo-m8t.log"), receiver)


@pytest.mark.parametrize("source, receiver, time, error, message", [
    ("missing.rtcm3", "rtcm3", None, OSError, "missing.rtcm3"),
    (None, "UBX", None, ValueError, 'no decoder of receiver type "UBX"'),
    (None, "sim-gps-dual", None, ValueError, "sim-gps-dual"),
    (None, "rtcm3", "2012-13-45", ValueError, "time wants a date"),
    ("tcp://host", "rtcm3", None, OSError, "tcp://"),
])
def test_wrong_arguments_raise(demo_stream, tmp_path, source, receiver, time, error, message):
    source = tmp_path / source if source == "missing.rtcm3" else (source or demo_stream)
    with pytest.raises(error, match=message):
        gndecoder.decode(source, receiver, time)
