"""Damaged files give every record before the first bad one, then RecordError with its offset;
files that cannot be opened or read raise OSError with the path."""

import errno
import struct

import pytest

import gndecoder


def damaged(demo_file, dumped_records, tmp_path, index, damage):
    """A copy of the demo file with record `index` damaged; the offset of that record."""
    data = bytearray(demo_file.read_bytes())
    offset = dumped_records[index]["offset"]
    data = damage(data, offset, dumped_records[index]["length"])
    path = tmp_path / "damaged.gnr"
    path.write_bytes(bytes(data))
    return path, offset


def cut_short(data, offset, length):
    return data[:offset + length // 2]


def wrong_checksum(data, offset, length):
    data[offset + 4] ^= 0x01
    return data


def unknown_type_code(data, offset, length):
    data[offset:offset + 4] = struct.pack("<i", 0x7777)
    return data


CASES = [
    ("truncated last record", -1, cut_short),
    ("truncated record in the middle", 40, cut_short),
    ("wrong class-name checksum", 25, wrong_checksum),
    ("unknown type code", 7, unknown_type_code),
    ("first record", 0, wrong_checksum),
]


@pytest.mark.parametrize("index, damage", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_records_before_the_bad_one_then_record_error(demo_file, dumped_records, tmp_path,
                                                      index, damage):
    index = index % len(dumped_records)
    path, offset = damaged(demo_file, dumped_records, tmp_path, index, damage)
    read = []
    with pytest.raises(gndecoder.RecordError) as raised:
        for block in gndecoder.records(path):
            read.append(block.store())
    assert len(read) == index
    good = list(gndecoder.records(demo_file))[:index]
    assert read == [block.store() for block in good]
    error = raised.value
    assert isinstance(error, ValueError)
    assert error.offset == offset
    assert error.reason and error.reason in str(error)
    assert str(offset) in str(error) and error.path == str(path)


@pytest.mark.parametrize("table", [gndecoder.observations, gndecoder.positions,
                                   gndecoder.ephemerides])
def test_tables_raise_the_same_error(demo_file, dumped_records, tmp_path, table):
    path, offset = damaged(demo_file, dumped_records, tmp_path, 25, wrong_checksum)
    with pytest.raises(gndecoder.RecordError) as raised:
        table(path)
    assert raised.value.offset == offset


@pytest.mark.parametrize("table", [gndecoder.observations, gndecoder.positions])
def test_a_long_file_damaged_near_its_end_raises_with_the_offset(hour_file, tmp_path, table):
    lengths = [len(block.store()) for block in gndecoder.records(hour_file)]
    index = len(lengths) - 100
    offset = sum(lengths[:index])
    path = tmp_path / "damaged.gnr"
    path.write_bytes(bytes(wrong_checksum(bytearray(hour_file.read_bytes()), offset,
                                          lengths[index])))
    with pytest.raises(gndecoder.RecordError) as raised:
        table(path)
    assert raised.value.offset == offset


def test_the_iterator_ends_after_the_error(demo_file, dumped_records, tmp_path):
    path, _ = damaged(demo_file, dumped_records, tmp_path, 3, wrong_checksum)
    records = gndecoder.records(path)
    for _ in range(3):
        next(records)
    with pytest.raises(gndecoder.RecordError):
        next(records)
    with pytest.raises(StopIteration):
        next(records)


@pytest.mark.parametrize("function", [gndecoder.records, gndecoder.observations,
                                      gndecoder.positions, gndecoder.ephemerides])
def test_a_missing_file_raises_oserror_with_the_path(tmp_path, function):
    path = tmp_path / "missing.gnr"
    with pytest.raises(FileNotFoundError) as raised:
        function(path)
    assert raised.value.filename == str(path)
    assert raised.value.errno == errno.ENOENT


def test_a_folder_raises_oserror_with_the_path(tmp_path):
    with pytest.raises(IsADirectoryError) as raised:
        gndecoder.records(tmp_path)
    assert raised.value.filename == str(tmp_path)


@pytest.mark.parametrize("function", [lambda path: list(gndecoder.records(path)),
                                      gndecoder.observations, gndecoder.positions])
def test_a_file_that_cannot_be_read_raises_oserror_with_the_path(function):
    # Opens, but reading its first bytes fails (no memory is mapped at address 0).
    path = "/proc/self/mem"
    with pytest.raises(OSError) as raised:
        function(path)
    assert path in str(raised.value)


def test_copying_a_damaged_file_writes_nothing(demo_file, dumped_records, tmp_path):
    path, offset = damaged(demo_file, dumped_records, tmp_path, 30, wrong_checksum)
    copy = tmp_path / "copy.gnr"
    with pytest.raises(gndecoder.RecordError) as raised:
        gndecoder.write(copy, gndecoder.records(path))
    assert raised.value.offset == offset
    assert sorted(p.name for p in tmp_path.iterdir()) == ["damaged.gnr"]
