#!/usr/bin/env python3
"""Writes the golden KVF side files used by the KVF tests.

The bytes are laid out here from the KVF record layouts, independently of the C++
structures, and checksummed with crcmod's predefined "crc-32-mpeg" (Debian python3-crcmod).

    make_golden.py [output folder]      (default: this script's folder)

writes <output>/sidefiles/analysis.kvf_idx (three index entries) and
<output>/sidefiles/analysis.kvf_xtr (two table rows: the second with precursor values, a blob
and one sub-entry), each ending with the file-end record.
"""

import os
import struct
import sys

import crcmod.predefined

_crc32_mpeg = crcmod.predefined.mkCrcFun("crc-32-mpeg")

TAG = 0xBFA0
FORMAT_VERSION = 0xBFA00005


def ident(rtype):
    return (TAG << 16) | rtype


def crc(payload):
    # An empty payload has CRC 0 in the container, not the CRC's initial value.
    return _crc32_mpeg(payload) if payload else 0


def frame(payload):
    start = struct.pack("<III", 12, ident(0x5001), len(payload) + 24)
    end = struct.pack("<III", 12, ident(0x5002), crc(payload))
    return start + payload + end


FILE_END = struct.pack("<III", 12, ident(0x5003), 0)

# Container GUID {6B1D3C2A-4E5F-1A2B-8C9D-0E1F20314253} in the structure's memory order.
GUID = struct.pack("<IHH", 0x6B1D3C2A, 0x4E5F, 0x1A2B) + bytes([0x8C, 0x9D, 0x0E, 0x1F, 0x20, 0x31, 0x42, 0x53])


def side_file_header(identifier):
    # size, identifier, version word, first-record offset, reserved
    return struct.pack("<IIIQQ", 28, identifier, FORMAT_VERSION, 152, 0)


def library_header():
    text = b"OMRA6.0.0.13".ljust(48, b"\0")
    return struct.pack("<II", 76, ident(0x4001)) + text + GUID + bytes([1, 1, 1, 1])


def headers(identifier):
    return frame(side_file_header(ident(identifier))) + frame(library_header())


def index_file():
    out = headers(0x7001)
    out += frame(struct.pack("<IIHQ", 18, ident(0x7002), 42, 0))
    entries = [
        (0x3001, 0, 0, 124),  # meta-information head
        (0x2002, 1, 0, 400),  # spectrum condition of spectrum 1
        (0x1001, 1, 0, 520),  # scan data of spectrum 1
    ]
    for rtype, spectrum, sequence, offset in entries:
        out += frame(struct.pack("<H6xIIQ", rtype, spectrum, sequence, offset))
    return out + FILE_END


def quick_info_entry(time_stamp, spectrum, segment, flags, precursors, blob):
    array_bytes = struct.pack("<%df" % len(precursors), *precursors)
    length = 60 + len(array_bytes) + len(blob)
    array_offset = 60 if precursors else 0
    blob_offset = 60 + len(array_bytes) if blob else 0
    fixed = struct.pack(
        "<HHHHqIIIfffffBBBBfHH",
        length, array_offset, blob_offset, 0,
        time_stamp, spectrum, segment, flags,
        10.5, 250.25, 3.0, 1200.0, 5400.5,  # first/last peak position, first line value, highest, sum
        0, 1, len(precursors), 2,            # polarity, acquisition mode, array count, scan mode
        0.75, 0x0009, 0)                      # condition value, calibration head words
    return fixed + array_bytes + blob


def table_row(entry, sub_entries):
    subs = b""
    for guid, payload in sub_entries:
        subs += struct.pack("<HHI", 24 + len(payload), 24, 0) + guid + payload
    first_sub = 12 + len(entry) if sub_entries else 0
    length = 12 + len(entry) + len(subs)
    return struct.pack("<IHHHH", length, 12, 0, first_sub, len(sub_entries)) + entry + subs


def table_file():
    out = headers(0x7003)
    out += frame(struct.pack("<IIHQH", 20, ident(0x7004), 44, 0, 0))
    out += frame(table_row(quick_info_entry(1000, 1, 1, 1, [], b""), []))
    sub_guid = struct.pack("<IHH", 0x11223344, 0x5566, 0x7788) + bytes(range(0x99, 0xA1))
    out += frame(table_row(quick_info_entry(2500, 2, 1, 3, [500.25, 250.5], b"\x01\x02\x03\x04\x05"),
                           [(sub_guid, b"\xAA\xBB\xCC\xDD")]))
    return out + FILE_END


def main():
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    folder = os.path.join(target, "sidefiles")
    os.makedirs(folder, exist_ok=True)
    for name, content in (("analysis.kvf_idx", index_file()), ("analysis.kvf_xtr", table_file())):
        with open(os.path.join(folder, name), "wb") as out:
            out.write(content)


if __name__ == "__main__":
    main()
