#!/usr/bin/env python3
"""nistdump in Python: prints what a transaction holds through the library's C interface (ctypes only).

Usage: nistdump.py TRANSACTION
The library is loaded from $CORVANE_LIBRARY when set, else as libcorvane.so.1 through the usual search
(LD_LIBRARY_PATH, the system's library folders). The output is the same as the C example's.

Texts and byte blocks the library returns belong to it: they are read (copied into Python bytes) at once
and never freed. A text stays valid only until the next call into the library. Texts are the stored bytes,
with no character-set conversion: they are handled as bytes here and written to stdout unchanged.
"""
import ctypes
import os
import sys

TYPES = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 98, 99]
I32 = ctypes.c_int32


def load(path):
    lib = ctypes.CDLL(path)

    def declare(name, restype, *argtypes):
        fn = getattr(lib, name)
        fn.restype = restype
        fn.argtypes = list(argtypes)

    # Zero-terminated texts: c_char_p copies them into bytes on return; the library keeps its memory.
    declare("ReadRecordTxtField", ctypes.c_char_p, I32, I32, I32, ctypes.c_char_p)
    declare("ReadRecordTxtFieldName", ctypes.c_char_p, I32, I32, I32)
    declare("ReadRecordTxtFieldDescription", ctypes.c_char_p, I32, I32, I32, ctypes.c_char_p)
    declare("ReadCorvaneLastErrorMessage", ctypes.c_char_p)
    # Byte blocks: a plain address (c_void_p), read with ctypes.string_at(address, size).
    declare("ReadRecordBinaryField", ctypes.c_void_p, I32, I32)
    declare("ReadSizeOfRecordBinaryField", I32, I32, I32)
    declare("ReadNISTFromFile", I32, ctypes.c_char_p)
    declare("CheckIfRecordTypeExists", I32, I32)
    declare("ReadNumberOfRecords", I32, I32)
    declare("ReadIDCofRecord", I32, I32, I32)
    declare("SetCorvaneErrorReportMode", I32, I32)
    return lib


def table_rows(record_type):
    return {1: 1025, 2: 16384, 3: 9, 4: 9, 5: 9, 6: 9, 7: 10, 8: 8}.get(record_type, 999)


def escaped(text):
    out = bytearray()
    for b in text or b"":
        if b == 0x1F:
            out += b"<US>"
        elif b == 0x1E:
            out += b"<RS>"
        elif b < 0x20:
            out += b"<%02X>" % b
        else:
            out.append(b)
    return bytes(out)


def data_kind(p):
    if p[:2] == b"\xff\xa0":
        return b"WSQ"
    if p[:4] == b"\xff\x4f\xff\x51":
        return b"JPEG 2000 code stream"
    if len(p) >= 12 and p[:8] == b"\0\0\0\x0cjP  ":
        return b"JPEG 2000 (JP2)"
    if p[:2] == b"\xff\xd8":
        return b"JPEG"
    if p[:4] == b"\x89PNG":
        return b"PNG"
    return b"raw"


def dump(lib, name, out):
    read = lib.ReadNISTFromFile(os.fsencode(name))
    if not read:
        sys.stderr.buffer.write(lib.ReadCorvaneLastErrorMessage() + b"\n")
        return 1
    last = lib.ReadCorvaneLastErrorMessage()
    if last and last != b"OK. No error":
        out.write(b"warning while reading: " + last + b"\n")
    out.write(os.fsencode(name) + b"\n")
    present = [t for t in TYPES if lib.CheckIfRecordTypeExists(t)]
    for t in present:
        count = lib.ReadNumberOfRecords(t)
        line = b"Type-%d: %d record%s" % (t, count, b"" if count == 1 else b"s")
        if t != 1:
            line += b", IDC" + b"".join(b" %d" % lib.ReadIDCofRecord(t, r) for r in range(1, count + 1))
        out.write(line + b"\n")
    for t in present:
        count = 1 if t == 1 else lib.ReadNumberOfRecords(t)
        for r in range(1, count + 1):
            idc = 0 if t == 1 else lib.ReadIDCofRecord(t, r)
            out.write(b"Type-1 record:\n" if t == 1 else b"Type-%d record, IDC %d:\n" % (t, idc))
            for f in range(1, table_rows(t)):
                value = lib.ReadRecordTxtField(t, idc, f, None)
                if not value:
                    continue
                mnemonic = lib.ReadRecordTxtFieldName(t, idc, f) or b""
                description = lib.ReadRecordTxtFieldDescription(t, idc, f, None)
                out.write(b"  %d.%03d %s %s   (%s)\n" % (t, f, mnemonic.ljust(5), escaped(value), escaped(description)))
            if t > 2:
                size = lib.ReadSizeOfRecordBinaryField(t, idc)
                address = lib.ReadRecordBinaryField(t, idc)
                if address and size > 0:
                    data = ctypes.string_at(address, size)
                    out.write(b"  binary field: %d bytes, %s\n" % (size, data_kind(data)))
    return 0


def main(argv):
    usage = "usage: %s TRANSACTION" % os.path.basename(argv[0])
    if len(argv) == 2 and argv[1] in ("-h", "--help"):
        print(usage)
        return 0
    if len(argv) != 2:
        print(usage, file=sys.stderr)
        return 2
    lib = load(os.environ.get("CORVANE_LIBRARY") or "libcorvane.so.1")
    lib.SetCorvaneErrorReportMode(0)
    out = sys.stdout.buffer
    status = dump(lib, argv[1], out)
    out.flush()
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
