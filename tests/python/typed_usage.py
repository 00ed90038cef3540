"""Uses the package as the README shows; run_stubtest.py checks it with mypy against the stubs.

Never run by pytest: it exists to be type-checked.
"""

import gndecoder
from gndecoder import ObsC1, ObsP2


def read(path: str) -> None:
    obs = gndecoder.observations(path)
    print(obs[["time", "sv", "system", "signal", "code", "snr"]].head(3))
    print(gndecoder.positions(path).head(1), gndecoder.ephemerides(path).head(1))
    for block in gndecoder.records(path):
        if isinstance(block, gndecoder.RawObsBlock):
            satellites: list[str] = block.satellites
            print(satellites[:3], block.available_types, block.code[0], block.week)
            print(block.code_read(0, gndecoder.ObsC1))


def damaged(path: str) -> tuple[str, int, str]:
    try:
        list(gndecoder.records(path))
    except gndecoder.RecordError as error:
        offset: int = error.offset
        reason: str = error.reason
        where: str = error.path
        return where, offset, reason
    return path, -1, ""


def build(path: str) -> bytes:
    epoch = gndecoder.RawObsBlock()
    epoch.week_write(2345)
    epoch.avail_freq_types_write([ObsC1, ObsP2])
    epoch.code_write(0, gndecoder.ObsC1, 2.2e7)
    epoch.num_sat_write(1)
    stored: bytes = epoch.store()
    loaded = gndecoder.RawObsBlock()
    loaded.load(stored)
    ephemeris = gndecoder.RawEphBlock(int1=5, real1=345600.0)
    ephemeris.fields_write(int2=2345)
    gndecoder.write(path, [epoch, ephemeris])
    return stored
