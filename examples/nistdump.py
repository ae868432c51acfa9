#!/usr/bin/env python3
"""nistdump in Python: prints what a transaction holds through the library's C interface (ctypes only).

Usage: nistdump.py [TRANSACTION]      (nistdump.py -h for more)
The library is loaded from $CORVANE_LIBRARY when set, else as libcorvane.so.1 through the usual search
(LD_LIBRARY_PATH, the system's library folders). It answers as the C example does, byte for byte and with
the same exit status, for every argument but -i (image files), which only the C example takes.

Texts and byte blocks the library returns belong to it: they are read (copied into Python bytes) at once
and never freed. A text stays valid only until the next call into the library. Texts are the stored bytes,
with no character-set conversion: they are handled as bytes here and written to stdout unchanged.
"""
import ctypes
import errno
import os
import signal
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
    declare("CreateNewNISTFile", I32)
    declare("InsertRecordTxtField", I32, I32, I32, I32, ctypes.c_char_p, ctypes.c_char_p)
    declare("WriteNISTToFile", I32, ctypes.c_char_p)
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


USAGE = b"""usage: nistdump [-i DIR] TRANSACTION
       nistdump            (no transaction: builds a small one, writes it to a file and reads that)
       nistdump -h | --help
Prints the record types of an ANSI/NIST-ITL transaction with their counts and IDCs,
then every record with its fields and the size and kind of its binary data.
With -i, every record image is also written to DIR (made when missing) as a PNG file named by
type and IDC (the C version only: the Python and C# versions refuse -i).
Exit status: 0 done, 1 the transaction cannot be read or a call into the library fails (its message
on standard error; the Python and C# versions also when their own memory runs out), 2 wrong arguments,
3 the transaction is a folder, 4 DIR cannot be made or is no folder, 5 an image file cannot be written,
6 standard output cannot be written (closed, or a full disk).
"""
OK = b"OK. No error"
OUT_OF_MEMORY = b"nistdump: out of memory\n"


class Failure(Exception):
    """What ends the program with status 1: its message, printed after what was printed before it."""

    def __init__(self, message):
        super().__init__(message)
        self.message = message


class LibraryFailed(Failure):
    """A call into the library failed; its message is the library's."""


class FolderLeft(Failure):
    """The built sample's folder could not be removed; its message is a whole line."""


def stop_if_failed(lib):
    """Raises LibraryFailed when the last error holds a message. A call answers "none" (None, 0 or -1) both
    for what is not there and when it fails, memory running short included: the last error tells them apart,
    "OK. No error" for the first."""
    message = lib.ReadCorvaneLastErrorMessage()
    if message != OK:
        raise LibraryFailed(message)


def checked(lib, answer, none):
    """The answer of a call whose value for "none" is `none`, once the last error says it did not fail."""
    if answer == none:
        stop_if_failed(lib)
    return answer


def last_error_begins(lib, text):
    """Two answers that mean "not there" come with a message, which is how they are told from a failure: a
    field number past the last field of its record type (the Type-1 table's length is a setting, 19 to 1025
    rows, so the fields are asked for up to the most there can be and the first number refused ends them),
    and the binary field of a Type-9 record when no image record has its IDC."""
    return lib.ReadCorvaneLastErrorMessage().startswith(text)


def past_last_field(lib, record_type, field):
    return last_error_begins(lib, b"Error: Type-%d record field number %d is invalid.\n" % (record_type, field))


def no_linked_image(lib, record_type, idc):
    return record_type == 9 and last_error_begins(
        lib, b"Error: Type-9 record with supplied IDC (Image Designation Character) = %d number was not found in "
        b"NIST file.\n" % idc)


class OutputLost(Exception):
    """Standard output cannot be written: a write to it failed (a full disk)."""


class Output:
    """Standard output as bytes; a failed write raises OutputLost.

    Unbuffered (python3 -u, PYTHONUNBUFFERED), the stream is the raw file, whose write may take only part of
    the bytes (a disk that fills inside the write): the rest is written on, and a write that takes nothing,
    or fails, loses the output."""

    def __init__(self, stream):
        self.stream = stream

    def write(self, data):
        rest = memoryview(data)
        try:
            while rest:
                written = self.stream.write(rest)
                if not written:
                    raise OutputLost()
                rest = rest[written:]
        except OSError as e:
            raise OutputLost() from e

    def flush(self):
        try:
            self.stream.flush()
        except OSError as e:
            raise OutputLost() from e


def discard(stream):
    """Points the stream's file at /dev/null: what is left in its buffer would be written again, and fail
    again, as the interpreter ends (and turn the exit status into 120)."""
    devnull = os.open(os.devnull, os.O_WRONLY)
    os.dup2(devnull, stream.fileno())
    os.close(devnull)


def error(data):
    """Writes to standard error; a failure there is passed over, as the C example's stdio passes it over."""
    if sys.stderr is None:
        return
    try:
        sys.stderr.buffer.write(data)
        sys.stderr.flush()
    except OSError:
        discard(sys.stderr)


def output_failed():
    error(b"nistdump: standard output cannot be written\n")
    if sys.stdout is not None:
        discard(sys.stdout)
    return 6


def bad_arguments(what, arg=None):
    error(b"nistdump: " + what + (b": " + arg if arg is not None else b"") + b"\n" + USAGE)
    return 2


def build_sample(lib):
    """A small transaction made through the editing calls, as the C example makes it."""
    type1 = [(4, b"", b"CRM"), (-1, b"DAI", b"DAI000000"), (8, b"", b"ORI000000"), (-1, b"TCN", b"TCN-0001"),
             (6, b"", b"4")]
    type2 = [(-1, b"DOB", b"19800101"), (39, b"", b"F"), (-1, b"AKA", b"ROE,JANE\x1eDOE,J")]
    if lib.CreateNewNISTFile() != 1:
        return False
    if any(lib.InsertRecordTxtField(1, 0, n, m, v) != 1 for n, m, v in type1):
        return False
    # The first Type-2 record gets IDC 0: the result is the IDC, so the last error tells success.
    idc = lib.InsertRecordTxtField(2, -1, 30, b"", b"DOE,JANE")
    if lib.ReadCorvaneLastErrorMessage() != OK:
        return False
    for n, m, v in type2:
        lib.InsertRecordTxtField(2, idc, n, m, v)
        if lib.ReadCorvaneLastErrorMessage() != OK:
            return False
    return True


FOLDER_LETTERS = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"


def new_folder():
    """Makes a new folder /tmp/nistdump-XXXXXX, as the other versions make it (tempfile's default folder is
    found by writing a file into each candidate, which a file size limit refuses). Returns the folder's name,
    its sample file's and the line that says the folder stays, all made before the folder, so that nothing
    from its making to its removal needs memory of its own."""
    for _ in range(1000):
        folder = b"/tmp/nistdump-" + bytes(FOLDER_LETTERS[b % len(FOLDER_LETTERS)] for b in os.urandom(6))
        names = (folder, folder + b"/sample.an2", b"nistdump: cannot remove the folder " + folder + b"\n")
        try:
            os.mkdir(folder, 0o700)
        except FileExistsError:
            continue
        return names
    raise FileExistsError(errno.EEXIST, os.strerror(errno.EEXIST))


def remove_folder(folder, sample, left):
    """Removes the sample's file and folder. os.unlink and os.rmdir take the names' bytes as they are: only
    their errors need memory. A folder that stays ends the program with status 1 and the line `left`, with the
    system's reason where memory is left for it, printed before anything else (standard output lost or not)."""
    try:
        os.unlink(sample)
    except Exception:
        pass  # not written, or not to be removed: the folder's removal tells
    try:
        os.rmdir(folder)
        return
    except FileNotFoundError:
        return
    except Exception as e:
        reason = e
    try:
        left = left[:-1] + b": " + os.fsencode(os.strerror(reason.errno)) + b"\n"
    except Exception:
        pass
    raise FolderLeft(left)


def read_built_sample(lib):
    if not build_sample(lib):
        return False
    # A folder that cannot be made ends the program with the system's reason, in the other versions' words.
    try:
        folder, sample, left = new_folder()
    except OSError as e:
        reason = os.strerror(e.errno) if e.errno else str(e)
        raise Failure(b"nistdump: cannot make a folder in /tmp: " + os.fsencode(reason))
    try:
        return lib.WriteNISTToFile(sample) == 1 and lib.ReadNISTFromFile(sample) == 1
    finally:
        remove_folder(folder, sample, left)


def dump(lib, title, out):
    last = lib.ReadCorvaneLastErrorMessage()
    if last and last != OK:
        out.write(b"warning while reading: " + last + b"\n")
    out.write(title + b"\n")
    present = [t for t in TYPES if checked(lib, lib.CheckIfRecordTypeExists(t), 0)]
    for t in present:
        count = checked(lib, lib.ReadNumberOfRecords(t), 0)
        line = b"Type-%d: %d record%s" % (t, count, b"" if count == 1 else b"s")
        if t != 1:
            line += b", IDC" + b"".join(b" %d" % checked(lib, lib.ReadIDCofRecord(t, r), -1) for r in range(1, count + 1))
        out.write(line + b"\n")
    for t in present:
        count = 1 if t == 1 else checked(lib, lib.ReadNumberOfRecords(t), 0)
        for r in range(1, count + 1):
            idc = 0 if t == 1 else checked(lib, lib.ReadIDCofRecord(t, r), -1)
            out.write(b"Type-1 record:\n" if t == 1 else b"Type-%d record, IDC %d:\n" % (t, idc))
            for f in range(1, table_rows(t)):
                value = lib.ReadRecordTxtField(t, idc, f, None)
                if value is None and past_last_field(lib, t, f):
                    break
                if not checked(lib, value, None):
                    continue
                mnemonic = checked(lib, lib.ReadRecordTxtFieldName(t, idc, f), None) or b""
                description = checked(lib, lib.ReadRecordTxtFieldDescription(t, idc, f, None), None)
                out.write(b"  %d.%03d %s %s   (%s)\n" % (t, f, mnemonic.ljust(5), escaped(value), escaped(description)))
            if t > 2:
                size = lib.ReadSizeOfRecordBinaryField(t, idc)
                if size < 1:  # none, empty, or for Type 9 no image record with its IDC
                    if not no_linked_image(lib, t, idc):
                        stop_if_failed(lib)
                    continue
                address = checked(lib, lib.ReadRecordBinaryField(t, idc), None)
                if address:
                    data = ctypes.string_at(address, size)
                    out.write(b"  binary field: %d bytes, %s\n" % (size, data_kind(data)))
    return 0


def main(argv):
    # A reader that goes away ends the program at once, as it ends the C example.
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    # A file size limit on standard output fails the write (status 6) rather than ending the program by its
    # signal (the interpreter ignores it already; the other versions do as well).
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    # Closed from the start, standard output is None.
    if sys.stdout is None:
        return output_failed()
    out = Output(sys.stdout.buffer)
    try:
        try:
            return run(argv, out)
        except MemoryError:
            # The host's own memory ran short (a copy of a text or binary field, under an address-space
            # limit): what was printed, then its message, status 1, as for a call into the library that fails.
            out.flush()
            error(OUT_OF_MEMORY)
            return 1
    except OutputLost:
        return output_failed()


def run(argv, out):
    transaction = None
    for arg in (os.fsencode(a) for a in argv[1:]):
        if arg in (b"-h", b"--help"):
            out.write(USAGE)
            out.flush()
            return 0
        if arg == b"-i":
            return bad_arguments(b"-i is taken by the C version only")
        if arg.startswith(b"-") and arg != b"-":
            return bad_arguments(b"unknown option", arg)
        if transaction is not None:
            return bad_arguments(b"more than one transaction", arg)
        transaction = arg
    lib = load(os.environ.get("CORVANE_LIBRARY") or "libcorvane.so.1")
    try:
        return dump_transaction(lib, transaction, out)
    except FolderLeft as left:
        error(left.message)
        out.flush()
        return 1
    except Failure as failure:
        out.flush()
        error(failure.message + b"\n")
        return 1


def dump_transaction(lib, transaction, out):
    if lib.SetCorvaneErrorReportMode(0) != 1:
        stop_if_failed(lib)
    if transaction is None:
        out.write(USAGE + b"\nNo transaction given: building a small one, writing it to a file and reading that.\n")
        read = read_built_sample(lib)
    else:
        if os.path.isdir(transaction):
            error(b"nistdump: " + transaction + b" is a folder, not a transaction file\n")
            return 3
        read = lib.ReadNISTFromFile(transaction) == 1
    if not read:
        out.flush()
        error(lib.ReadCorvaneLastErrorMessage() + b"\n")
        return 1
    dump(lib, transaction if transaction is not None else b"(built through the editing calls)", out)
    out.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
