// nistdump in C#: prints what a transaction holds through the library's C interface (P/Invoke only).
//
// Usage: NistDump [TRANSACTION]      (mono NistDump.exe, or dotnet NistDump.dll; -h for more)
// The runtime finds libcorvane.so through the usual search (LD_LIBRARY_PATH, the system's library folders).
// It answers as the C example does, byte for byte and with the same exit status, for every argument but -i
// (image files), which only the C example takes (under Mono, a standard output open for reading and writing
// on /dev/null counts as closed: see StandardOutputClosed): file names and the library's texts are passed
// and printed as their bytes, whatever their character set. Mono refuses to start with an argument that is
// not UTF-8 unless MONO_EXTERNAL_ENCODINGS names an encoding for it (latin1 takes any bytes, though Mono 6.8
// then corrupts its heap for some argument lengths: see docs/loading-and-hosts.md); the name's bytes are then
// taken from the command line as the system holds it.
//
// Every export that returns a text or a byte block is declared with an IntPtr result: the memory is the
// library's, valid until the next call (a block until the next edit or read), and never freed by the host.
// A string result would make the marshaller free it and crash. Texts are read as their stored bytes (no
// character-set conversion happens in the library) with Marshal.Copy.
using System;
using System.IO;
using System.Runtime.InteropServices;
using System.Text;

static class Corvane
{
    const string Lib = "corvane";

    [DllImport(Lib)] public static extern int ReadNISTFromFile(byte[] fileName);  // zero-terminated bytes
    [DllImport(Lib)] public static extern int CheckIfRecordTypeExists(int recordType);
    [DllImport(Lib)] public static extern int ReadNumberOfRecords(int recordType);
    [DllImport(Lib)] public static extern int ReadIDCofRecord(int recordType, int recordIndex);
    [DllImport(Lib)] public static extern IntPtr ReadRecordTxtField(int recordType, int idc, int fieldNumber, byte[] fieldName);
    [DllImport(Lib)] public static extern IntPtr ReadRecordTxtFieldName(int recordType, int idc, int fieldNumber);
    [DllImport(Lib)] public static extern IntPtr ReadRecordTxtFieldDescription(int recordType, int idc, int fieldNumber, byte[] fieldName);
    [DllImport(Lib)] public static extern IntPtr ReadRecordBinaryField(int recordType, int idc);
    [DllImport(Lib)] public static extern int ReadSizeOfRecordBinaryField(int recordType, int idc);
    [DllImport(Lib)] public static extern IntPtr ReadCorvaneLastErrorMessage();
    [DllImport(Lib)] public static extern int SetCorvaneErrorReportMode(int mode);
    [DllImport(Lib)] public static extern int CreateNewNISTFile();
    [DllImport(Lib)] public static extern int InsertRecordTxtField(int recordType, int idc, int fieldNumber, byte[] fieldName, byte[] value);
    [DllImport(Lib)] public static extern int WriteNISTToFile(byte[] fileName);

    // The zero-terminated text at p as its stored bytes; empty for nil.
    public static byte[] Bytes(IntPtr p)
    {
        if (p == IntPtr.Zero) return new byte[0];
        int n = 0;
        while (Marshal.ReadByte(p, n) != 0) ++n;
        var bytes = new byte[n];
        Marshal.Copy(p, bytes, 0, n);
        return bytes;
    }

    public static byte[] LastError() => Bytes(ReadCorvaneLastErrorMessage());
}

// The few system calls the C example makes that the runtime does not offer alike.
static class Libc
{
    [DllImport("libc", SetLastError = true)] public static extern IntPtr mkdtemp(byte[] template);
    [DllImport("libc", SetLastError = true)] public static extern int unlink(byte[] path);
    [DllImport("libc", SetLastError = true)] public static extern int rmdir(byte[] path);
    [DllImport("libc")] public static extern IntPtr newlocale(int categoryMask, byte[] locale, IntPtr base_);
    [DllImport("libc")] public static extern IntPtr strerror_l(int errnum, IntPtr locale);
    [DllImport("libc")] public static extern IntPtr signal(int signum, IntPtr handler);
    [DllImport("libc")] public static extern int raise(int signum);
    [DllImport("libc")] public static extern void exit(int status);
    [DllImport("libc")] public static extern int access(byte[] path, int mode);
    [DllImport("libc")] public static extern int fcntl(int fd, int cmd);
    [DllImport("libc")] public static extern IntPtr readlink(byte[] path, byte[] buffer, IntPtr size);
    [DllImport("libc", SetLastError = true)] public static extern IntPtr write(int fd, byte[] buffer, IntPtr count);
    [DllImport("libc", SetLastError = true)] public static extern int statx(int dirfd, byte[] path, int flags, uint mask, byte[] buffer);
    public const int SIGPIPE = 13, SIGXFSZ = 25;
    public static readonly IntPtr SIG_IGN = (IntPtr)1;
    public const int F_GETFL = 3, O_ACCMODE = 3, O_RDWR = 2;
    public const int ENOENT = 2, EINTR = 4, EPIPE = 32, ENOSYS = 38;
    public const int LC_MESSAGES_MASK = 1 << 5;
    public const int AT_FDCWD = -100;
    public const uint STATX_TYPE = 1;
    public const int StatxModeOffset = 28, S_IFMT = 0xF000, S_IFDIR = 0x4000;  // struct statx is alike on every system
}

// A write to standard output that failed.
sealed class OutputLost : Exception
{
}

// What ends the program with status 1, with its message as its bytes.
class Failure : Exception
{
    public readonly byte[] Text;
    public Failure(byte[] text) { Text = text; }
}

// A call into the library that failed, with the library's message.
sealed class LibraryFailed : Failure
{
    public LibraryFailed(byte[] text) : base(text) { }
}

// The built sample's folder could not be removed: its message is a whole line.
sealed class FolderLeft : Failure
{
    public FolderLeft(byte[] line) : base(line) { }
}

// A file descriptor written through the system's write call, in blocks of 4096 bytes as the C example's
// stdio writes a file: a short write (a disk that fills inside it) is continued, and a write that fails
// raises OutputLost and drops what is held, so nothing is written again later (the runtime's own stream,
// left holding bytes a full disk refused, wrote them again from its finalizer and died). On standard error
// a failure is passed over, as stdio passes it over. A pipe whose reader went away, on either, ends the
// program as it ends the C example: by the signal the runtime ignores.
sealed class Output
{
    readonly int fd;
    readonly byte[] held = new byte[4096];
    int used;

    public Output(int fd) { this.fd = fd; }

    public void Write(byte[] b)
    {
        for (int done = 0; done < b.Length;)
        {
            if (used == held.Length) Flush();
            int n = Math.Min(b.Length - done, held.Length - used);
            Array.Copy(b, done, held, used, n);
            used += n;
            done += n;
        }
    }

    public void WriteByte(byte b)
    {
        if (used == held.Length) Flush();
        held[used++] = b;
    }

    public void Flush()
    {
        while (used > 0)
        {
            long n = (long)Libc.write(fd, held, (IntPtr)used);
            int errno = n < 0 ? Marshal.GetLastWin32Error() : 0;
            if (n < 0 && errno == Libc.EINTR) continue;
            if (n <= 0)
            {
                used = 0;
                if (n < 0 && errno == Libc.EPIPE)
                {
                    Libc.signal(Libc.SIGPIPE, IntPtr.Zero);
                    Libc.raise(Libc.SIGPIPE);
                    Environment.Exit(128 + Libc.SIGPIPE);
                }
                if (fd == 2) return;
                throw new OutputLost();
            }
            Buffer.BlockCopy(held, (int)n, held, 0, used - (int)n);
            used -= (int)n;
        }
    }
}

static class NistDump
{
    static readonly int[] Types = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 98, 99 };
    static Output Out, StandardOutput;
    static readonly Output StandardError = new Output(2);

    static void Write(string s) { Out.Write(Encoding.UTF8.GetBytes(s)); }
    static void Write(byte[] b) { Out.Write(b); }

    static bool Same(byte[] a, string ascii)
    {
        if (a.Length != ascii.Length) return false;
        for (int i = 0; i < a.Length; ++i)
            if (a[i] != (byte)ascii[i]) return false;
        return true;
    }

    // Throws LibraryFailed when the last error holds a message. A call answers "none" (nil, 0 or -1) both for
    // what is not there and when it fails, memory running short included: the last error tells them apart,
    // "OK. No error" for the first.
    static void StopIfFailed()
    {
        byte[] message = Corvane.LastError();
        if (!Same(message, "OK. No error")) throw new LibraryFailed(message);
    }

    // The answer of a call whose value for "none" is `none`, once the last error says it did not fail.
    static int Checked(int answer, int none)
    {
        if (answer == none) StopIfFailed();
        return answer;
    }

    static IntPtr Checked(IntPtr answer)
    {
        if (answer == IntPtr.Zero) StopIfFailed();
        return answer;
    }

    // Whether the last error begins with the text. Two answers that mean "not there" come with a message, which
    // is how they are told from a failure: a field number past the last field of its record type (the Type-1
    // table's length is a setting, 19 to 1025 rows, so the fields are asked for up to the most there can be and
    // the first number refused ends them), and the binary field of a Type-9 record when no image record has
    // its IDC.
    static bool LastErrorBegins(string ascii)
    {
        byte[] message = Corvane.LastError();
        return message.Length >= ascii.Length && Same(Subarray(message, ascii.Length), ascii);
    }

    static bool PastLastField(int type, int field) =>
        LastErrorBegins("Error: Type-" + type + " record field number " + field + " is invalid.\n");

    static bool NoLinkedImage(int type, int idc) =>
        type == 9 && LastErrorBegins("Error: Type-9 record with supplied IDC (Image Designation Character) = " + idc +
                                     " number was not found in NIST file.\n");

    // The arguments as the bytes the system passed, from /proc/self/cmdline: the program's own arguments are
    // its last ones, after the runtime's. Elsewhere, the runtime's strings in UTF-8.
    static byte[][] ArgumentBytes(string[] args)
    {
        var result = new byte[args.Length][];
        byte[] line = null;
        try { line = File.ReadAllBytes("/proc/self/cmdline"); } catch (Exception) { }
        var found = new System.Collections.Generic.List<byte[]>();
        if (line != null)
            for (int start = 0, i = 0; i < line.Length; ++i)
                if (line[i] == 0)
                {
                    var item = new byte[i - start];
                    Array.Copy(line, start, item, 0, item.Length);
                    found.Add(item);
                    start = i + 1;
                }
        for (int a = 0; a < args.Length; ++a)
            result[a] = found.Count >= args.Length ? found[found.Count - args.Length + a] : Encoding.UTF8.GetBytes(args[a]);
        return result;
    }

    static byte[] WithZero(byte[] b)
    {
        var z = new byte[b.Length + 1];
        Array.Copy(b, z, b.Length);
        return z;
    }

    static void WriteEscaped(byte[] text)
    {
        foreach (byte b in text)
        {
            if (b == 0x1F) Write("<US>");
            else if (b == 0x1E) Write("<RS>");
            else if (b < 0x20) Write("<" + b.ToString("X2") + ">");
            else Out.WriteByte(b);
        }
    }

    static int TableRows(int type)
    {
        switch (type)
        {
            case 1: return 1025;
            case 2: return 16384;
            case 3: case 4: case 5: case 6: return 9;
            case 7: return 10;
            case 8: return 8;
            default: return 999;
        }
    }

    static bool Starts(byte[] p, params byte[] with)
    {
        if (p.Length < with.Length) return false;
        for (int i = 0; i < with.Length; ++i)
            if (p[i] != with[i]) return false;
        return true;
    }

    static string DataKind(byte[] p)
    {
        if (Starts(p, 0xFF, 0xA0)) return "WSQ";
        if (Starts(p, 0xFF, 0x4F, 0xFF, 0x51)) return "JPEG 2000 code stream";
        if (p.Length >= 12 && Starts(p, 0, 0, 0, 0x0C, (byte)'j', (byte)'P', (byte)' ', (byte)' ')) return "JPEG 2000 (JP2)";
        if (Starts(p, 0xFF, 0xD8)) return "JPEG";
        if (Starts(p, 0x89, (byte)'P', (byte)'N', (byte)'G')) return "PNG";
        return "raw";
    }

    static void PrintFields(int type, int idc)
    {
        for (int f = 1; f < TableRows(type); ++f)
        {
            IntPtr text = Corvane.ReadRecordTxtField(type, idc, f, null);
            if (text == IntPtr.Zero && PastLastField(type, f)) return;
            byte[] value = Corvane.Bytes(Checked(text));
            if (value.Length == 0) continue;
            byte[] name = Corvane.Bytes(Checked(Corvane.ReadRecordTxtFieldName(type, idc, f)));
            byte[] description = Corvane.Bytes(Checked(Corvane.ReadRecordTxtFieldDescription(type, idc, f, null)));
            Write("  " + type + "." + f.ToString("D3") + " ");
            Write(name);
            for (int pad = name.Length; pad < 5; ++pad) Write(" ");
            Write(" ");
            WriteEscaped(value);
            Write("   (");
            WriteEscaped(description);
            Write(")\n");
        }
    }

    static readonly string Usage =
        "usage: nistdump [-i DIR] TRANSACTION\n" +
        "       nistdump            (no transaction: builds a small one, writes it to a file and reads that)\n" +
        "       nistdump -h | --help\n" +
        "Prints the record types of an ANSI/NIST-ITL transaction with their counts and IDCs,\n" +
        "then every record with its fields and the size and kind of its binary data.\n" +
        "With -i, every record image is also written to DIR (made when missing) as a PNG file named by\n" +
        "type and IDC (the C version only: the Python and C# versions refuse -i).\n" +
        "Exit status: 0 done, 1 the transaction cannot be read or a call into the library fails (its message\n" +
        "on standard error; the Python and C# versions also when their own memory runs out), 2 wrong arguments,\n" +
        "3 the transaction is a folder, 4 DIR cannot be made or is no folder, 5 an image file cannot be written,\n" +
        "6 standard output cannot be written (closed, or a full disk).\n";

    static void ToStandardOutput()
    {
        if (StandardOutput == null) StandardOutput = new Output(1);
        Out = StandardOutput;
    }

    static int OutputFailed()
    {
        Out = StandardError;
        Write("nistdump: standard output cannot be written\n");
        Out.Flush();
        return 6;
    }

    // Standard output closed when the program started. Mono opens /dev/null for reading and writing in the place of
    // a closed standard stream before the program runs, as a shell's "1<> /dev/null" opens it: under Mono alone,
    // that output is taken for a closed one, since nothing tells the two apart (a shell's "> /dev/null" opens it
    // for writing only). Other runtimes leave a closed output closed.
    static bool StandardOutputClosed()
    {
        int flags = Libc.fcntl(1, Libc.F_GETFL);
        if (flags == -1) return true;
        if (Type.GetType("Mono.Runtime") == null || (flags & Libc.O_ACCMODE) != Libc.O_RDWR) return false;
        var target = new byte[16];
        long n = (long)Libc.readlink(Z("/proc/self/fd/1"), target, (IntPtr)target.Length);
        return n == 9 && Same(Subarray(target, 9), "/dev/null");
    }

    static byte[] Subarray(byte[] b, int n)
    {
        var part = new byte[n];
        Array.Copy(b, part, n);
        return part;
    }

    // Whether the name's bytes name a folder (a link to one included), as stat tells, for a name of any length
    // the system takes. Where statx is missing: followed by '/', a name resolves only when it is a folder, and
    // the existence check asks nothing of the folder's own permissions (the '/' makes a name one byte longer).
    static bool IsFolder(byte[] name)
    {
        if (name.Length == 0) return false;
        var status = new byte[256];
        try
        {
            if (Libc.statx(Libc.AT_FDCWD, WithZero(name), 0, Libc.STATX_TYPE, status) == 0)
                return (BitConverter.ToUInt16(status, Libc.StatxModeOffset) & Libc.S_IFMT) == Libc.S_IFDIR;
            if (Marshal.GetLastWin32Error() != Libc.ENOSYS) return false;
        }
        catch (EntryPointNotFoundException) { }
        var withSlash = new byte[name.Length + 2];
        Array.Copy(name, withSlash, name.Length);
        withSlash[name.Length] = (byte)'/';
        return Libc.access(withSlash, 0) == 0;
    }

    static int BadArguments(string what, byte[] arg)
    {
        Out = StandardError;
        Write("nistdump: " + what);
        if (arg != null)
        {
            Write(": ");
            Write(arg);
        }
        Write("\n" + Usage);
        Out.Flush();
        return 2;
    }

    static readonly string[,] Type1Fields = { { "4", "", "CRM" }, { "-1", "DAI", "DAI000000" }, { "8", "", "ORI000000" },
                                              { "-1", "TCN", "TCN-0001" }, { "6", "", "4" } };
    static readonly string[,] Type2Fields = { { "-1", "DOB", "19800101" }, { "39", "", "F" }, { "-1", "AKA", "ROE,JANE\u001EDOE,J" } };

    static byte[] Z(string ascii) => WithZero(Encoding.ASCII.GetBytes(ascii));

    // A small transaction made through the editing calls, as the C example makes it.
    static bool BuildSample()
    {
        if (Corvane.CreateNewNISTFile() != 1) return false;
        for (int i = 0; i < Type1Fields.GetLength(0); ++i)
            if (Corvane.InsertRecordTxtField(1, 0, int.Parse(Type1Fields[i, 0]), Z(Type1Fields[i, 1]), Z(Type1Fields[i, 2])) != 1)
                return false;
        // The first Type-2 record gets IDC 0: the result is the IDC, so the last error tells success.
        int idc = Corvane.InsertRecordTxtField(2, -1, 30, Z(""), Z("DOE,JANE"));
        if (!Same(Corvane.LastError(), "OK. No error")) return false;
        for (int i = 0; i < Type2Fields.GetLength(0); ++i)
        {
            Corvane.InsertRecordTxtField(2, idc, int.Parse(Type2Fields[i, 0]), Z(Type2Fields[i, 1]), Z(Type2Fields[i, 2]));
            if (!Same(Corvane.LastError(), "OK. No error")) return false;
        }
        return true;
    }

    // The system's words for errno in the C locale, as the C example prints them: Mono sets the user's locale.
    static byte[] Reason(int errno)
    {
        IntPtr c = Libc.newlocale(Libc.LC_MESSAGES_MASK, Z("C"), IntPtr.Zero);
        return Corvane.Bytes(c == IntPtr.Zero ? IntPtr.Zero : Libc.strerror_l(errno, c));
    }

    static byte[] Joined(params byte[][] parts)
    {
        int length = 0;
        foreach (byte[] part in parts) length += part.Length;
        var joined = new byte[length];
        length = 0;
        foreach (byte[] part in parts)
        {
            Array.Copy(part, 0, joined, length, part.Length);
            length += part.Length;
        }
        return joined;
    }

    // The sample's path, whose folder's name ends at FolderEnd (a zero byte there makes it the folder's).
    const string SamplePath = "/tmp/nistdump-XXXXXX/sample.an2";
    const int FolderEnd = 20;

    // A folder that cannot be made ends the program with the system's reason, in the C example's words: no call
    // into the library failed. Everything the folder's removal needs (its names in one buffer, the system calls'
    // stubs, the line that says the folder stays) is made before the folder, so that it needs no memory.
    static bool ReadBuiltSample()
    {
        if (!BuildSample()) return false;
        byte[] sample = Z(SamplePath);
        sample[FolderEnd] = 0;
        var none = new byte[1];  // the empty name, which names nothing: these calls only make their stubs
        Libc.unlink(none);
        Libc.rmdir(none);
        Marshal.GetLastWin32Error();
        if (Libc.mkdtemp(sample) == IntPtr.Zero)
        {
            int errno = Marshal.GetLastWin32Error();
            throw new Failure(Joined(Encoding.ASCII.GetBytes("nistdump: cannot make a folder in /tmp: "), Reason(errno)));
        }
        var folder = new byte[FolderEnd];
        Array.Copy(sample, folder, FolderEnd);
        byte[] said = Joined(Encoding.ASCII.GetBytes("nistdump: cannot remove the folder "), folder);
        byte[][] left = { said, Joined(said, NewLine) };
        sample[FolderEnd] = (byte)'/';
        try
        {
            return Corvane.WriteNISTToFile(sample) == 1 && Corvane.ReadNISTFromFile(sample) == 1;
        }
        finally
        {
            RemoveFolder(sample, left);
        }
    }

    static readonly byte[] NewLine = { (byte)'\n' };

    // Removes the sample's file and folder; a folder that stays ends the program with status 1 and the line that
    // says so (left: its words, and the whole line without the system's reason, for when memory is short),
    // printed before anything else.
    static void RemoveFolder(byte[] sample, byte[][] left)
    {
        Libc.unlink(sample);
        sample[FolderEnd] = 0;
        if (Libc.rmdir(sample) == 0) return;
        int errno = Marshal.GetLastWin32Error();
        if (errno == Libc.ENOENT) return;
        byte[] line = left[1];
        try
        {
            line = Joined(left[0], Encoding.ASCII.GetBytes(": "), Reason(errno), NewLine);
        }
        catch (Exception)
        {
        }
        throw new FolderLeft(line);
    }

    static void Dump(byte[] title)
    {
        byte[] last = Corvane.LastError();
        if (!Same(last, "OK. No error") && last.Length > 0)
        {
            Write("warning while reading: ");
            Write(last);
            Write("\n");
        }
        Write(title);
        Write("\n");
        foreach (int type in Types)
        {
            if (Checked(Corvane.CheckIfRecordTypeExists(type), 0) == 0) continue;
            int count = Checked(Corvane.ReadNumberOfRecords(type), 0);
            Write("Type-" + type + ": " + count + " record" + (count == 1 ? "" : "s"));
            if (type != 1)
            {
                Write(", IDC");
                for (int r = 1; r <= count; ++r) Write(" " + Checked(Corvane.ReadIDCofRecord(type, r), -1));
            }
            Write("\n");
        }
        foreach (int type in Types)
        {
            if (Checked(Corvane.CheckIfRecordTypeExists(type), 0) == 0) continue;
            int count = type == 1 ? 1 : Checked(Corvane.ReadNumberOfRecords(type), 0);
            for (int r = 1; r <= count; ++r)
            {
                int idc = type == 1 ? 0 : Checked(Corvane.ReadIDCofRecord(type, r), -1);
                Write(type == 1 ? "Type-1 record:\n" : "Type-" + type + " record, IDC " + idc + ":\n");
                PrintFields(type, idc);
                if (type <= 2) continue;
                int size = Corvane.ReadSizeOfRecordBinaryField(type, idc);
                if (size < 1)  // none, empty, or for Type 9 no image record with its IDC
                {
                    if (!NoLinkedImage(type, idc)) StopIfFailed();
                    continue;
                }
                IntPtr data = Checked(Corvane.ReadRecordBinaryField(type, idc));
                if (data == IntPtr.Zero) continue;
                var bytes = new byte[size];
                Marshal.Copy(data, bytes, 0, size);  // a copy: the block is the library's
                Write("  binary field: " + size + " bytes, " + DataKind(bytes) + "\n");
            }
        }
    }

    static int Run(string[] args)
    {
        if (StandardOutputClosed()) return OutputFailed();
        byte[][] bytes = ArgumentBytes(args);
        byte[] transaction = null;
        for (int a = 0; a < args.Length; ++a)
        {
            string arg = args[a];
            if (arg == "-h" || arg == "--help")
            {
                ToStandardOutput();
                Write(Usage);
                Out.Flush();
                return 0;
            }
            if (arg == "-i") return BadArguments("-i is taken by the C version only", null);
            if (arg.Length > 1 && arg[0] == '-') return BadArguments("unknown option", bytes[a]);
            if (transaction != null) return BadArguments("more than one transaction", bytes[a]);
            transaction = bytes[a];
        }
        ToStandardOutput();
        try
        {
            return DumpTransaction(transaction);
        }
        catch (FolderLeft left)
        {
            Out = StandardError;
            Write(left.Text);
            Out.Flush();
            StandardOutput.Flush();
            return 1;
        }
        catch (Failure failure)
        {
            return Failed(failure.Text);
        }
    }

    // What was printed, then the library's message on standard error: status 1.
    static int Failed(byte[] message)
    {
        Out.Flush();
        Out = StandardError;
        Write(message);
        Write("\n");
        Out.Flush();
        return 1;
    }

    static int DumpTransaction(byte[] transaction)
    {
        if (Corvane.SetCorvaneErrorReportMode(0) != 1) StopIfFailed();
        bool read;
        if (transaction == null)
        {
            Write(Usage + "\nNo transaction given: building a small one, writing it to a file and reading that.\n");
            read = ReadBuiltSample();
        }
        else
        {
            if (IsFolder(transaction))
            {
                Out = StandardError;
                Write("nistdump: ");
                Write(transaction);
                Write(" is a folder, not a transaction file\n");
                Out.Flush();
                return 3;
            }
            read = Corvane.ReadNISTFromFile(WithZero(transaction)) == 1;
        }
        if (!read) return Failed(Corvane.LastError());
        Dump(transaction ?? Encoding.ASCII.GetBytes("(built through the editing calls)"));
        Out.Flush();
        return 0;
    }

    // Made at the start: when memory runs short, the message needs none.
    static readonly byte[] OutOfMemory = Encoding.ASCII.GetBytes("nistdump: out of memory");

    static int Main(string[] args)
    {
        // A file size limit on standard output fails the write (status 6) rather than ending the program by its
        // signal, as in the other versions.
        Libc.signal(Libc.SIGXFSZ, Libc.SIG_IGN);
        int status;
        try
        {
            status = RunInMemory(args);
        }
        catch (OutputLost)
        {
            status = OutputFailed();
        }
        // Everything is written. With memory short, Mono's runtime can hang in its own shutdown, waiting for its
        // finalizer thread: the program ends here, through the C library's exit, which skips that shutdown.
        Libc.exit(status);
        return status;
    }

    // The host's own memory running short (a copy of a text or binary field, under an address-space limit): what
    // was printed, then its message, status 1, as for a call into the library that fails.
    static int RunInMemory(string[] args)
    {
        try
        {
            return Run(args);
        }
        catch (OutOfMemoryException)
        {
            if (Out == null) Out = StandardError;
            return Failed(OutOfMemory);
        }
    }
}
