"""GnDecoder record files and blocks from Python.

Read a record file as blocks, or as pandas tables built in C++::

    >>> import gndecoder
    >>> obs = gndecoder.observations("demo.gnr")      # one row per epoch, satellite, signal
    >>> obs.groupby("sv").snr.mean()
    >>> for block in gndecoder.records("demo.gnr"):   # RawObsBlock, StationInfoBlock, ...
    ...     print(block.week, block.seconds, block.satellites)

Blocks built in Python check their writes: declare an epoch's signal types with
avail_freq_types_write before writing values of them (ValueError otherwise); a satellite index
outside 0 to 23 raises IndexError, a count, identifier, signal type or value the block cannot
hold raises ValueError, where the C++ block would ignore the write.

Decode a receiver's stream (a file, "-", ntrip://, tcp:// or serial://) with the library's
decoder of its receiver type, and keep what it gives::

    >>> blocks = gndecoder.decode("ubx_20080526.ubx", "ubx")
    >>> gndecoder.write("ubx.gnr", blocks)             # epochs and ephemerides
    >>> blocks.counts["damaged"]                      # {'cut frame': 1}

A file that holds a record that cannot be read gives everything before it, then raises
RecordError (a ValueError) with the record's byte offset and the reason; a file that cannot be
opened or read raises OSError with its path.
"""

import os

import numpy as np
import pandas as pd

from ._gndecoder import (  # noqa: F401
    Block,
    Decoding,
    ObsType,
    QualityProcObsBlock,
    RawEphBlock,
    RawEphGloBlock,
    RawObsBlock,
    RecordError,
    StationInfoBlock,
)
from ._gndecoder import (  # noqa: F401  the signal types, gndecoder.ObsC1 and so on
    ObsC1, ObsP1, ObsP2, Obs3, Obs4, Obs5, Obs6, Obs7, Obs8, Obs9, Obs10, Obs11, Obs12,
    Obs13, Obs14, Obs15, Obs16, Obs17, Obs18, Obs19, ObsNone,
)
from . import _gndecoder

__version__ = _gndecoder.__version__

__all__ = [
    "Block", "Decoding", "ObsType", "QualityProcObsBlock", "RawEphBlock", "RawEphGloBlock", "RawObsBlock",
    "RecordError", "StationInfoBlock", "records", "observations", "positions", "ephemerides",
    "write", "decode",
]


def records(path):
    """An iterator over the records of the file at `path`, each a block of its class."""
    return _gndecoder._records(os.fspath(path))


def decode(source, receiver, time=None):
    """The blocks of a receiver's stream, decoded as the iteration asks for them.

    `source` is a file, "-" (standard input), ntrip://[user[:password]@]host[:port]/mount,
    tcp://host:port or serial:///dev/DEVICE?baud=N; `receiver` a receiver type's name ("rtcm3",
    "ubx", "novatel", "javad"); `time` the stream's approximate date "YYYY/MM/DD", for times the
    stream gives within its week or day only. Yields the blocks that have a Python class
    (epochs, ephemerides, station metadata); the others are counted in the iterator's
    `counts` (under "not_yielded", by class), with the decoder's frames, garbage bytes and its
    decoded, skipped and damaged counts by reason. An unknown receiver type (the message
    names those with a decoder) or a bad date raises ValueError; a file that cannot be opened
    raises the OSError that `records` raises (FileNotFoundError, IsADirectoryError, ..., with
    the path), a live source that cannot be opened or any source that fails while read OSError
    (after the blocks decoded before the error).
    """
    return _gndecoder._decode(os.fspath(source), receiver, time)


def write(path, blocks):
    """Writes `blocks` (epochs, ephemerides, station metadata) as a record file at `path`.

    The file appears whole or not at all: it is written beside `path` and renamed into place
    once every block has been stored. A block without a byte format raises TypeError.
    """
    _gndecoder._write(os.fspath(path), blocks)


def _frame(columns, categorical):
    """A DataFrame over the arrays that the C++ side built, without copying them."""
    data = {}
    for name, array in columns.items():
        if name.endswith("_categories"):
            continue
        if name == "time":
            data[name] = array.view("datetime64[ns]")
        elif name in categorical:
            data[name] = pd.Categorical.from_codes(array, columns[name + "_categories"])
        else:
            data[name] = array
    return pd.DataFrame(data, copy=False)


def observations(path):
    """Every observation of the file as a long table: one row per epoch, satellite and signal.

    Columns: time (GPS time, datetime64[ns]), week, tow (seconds of week), sv ("G05", "R14"),
    system, signal (the RINEX code of the pseudorange, "C1C"), code, phase, doppler, snr, lli.
    A signal that a satellite did not deliver (nothing stored) has no row; a value it did not
    deliver (0 in the block, blank in RINEX) is NaN; an epoch stored
    twice in a row (as observations and again with quality results) counts once.

    Every signal is named by the library's signal table: a value is named by its own
    system's signal of the band it is stored in (GLONASS L2C is "C2C" also in an epoch whose
    GPS L2C is "C2X"). A time outside datetime64[ns] (1677 to 2262) or of seconds that are not
    finite is NaT; week and tow keep the stored values.
    """
    columns = _gndecoder._observations(os.fspath(path))
    return _frame(columns, ("sv", "system", "signal"))


def positions(path):
    """The satellites of every epoch: one row per epoch and satellite.

    Columns: time, week, tow, sv, system, frequency_id (the GLONASS frequency channel),
    elevation and azimuth (degrees), x, y, z (the earth-fixed satellite position) and raw_range.
    What the epoch does not hold is NaN: a direction stored as elevation and azimuth both 0
    (RINEX files and RTCM streams carry none), a position of 0, 0, 0, a raw range of 0.
    """
    columns = _gndecoder._positions(os.fspath(path))
    return _frame(columns, ("sv", "system"))


def ephemerides(path):
    """One row per GPS or GLONASS ephemeris of the file, one column per field.

    The fields carry their meaning (the library's ephemeris convention): system,
    sv, station_id, status, then the GPS fields (prn, week, toe, sqrt_a, e, ..., in radians,
    metres and seconds) and the GLONASS fields (slot, position_x ... acceleration_z in km,
    km/s, km/s^2, tb, tau_n, ...); a field of the other system is NaN. Both have health.
    """
    rows = []
    for block in records(path):
        if isinstance(block, RawEphBlock):
            system = "GPS"
        elif isinstance(block, RawEphGloBlock):
            system = "GLONASS"
        else:
            continue
        row = {"system": system, "sv": None, "station_id": block.station_id,
               "status": block.status}
        for name, value in block.named_fields().items():
            if isinstance(value, tuple):
                for axis, component in zip("xyz", value):
                    row[f"{name}_{axis}"] = component
            else:
                row[name] = value
        rows.append(row)
    frame = pd.DataFrame(rows, columns=None if rows else ["system", "sv", "station_id", "status"])
    for name in ("system", "sv"):
        frame[name] = frame[name].astype("category")
    return frame
