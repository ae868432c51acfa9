#!/usr/bin/env python3
"""A first program: reads a transaction and prints its type and its records, with each picture's size."""
import ctypes
import os
import sys

I32 = ctypes.c_int32
lib = ctypes.CDLL("libcorvane.so.1")  # where the system's loader looks, LD_LIBRARY_PATH included
lib.ReadNISTFromFile.argtypes = [ctypes.c_char_p]
lib.ReadRecordTxtField.argtypes = [I32, I32, I32, ctypes.c_char_p]
lib.ReadRecordTxtField.restype = ctypes.c_char_p  # copied into bytes; the library keeps its memory
lib.ReadCorvaneLastErrorMessage.restype = ctypes.c_char_p
lib.CreateImageFromRecordBinaryField.argtypes = [I32, I32, ctypes.POINTER(I32), ctypes.POINTER(I32),
                                                 ctypes.POINTER(ctypes.c_void_p)]


def fail():  # the reason the last call failed
    sys.stderr.buffer.write(lib.ReadCorvaneLastErrorMessage() + b"\n")
    sys.exit(1)


if len(sys.argv) != 2:
    sys.stderr.write("usage: first.py TRANSACTION\n")
    sys.exit(2)
lib.SetCorvaneErrorReportMode(0)  # messages only through ReadCorvaneLastErrorMessage()
tot = lib.ReadRecordTxtField(1, 0, -1, b"TOT") if lib.ReadNISTFromFile(os.fsencode(sys.argv[1])) else None
if tot is None:
    fail()
print("Type of transaction:", tot.decode(errors="replace"))
for record_type in range(2, 100):
    count = lib.ReadNumberOfRecords(record_type) if lib.CheckIfRecordTypeExists(record_type) else 0
    for index in range(1, count + 1):  # records are counted from 1
        idc = lib.ReadIDCofRecord(record_type, index)
        width, height, planes = I32(0), I32(0), ctypes.c_void_p()
        # 0 with "OK. No error" is "no picture here"; with any other message, a failure
        if not lib.CreateImageFromRecordBinaryField(record_type, idc, width, height, planes) and \
                lib.ReadCorvaneLastErrorMessage() != b"OK. No error":
            fail()
        picture = f": picture of {width.value} x {height.value}" if width.value > 0 else ""
        print(f"Type-{record_type} record, IDC {idc}{picture}")
