#!/usr/bin/env python3
"""Writes the golden KVF side files used by the KVF tests.

The bytes are laid out here from the KVF record layouts, independently of the C++
structures, and checksummed with crcmod's predefined "crc-32-mpeg" (Debian python3-crcmod).

    make_golden.py [output folder]      (default: this script's folder)

writes <output>/sidefiles/analysis.kvf_idx (three index entries) and
<output>/sidefiles/analysis.kvf_xtr (two table rows: the second with precursor values, a blob
and one sub-entry), each ending with the file-end record, and <output>/finished/analysis.kvf, a
finished analysis without side files (see finished_analysis for what it holds).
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


def linear_blob(c0, c1):
    # Legacy calibration block type 4098 (Linear): m/z = c0 + c1 * index.
    return bytes([0x02, 0x10, 0x00, 0x00]) + struct.pack("<dd", c0, c1)


def record(rtype, rest):
    return struct.pack("<II", 8 + len(rest), ident(rtype)) + rest


def description_record():
    # Texts 1 instrument, 2 operator, 3 software, 4 version, 8 sample name, 9 sample comment.
    texts = {1: b"Instrument", 2: b"Operator", 3: b"AcquisitionControl", 4: b"4.1", 8: b"Sample", 9: b"Comment"}
    offsets = [0] * 10
    area = b""
    for i in sorted(texts):
        offsets[i] = 64 + len(area)
        area += texts[i] + b"\0"
    head = struct.pack("<II10IHBBHHfB3x", 64 + len(area), ident(0x3003), *offsets, 1, 2, 0, 3, 0, 1.5, 0)
    return head + area


def definitions_record():
    # One double definition: id 7, "Collision_Energy_Act", usage 1, kind 0, name at 20.
    name = b"Collision_Energy_Act\0"
    entry = struct.pack("<HHBBBB6H", 20 + len(name), 7, 10, 1, 0, 0, 20, 0, 0, 0, 0, 0) + name
    return struct.pack("<IIHH", 12 + len(entry), ident(0x3002), 12, 1) + entry


def meta_record(base):
    name = b"analysis\0"
    region = description_record() + definitions_record()
    region_offset = 60 + len(name)
    head = struct.pack("<IIIIIIHHiIQiBBhhHBBBB", region_offset + len(region), ident(0x3001), FORMAT_VERSION,
                       60, region_offset, 1, len(name), 0, 0, base, 0, 0,
                       6, 5, 2019, 0, 0, 9, 8, 7, 0)  # 2019-05-06 07:08:09 UTC
    return head + name + region


def calibration_block(blob):
    return struct.pack("<IIHH", 12 + len(blob), ident(0x0006), 16, 0) + blob


def spectrum_condition(spectrum, ticks, precursors, blob):
    region = calibration_block(blob)
    if precursors:
        region += struct.pack("<IIIB3x", 16 + 4 * len(precursors), ident(0x0005), 16, len(precursors))
        region += struct.pack("<%df" % len(precursors), *precursors)
    head = struct.pack("<IIIIIIQBBBBf", 40 + len(region), ident(0x2002), 40, 1, spectrum, 0, ticks,
                       0, 0, 0, 0, -1.0)
    return head + region


def scan_record(spectrum, scan, values):
    payload = struct.pack("<%df" % len(values), *values)
    # element type 9 (Real32), size 4, not compressed (255)
    head = struct.pack("<IIIIIBBBBIifff", 44 + len(payload), ident(0x1001), 44, spectrum, scan,
                       9, 4, 255, 0, len(values), len(values), -1.0, -1.0, -1.0)
    return head + payload


def line_record(spectrum, line, layout, positions, intensities):
    n = len(positions)
    if layout == 1:
        block_head, fmt_p, fmt_v, value = 40, "f", "f", struct.pack("<f", -1.0)
    else:  # layout 2: every column and the block value float64
        block_head, fmt_p, fmt_v, value = 44, "d", "d", struct.pack("<d", -1.0)
    columns = struct.pack("<%d%s" % (n, fmt_p), *positions)
    offset1 = block_head + len(columns)
    columns += struct.pack("<%d%s" % (n, fmt_v), *intensities)
    block = struct.pack("<IIIIIIIII", n, block_head, offset1, 0, 0, 0, 0, 0, 0) + value + columns
    summary = (positions[0], positions[-1], min(intensities), max(intensities), sum(intensities))
    head = struct.pack("<IIIIIIII5f", 52 + len(block), ident(0x1002), 0, spectrum, line, layout, 0, 255,
                       *summary)
    return head + block


def finished_analysis():
    """MS1 (spectrum 1): Real32 profile 10, 20, 30 and layout-1 lines at 4.0 and 8.0 (intensities
    50, 70); MS2 (spectrum 2): precursor 500.25 and layout-2 lines at 2.0 (intensity 9.5), no
    profile. Linear calibration 100 / 0.5, time-stamp base 100 us, times 12 and 34 ticks.

    Expected through the reader: 2 spectra, 1 segment; spectrum 1 MS level 0, profile masses
    100, 100.5, 101, line masses 102, 104, time 1200 us; spectrum 2 MS level 2, precursor
    500.25, line masses 101, no scan, time 3400 us; quick-information data flags 3 and 2.
    """
    blob = linear_blob(100.0, 0.5)
    out = bytearray(struct.pack("<IIIQQQ", 36, ident(0x0009), FORMAT_VERSION, 0, 0, 0))
    out += library_header()
    out += struct.pack("<IIHBB", 12, ident(0x4003), 12, 0, 0)
    meta = len(out)
    out += meta_record(100)
    segment = len(out)
    out += struct.pack("<IIIII", 20, ident(0x2001), 0, 1, 1)
    c1 = len(out)
    out += spectrum_condition(1, 12, [], blob)
    s1 = len(out)
    out += scan_record(1, 1, [10.0, 20.0, 30.0])
    l1 = len(out)
    out += line_record(1, 1, 1, [4.0, 8.0], [50.0, 70.0])
    c2 = len(out)
    out += spectrum_condition(2, 34, [500.25], blob)
    l2 = len(out)
    out += line_record(2, 2, 2, [2.0], [9.5])

    quick = len(out)
    entries = quick_info_entry_finished(12, 1, 3, []) + quick_info_entry_finished(34, 2, 2, [500.25])
    out += struct.pack("<IIHHII", 20 + len(entries), ident(0x0008), 20, 3, 100, 2) + entries

    table = len(out)
    lists = [[(1, segment)], [(1, c1), (2, c2)], [(1, s1)], [(1, l1), (2, l2)], [], []]
    descriptors = b""
    body = b""
    for entries_of_list in lists:
        at = 64 + len(body) if entries_of_list else 0
        descriptors += struct.pack("<II", len(entries_of_list), at)
        for key, offset in entries_of_list:
            body += struct.pack("<IQ", key, offset)
    out += struct.pack("<II", 64 + len(body), ident(0x000A)) + descriptors + bytes(8) + body
    out[12:36] = struct.pack("<QQQ", meta, quick, table)
    return bytes(out)


def quick_info_entry_finished(ticks, spectrum, flags, precursors):
    array_bytes = struct.pack("<%df" % len(precursors), *precursors)
    fixed = struct.pack("<HHHHqIIIfffffBBBBfHH", 60 + len(array_bytes), 60 if precursors else 0, 0, 0,
                        ticks, spectrum, 1, flags, -1.0, -1.0, -1.0, -1.0, -1.0,
                        0, 0, len(precursors), 0, -1.0, 0, 0)
    return fixed + array_bytes


def main():
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    folder = os.path.join(target, "sidefiles")
    os.makedirs(folder, exist_ok=True)
    for name, content in (("analysis.kvf_idx", index_file()), ("analysis.kvf_xtr", table_file())):
        with open(os.path.join(folder, name), "wb") as out:
            out.write(content)
    finished = os.path.join(target, "finished")
    os.makedirs(finished, exist_ok=True)
    with open(os.path.join(finished, "analysis.kvf"), "wb") as out:
        out.write(finished_analysis())


if __name__ == "__main__":
    main()
