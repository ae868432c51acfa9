/* Corvane: ANSI/NIST-ITL biometric transactions through a plain C interface.
 *
 * The library holds one transaction at a time in process-wide state; call it from one thread at a time. A host may
 * unload it (dlclose) between calls, which frees everything it holds, and the process may end at any moment: the
 * library frees nothing under a call still running on another thread, so the process ends with the host's own status,
 * and a call that starts after the library's end (an unload, or the process's exit) returns its failure value and
 * changes nothing. A process may fork at any moment: a child forked while another thread was inside a call answers
 * every call of that copy with its failure value and a message that names the fork, never waiting for the thread left
 * in the parent; a thread cancelled inside a call ends once the call has finished. Two copies loaded at once (from two
 * paths, or one by dlmopen in a namespace of its own) share nothing and run side by side, as far as the system's small
 * room for the thread-locals of libraries loaded later allows: a third copy, or a copy loaded again beside another, may
 * fail to load (dlopen answers NULL; docs/life.md). A thread's first call needs no memory that the system's loader
 * allocates, except where the library is loaded through dlopen and libjpeg or the C++ runtime is not among the
 * libraries loaded at the process's start (linked, or named in LD_PRELOAD; a Python or Mono host has neither): their
 * thread-local blocks are then made at load for the loading thread only (the loader ends the process, status 127,
 * inside that dlopen when it cannot make them, or its table of the C++ runtime's unique symbols), and on another thread
 * at its first use of each, where the loader ends the process when memory is short at that moment: libjpeg's at the
 * thread's first JPEG render or size probe, the C++ runtime's at its first read, new transaction, edit or deletion, or
 * call that makes an XML transaction's bytes (ReadNISTByteArray, ReadSizeOfNISTByteArray or WriteNISTToFile after its
 * read or an edit), or at the first call of any other kind that meets an exception, as any call can when memory runs
 * short (a field, a text export, a traditional transaction's write, a binary field's size, a handle, a WSQ or JPEG 2000
 * render). Call from the loading thread, or start the host with the two loaded (docs/loading-and-hosts.md says more).
 * Texts and byte blocks it returns are owned by the library: the host never frees them, and each entry
 * below says how long they stay valid. What a result means depends on the call, and each entry says it:
 * mostly 1 for success and 0 for failure; the editors return the IDC of the record written (the first
 * record of a transaction gets 0: tell it from a refusal by the last error), and some calls -1 where the
 * record addressed is not there. An error leaves its reason in ReadCorvaneLastErrorMessage, and in report
 * mode 1 also writes it to standard error. A type the transaction lacks is such an error for every call that
 * looks for a record of it (ReadNumberOfRecords, ReadIDCofRecord, the field, record, image and deletion
 * calls, and traditional edits that do not make the type's first record): "Error: Record Type-N was not
 * found in NIST file." LF "Unable to Read Record". Only CheckIfRecordTypeExists answers it quietly (0 and
 * "OK. No error"): ask it first. An index past the last record of a type that is there is a plain "no" (-1)
 * and leaves "OK. No error", as a field the record does not hold reads as "" with it. So the last error tells a
 * failed call, memory running short included, from one that found nothing: nil, 0 or -1 with "OK. No error" is "not
 * there", with a message the call's failure. No call lets an exception out, and none ends the process but through
 * the loader's allocation above: an internal failure returns the failure value with "Error: internal failure: ...".
 * Memory running short at any point, once or from then on, the XML parse included, gives "Error: internal failure:
 * std::bad_alloc", which needs no memory to be made (the setters still take their value and return 1), except where
 * the block of a transaction's bytes cannot be had: "Error: malloc for buffer failed", or "Error: malloc for
 * buffer_new failed" in a traditional edit. A call that fails, whatever the cause (memory running short included),
 * changes nothing: the held transaction, its byte block at the same address, every pointer and handle handed out
 * and the pictures drawn stay as they were, and later calls answer as if it had not come. Memory the library no
 * longer needs is handed back only at the end of a call whose change was taken: a read, a new transaction or an
 * edit that succeeded (and, in the XML encoding, the call that first makes an edited transaction's bytes).
 *
 * Records are named by type (1 to 22, 98, 99) and IDC; where a type holds several records with one IDC,
 * the first in file order answers, and a record whose IDC is empty, not a number, negative or a number past
 * 2147483647 answers IDC 1. The Type-1 record has no IDC: the IDC argument is ignored for it. */
#ifndef CORVANE_H
#define CORVANE_H

#include <stdint.h>

#if defined(CORVANE_BUILDING)
#define CORVANE_API __attribute__((visibility("default")))
#else
#define CORVANE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Reading a transaction
 *
 * A read replaces the held transaction only once it has decoded: on success every pointer returned
 * before into the old transaction becomes invalid; on failure (0) the held transaction is kept as it was, its
 * bytes where they were, so that every pointer and handle returned before stays valid.
 * Bytes that begin like a traditional transaction ("1.0", whatever follows), from memory or from a file not
 * named .xml, read (1) even when a record in them cannot be decoded: the records decoded before the fault are
 * held, and the last error names the fault. Bytes that begin otherwise are no transaction unless they are
 * XML, so that a Type-1 length field spelled "1.1:" or "01.001:" (where "1.01:" is read) makes the read fail
 * with "Error: file does not contain valid NIST data.".
 * An XML document holding more than one Type-1 record reads (1) from the first, the others kept in the document
 * unread, with the warning "Error: the XML document holds N Type-1 records (itl:PackageInformationRecord), where
 * one is allowed." LF "Only the first is read.".
 * After a read the last error is the read's own: "OK. No error" when it reported nothing. */

/* Reads the file (a nil name reads as ""). 1 on success; 0 when the file is missing, unreadable, 2 GiB
 * or larger, or holds no transaction. */
CORVANE_API int32_t ReadNISTFromFile(const char *FileName);
/* Reads Size bytes from Data, which the library copies: the host's bytes are not used after the call and
 * may be the library's own. 1 on success; 0 for nil Data, Size below 1 or bytes that are no transaction. */
CORVANE_API int32_t ReadNISTFromMemory(const uint8_t *Data, int32_t Size);
/* 1 when the held transaction has a record of this type, as ReadNumberOfRecords counts them (a record cut
 * before its data is not counted); 0 when it has none and for a number that is no record type, leaving "OK.
 * No error" (the quiet way to ask). 0 when no transaction is held in the encoding chosen, with the error
 * every call that needs one leaves: "Error: NIST file is not yet created or read." LF "Please create or read
 * NIST file at first.". */
CORVANE_API int32_t CheckIfRecordTypeExists(int32_t RecordType);
/* The number of records of this type (1 for Type 1); 0 when there is none, with the not-found error above
 * (CheckIfRecordTypeExists asks without one), and when no transaction is held. */
CORVANE_API int32_t ReadNumberOfRecords(int32_t RecordType);
/* The IDC of the RecordIndex-th record of this type (counted from 1, in file order); 1 for an IDC that is
 * empty, not a number, negative or past 2147483647, as above. -1 for Type 1 and an index out of range (these
 * leave "OK. No error"), a missing type (the not-found error) and when no transaction is held. */
CORVANE_API int32_t ReadIDCofRecord(int32_t RecordType, int32_t RecordIndex);

/* Field access
 *
 * A field is chosen by FieldNumber (1 up to the last field of its record type), or with FieldNumber -1 by
 * its mnemonic FieldName ("NAM"; a nil name reads as ""): exactly as listed in the traditional encoding, in
 * any case of ASCII letters in XML, which also takes the other names its edits take ("CGA" for "GCA"); "Code",
 * the heading of the field tables' mnemonic column, names no field and is refused as an unknown name. The
 * texts are zero-terminated, owned by the library and valid until the next call into it. Failure (nil, or 0
 * for a size) when no transaction is held, the type or the IDC is not found, the number is out of range or
 * the mnemonic unknown; a size of 0 is also the size of an empty value, so test the text or the last error
 * to tell them apart.
 * In XML an edit given a name that a reader takes goes as the edit by the number of the field the reader
 * reaches by it, taken or refused alike ("PLP" writes 15.013; "RCC" and "IDC" are refused as fields 1 and 2,
 * the message naming the name as given).
 * Type 9 alone has mnemonics that two of its fields share: MIN (9.010 and 9.331) and MRC (9.012 and 9.333) in
 * both encodings, and RCC (9.001, the record header, and 9.335) in XML. Every reader and edit that takes such
 * a name (-1) reaches the lower-numbered field, the other only by its number. */

/* The field's value; "" for a field the record does not hold, except in XML for a field the reader joins
 * from several elements, each in its place: it reads as its separators alone (", , " for three parts),
 * whatever else the record holds. Separators inside it (US 0x1F, RS 0x1E) are kept as read. On Types 3 to 6
 * it also takes the names FGP1 to FGP6 with -1 (one finger position each), which the readers below do not:
 * the size, mnemonic-size and description readers refuse them ("Error: Type-N record with name FGPk was not
 * found in NIST file.", nil or a size of 0), so a host that sizes a buffer first takes the length of this
 * text instead. */
CORVANE_API const char *ReadRecordTxtField(int32_t RecordType, int32_t IDC, int32_t FieldNumber,
                                           const char *FieldName);
/* The length in bytes of that value, without the terminating zero. */
CORVANE_API int32_t ReadSizeOfRecordTxtField(int32_t RecordType, int32_t IDC, int32_t FieldNumber,
                                             const char *FieldName);
/* The mnemonic of field FieldNumber; this reader takes no mnemonic, so -1 fails. */
CORVANE_API const char *ReadRecordTxtFieldName(int32_t RecordType, int32_t IDC, int32_t FieldNumber);
/* The length in bytes of that mnemonic; here FieldNumber -1 with FieldName is accepted as well. */
CORVANE_API int32_t ReadSizeOfRecordTxtFieldName(int32_t RecordType, int32_t IDC, int32_t FieldNumber,
                                                 const char *FieldName);
/* The field's description in words, from the record type's field dictionary. */
CORVANE_API const char *ReadRecordTxtFieldDescription(int32_t RecordType, int32_t IDC, int32_t FieldNumber,
                                                      const char *FieldName);
/* The length in bytes of that description, without the terminating zero. */
CORVANE_API int32_t ReadSizeOfRecordTxtFieldDescription(int32_t RecordType, int32_t IDC, int32_t FieldNumber,
                                                        const char *FieldName);

/* Whole records */

/* The record as text: for every field of its record type, in field order, the mnemonic, a comma, the
 * value ("" when the record lacks the field) and LF. Zero-terminated, owned by the library, valid until
 * the next call into it; nil when no transaction is held or the type or the IDC is not found. Two fields that
 * share a mnemonic (Type 9, above) have a line each under it: written back by mnemonic, the line of 9.331
 * reaches 9.010 (of 9.333, 9.012), so write those fields by number. A value is given as held, so one holding
 * LF (an address on two lines) goes on over the lines after its own, and the text has more LF than the record
 * type has fields (ReadRecordTxtFieldName fails past the last); a host that writes the text back line by line
 * tells such a record by that count and writes its fields by number with the values ReadRecordTxtField gives. */
CORVANE_API const char *ReadRecordExportedTxtFields(int32_t RecordType, int32_t IDC);
/* The length in bytes of that text, without the terminating zero; 0 on failure. */
CORVANE_API int32_t ReadSizeOfRecordExportedTxtFields(int32_t RecordType, int32_t IDC);
/* The record's binary data, not a copy: Types 3 to 8 the image after the fixed header, Types 10 to 99 the
 * value of field n.999, Type 9 the data of the first Type-4, else Type-13, else Type-14 record with its
 * IDC. Valid until the held transaction is replaced or changed; the host never frees it. Nil for Types 1
 * and 2, a record without binary data (Types 10 to 99 without field n.999, Types 3 to 8 with nothing after
 * their header), and on failure. Data that is there but empty (a field n.999 or an XML image element without
 * bytes) gives a pointer that is not nil, with size 0: test the size. Repeating the last (type, IDC) answers
 * the same. */
CORVANE_API const uint8_t *ReadRecordBinaryField(int32_t RecordType, int32_t IDC);
/* The size in bytes of that data; 0 when there is none, when it is empty and on failure. */
CORVANE_API int32_t ReadSizeOfRecordBinaryField(int32_t RecordType, int32_t IDC);

/* Creating, editing and writing (traditional encoding)
 *
 * Every edit builds the transaction's new bytes beside the held ones and takes them only when complete;
 * a refused edit leaves the bytes exactly as they were. After an edit, every pointer the library handed
 * out into the transaction (binary fields, the byte block) is invalid. A new record goes right after the
 * last record the content list names (after its length or after the FS its fields were read up to, whichever
 * is later; a record whose length falls short of that FS is written with its true length in the same edit);
 * bytes after it that no entry names stay after the new record. A transaction whose read stopped before the
 * end of its last listed record (a record cut short, missing or that does not decode, a Type-1 record broken
 * in any way) takes no new record and loses none: those calls are refused (0, bytes unchanged) with the
 * fault (the read's message; for a record cut short, its length and the bytes present) and the line
 * "Records cannot be added to or removed from a NIST file not read to its end." (or "... cut short."); the
 * fields of the records that were read can still be edited. */

/* Replaces the held transaction by a new one holding only its Type-1 record, dated today (UTC), whose fields
 * differ by encoding: traditional, version 1.002 "0300", date 1.005 "YYYYMMDD" and no 1.014; XML, version
 * "05, 00", date "YYYY-MM-DD" and 1.014 the UTC date and time ("YYYY-MM-DDThh:mm:ssZ").
 * 1 on success, leaving "OK. No error"; 0 when it cannot be made (the held transaction is kept). */
CORVANE_API int32_t CreateNewNISTFile(void);
/* Inserts or replaces field FieldNumber (or, with -1, the field named FieldName) of the record of type
 * RecordType with this IDC; Value is written byte for byte and must not hold GS (0x1D) or FS (0x1C). A nil
 * Value counts as "": it writes an empty field, and is refused where "" is (the number items of Types 3 to
 * 8). A FieldNumber other than -1 chooses the field in both encodings; FieldName then chooses only one of its
 * items (FGP1 to FGP6 of field 4; in XML NAM_NM1 of field 30 and the like), and another field's name chooses
 * nothing: InsertRecordTxtField(2, IDC, 39, "DOB", "F") writes 2.039.
 * New records, traditional encoding: Types 2, 9, 18 and 98 create one for IDC -1; Type 2 also for an IDC
 * the content list does not name (under the next free IDC), Type 9 for the IDC of a Type-4, 13, 14, 15 or
 * 19 record that has no minutiae record yet (under that IDC). Types 10 to 99 take IDC -1 (a new record)
 * only once the transaction holds a record of the type; before that the call is refused with the not-found
 * error, so a host makes the type's first record with InsertRecordBinaryFieldFromMemory(type, -1, ...) (nil
 * Data for a record without image data). Types 3 to 8 take no IDC -1 here: their records are made by
 * InsertRecordBinaryFieldFromMemory. XML encoding: IDC -1 makes a new record of any type (of Types 3 to 8
 * too, without image data). A new record gets the next free IDC, the first one 0.
 * Type 1: 1 on success. Traditional encoding: Types 3 to 8, and Types 10 to 99 for a record holding image
 * data: 1; Types 2, 9, 18 and 98, and Types 10 to 99 for a record without image data: the IDC of the
 * record written. XML encoding, other types: the IDC of the record written. Both encodings check the record
 * type first, then the record, the field and the value. A number that is no record type, and a type of which
 * the transaction holds no record (unless the call makes its first one: IDC -1 as above, Type 2 in the
 * traditional encoding, Type 9 for the IDC of an image record), are refused with "Error: Record Type-N was
 * not found in NIST file." LF "Unable to Read Record" and 0. An IDC no record of the type has (other than
 * those that make a record) is refused with "Error: Type-N record with supplied IDC ... was not found in
 * NIST file.": 0 in the traditional encoding, -1 in XML. The fields a picture is drawn from, in Types 10, 13
 * to 17, 19 and 20, take only what InsertRecordBinaryFieldFromMemory takes for them, with its message: HLL
 * and VLL (fields 6 and 7) a decimal number from 0 to 99999 of at most five digits, the compression (field
 * 11) one of its names that the type draws ("WSQ20", "JPEGB", ...; no code, and "WSQ" only in Types 15 to 17,
 * 19 and 20); BPX (field 12 of Types 13 to 17) at most three decimal digits. The compression header item of
 * Types 3 to 8 takes a code the image call stores there (0 to 6; 0 or 1 in Types 5, 6 and 8), refused with
 * its message otherwise. In XML these fields also take a number or token in the forms the schema reads as it
 * (" 40 ", "+40", "0040"; "-0" for 0; " NONE "), drawn as that value; the traditional encoding takes the plain
 * text. 0 when refused, with the reason in ReadCorvaneLastErrorMessage; a refused choice of field names what the
 * call gave, the name with -1, else the number (a number below 1 is refused in both encodings in the traditional
 * editor's words: "Error: Type-14 record with supplied record_field_number 0 number is invalid." LF "Unable to
 * Insert Type14 Record"). In the traditional encoding field 2 (the
 * IDC) takes an edit in Types 2 and 9 alone (in XML in none, below), and is refused (0) in the others as a field
 * their edits do not take. Field 2 of a Type-2 or Type-9 record changes the record's content-list entry in the
 * same edit and answers the new IDC;
 * an IDC that is no decimal number the content list holds (two digits at most in the two-digit IDC mode, where
 * "7" is written "07") or that another record of the type has is refused. The fixed-header items of Types 3 to 8 take decimal
 * numbers the item can hold, in both encodings; field 4 (FGP) of Types 3 to 6 takes one to six finger
 * positions from 0 to 255 separated by commas, blanks allowed after a comma ("2", "2,3" or "2, 3"), the
 * positions not given written 255, so that it then reads all six ("2,3,255,255,255,255"; XML: "2, 3, 255, 255,
 * 255, 255", which it takes back); any other value is refused, bytes unchanged (FGP1 to FGP6 set
 * one position each, from 0 to 255). In XML each of these numbers (IMP, ISR, each finger position) also takes
 * the schema's forms above ("+3", " 03 ", "-0"), so a value read is taken back; the item then holds the number.
 * In the XML encoding an edit that would write nothing is refused (0, document unchanged, a message naming
 * the type and field): a field the encoding has no element for, a number or mnemonic that selects none (a
 * field of several elements named without its item: NAM_NM1 to NAM_NM7, not NAM), and field 2 (the IDC) of
 * any record; 1.003 is accepted (the writers keep the content summary). An item is named by the field's
 * number and the item: InsertRecordTxtField(2, IDC, 30, "NAM_NM1", "SMITH"); with -1 it is refused, saying
 * that it needs its field number. */
CORVANE_API int32_t InsertRecordTxtField(int32_t RecordType, int32_t IDC, int32_t FieldNumber, const char *FieldName,
                                         const char *Value);
/* Writes the held transaction's bytes to the file FileName, a path with at least one '/' (a bare name is
 * refused); the folders on the path are created when missing, and a file already there is replaced only
 * once the new one is complete. 1 when the whole file was written; 0 otherwise. */
CORVANE_API int32_t WriteNISTToFile(const char *FileName);
/* The held transaction's bytes, not a copy: owned by the library, valid until the next edit or read; the
 * host neither frees nor changes them. Nil when no transaction is held. */
CORVANE_API const uint8_t *ReadNISTByteArray(void);
/* The number of those bytes; 0 when no transaction is held. */
CORVANE_API int32_t ReadSizeOfNISTByteArray(void);

/* Puts image data into the record of type RecordType with this IDC (rewritten when the content list names
 * it; otherwise a new record is made, so IDC -1 always asks for one; in XML only IDC -1 makes a new record,
 * and an IDC no record of the type has answers -1). The data is copied unchanged. A record
 * rewritten keeps every field but its data, width, height and compression (fields 6, 7 and 11 of Types 10,
 * 13 to 17, 19 and 20; the HLL, VLL and compression header items in Types 3 to 8), its IDC as written and
 * its place; nil or empty Data for it is refused, nothing changed (DeleteRecord removes a record). Records
 * of Types 11, 12, 21, 22 and 99 hold their data alone: no width, height or compression is written there
 * (their fields 6, 7 and 11 are other fields), new or rewritten. The IDC
 * of the record written; 0 when refused; -1 when the record is not there (traditional: the content list
 * names it but the transaction lacks it; XML: no record of the type has this IDC). Types 1, 2, 9, 18 and
 * 98 take no image data: refused (for Type 9, nil Data with IDC -1 makes a new empty minutiae record). A
 * negative Size with Data is refused: "Error: image data size -1 is invalid.". Both encodings check the
 * same things and give the same messages.
 *
 * The compression and the size written:
 * - What the data is read as: CompressionCode (0 none, 1 WSQ, 2 JPEG, 3 lossless JPEG, 4 JPEG 2000, 5
 *   lossless JPEG 2000, 6 PNG), or CompressionName when the code is -1 ("NONE", "WSQ20", "WSQ", "JPEGB",
 *   "JPEGL", "JP2", "JP2L", "PNG"). Anything else is refused, with probing on or off: "Error: grayscale
 *   compression algorithm is unknown".
 * - What the record stores: CompressionName in the compression field of Types 10, 13 to 17, 19 and 20
 *   (written as given, whatever the code), CompressionCode in the one-byte header item of Types 3 to 8;
 *   with -1, they store the code the name stands for ("PNG" stores 6). What is stored is what a text edit of
 *   the field takes and the type draws: in Types 10, 13 to 17, 19 and 20 a name ("NONE", "WSQ20", "JPEGB",
 *   "JPEGL", "JP2", "JP2L", "PNG", and "WSQ" in Types 15 to 17, 19 and 20 alone), so "WSQ" in Types 10, 13 and
 *   14, a name of digits ("1") and a nil name with a code are refused there with "Error: grayscale compression
 *   algorithm is unknown", nothing written. Types 5, 6 and 8 take 0 (raw) or 1
 *   (Group 4) only, with -1 only the name "NONE"; any other is refused. A width or height the record cannot
 *   store is refused, nothing written: in Types 3 to 8 below 0 or above 65535 (the header item's message),
 *   in Types 10, 13 to 17, 19 and 20 below 0 or above 99999, the five digits of their line-length fields
 *   ("Error: Type-14 record field HLL takes a decimal number from 0 to 99999." LF "Unable to Insert Type14
 *   Record"). Types 11, 12, 21, 22 and 99 store none and take any.
 * - Width and Height: while probing is on (SetCorvaneTryToDecodeBinaryField), WSQ, JPEG (lossless
 *   included), JPEG 2000 and PNG data give their own, read from their header (a WSQ or JPEG 2000 header
 *   that cannot be read, or that its decoder refuses before decoding, gives 0 and 0, a JPEG or PNG one
 *   keeps the host's; memory running short while the header is read refuses the call with "Error: internal
 *   failure: ...", nothing written); data read as none (0, "NONE")
 *   keeps the host's. With probing off, 0 and 0 are written, for data read as none too. Types 5, 6 and 8
 *   always keep the host's width and height: bi-level data has no header to read them from.
 * For example, with png holding a PNG file of n bytes whose header says 7 x 5:
 *   InsertRecordBinaryFieldFromMemory(14, -1, png, n, "PNG", 0, 0, 0);     HLL 0, VLL 0, compression "PNG":
 *                                                                           code 0 reads the data as none
 *   InsertRecordBinaryFieldFromMemory(14, -1, png, n, "PNG", -1, 0, 0);    HLL 7, VLL 5: the name is probed
 *   InsertRecordBinaryFieldFromMemory(14, -1, grey, 32 * 24, "NONE", -1, 32, 24);   HLL 32, VLL 24
 *   SetCorvaneTryToDecodeBinaryField(0);
 *   InsertRecordBinaryFieldFromMemory(14, -1, png, n, "PNG", -1, 7, 5);    HLL 0, VLL 0: probing off
 * Each of these answers the new record's IDC and leaves "OK. No error". */
CORVANE_API int32_t InsertRecordBinaryFieldFromMemory(int32_t RecordType, int32_t IDC, const uint8_t *Data,
                                                      int32_t Size, const char *CompressionName,
                                                      int32_t CompressionCode, int32_t Width, int32_t Height);
/* The same for a whole file, its compression named by its extension (.wsq, .jpg, .jpeg, .jp2, .png). A nil
 * or empty FileName, a missing or empty file and a folder are refused, each with its own message. */
CORVANE_API int32_t InsertRecordBinaryFieldFromFile(int32_t RecordType, int32_t IDC, const char *FileName);
/* Removes the record of type RecordType with this IDC and its content-list entry. 1 when a record was
 * removed (in the XML encoding also when the Type-1 summary held no entry for it); 0 when refused, nothing
 * changed and the reason in the last error: the Type-1 record, a number that is no record type or a type the
 * transaction lacks, and in the traditional encoding a (type, IDC) the content list does not list or a
 * transaction whose read stopped early (above), or a record whose length may take in the records after it: one
 * of Types 3 to 8 or holding image data read just before any place where the bytes disagree with the content
 * list (the first or a later one), and those of Types 3 to 8 placed by their lengths alone before it (the
 * docs/traditional.md says which); -1 when the record is not there
 * (traditional: the content list names it but the transaction lacks it; XML: no record of the type has this
 * IDC). */
CORVANE_API int32_t DeleteRecord(int32_t RecordType, int32_t IDC);

/* Rendering record images
 *
 * The images of Types 3 to 8, 10 and 13 to 17 are rendered. A Type-99 record is found but not drawn: its
 * picture is always empty (CreateImageFromRecordBinaryField answers 1 with width and height 0). A Type-9
 * record renders as the Type-19, else 15, 14, 13 or 4 image with its IDC (its binary field is the first of
 * Types 4, 13 and 14: with several of these types under one IDC the two come from different records), its
 * minutiae (9.012), cores and deltas drawn over it for the standard format only (9.004 "S" as stored): other
 * formats, extended-feature-set minutiae (9.331) and Type-9 records read from XML give the plain picture. A
 * request renders only its record (WSQ, JPEG baseline and lossless, JPEG 2000 with samples of 1 to 7 bits drawn
 * as they are, not stretched to 8, so that a 1-bit image renders black, PNG; raw data by the depth its record
 * states: 8-bit grey, 16-bit
 * grey by its most significant byte, 24-bit RGB; bi-level uncompressed, set bits black, Type-8 signatures
 * included, or Group 4), the first time and again after a read or an edit that changes what the record shows. A
 * record whose image cannot be made (no data, an unknown code, data that does not decode, raw data of another
 * depth or too short for its depth and picture, Group 4 data too short for its picture, a stream that ends before
 * its image data) has an empty picture, which is no failure here and leaves no message, except the checks of
 * Types 3 to 8 (an unknown compression code, bi-level data larger or, for Type-8, smaller than its picture, a
 * Type-8 Group 4 failure); in report mode 1 the WSQ decoder's diagnostic line is also written to standard error.
 * A picture kept gives these messages again at each request, as its render did. Memory running short while a
 * picture is drawn, inside a decoder too, is no such empty picture but a failure: 0 (nil) with "Error: internal
 * failure: ...", no picture or size made under it kept, and the next request draws the record again.
 * Both return 0 (nil) when no transaction is held, the type is absent (the not-found error) or not rendered (no
 * message for Types 1, 2, 11, 12, 18 to 22 and 98), or no record has the IDC. */

/* An opaque handle of the record's picture (the address of the library's bitmap object, not of its pixels; read
 * pixels with CreateImageFromRecordBinaryField): the same for the record on every call, valid until its record is
 * replaced: a read, a new transaction, or any edit of its record type's data (image data written to any record of
 * the type, a record of the type added or deleted; text edits keep it); the host never frees it. */
CORVANE_API void *CreateHBITMAPfromRecordBinaryField(int32_t RecordType, int32_t IDC);
/* The record's picture as three planes: *Data receives 3 x *Width x *Height bytes and a zero byte, the red,
 * green and blue planes one after the other, each row by row from the top, one byte a pixel. The block is
 * owned by the library and valid until the next successful call of this function. 1 on success (an empty
 * picture gives width and height 0 and a block of one byte); 0 on failure, the outputs then not written. */
CORVANE_API int32_t CreateImageFromRecordBinaryField(int32_t RecordType, int32_t IDC, int32_t *Width,
                                                     int32_t *Height, uint8_t **Data);

/* Settings and errors
 *
 * The library starts on its first read, new transaction, SetCorvaneErrorReportMode or
 * SetCorvaneTryToDecodeBinaryField. The start makes the folder "Library/Application Support/Veltrane/Corvane/"
 * in the user's home folder ($HOME, else the password database's) with every missing folder above it, where
 * it can, and reads the settings file Corvane.ini in it when that is a regular file of at most 1 MiB (anything
 * else at its name, a larger file too, counts as no file, and a missing file gives the defaults). Nothing else is
 * written there. A settings line is taken whole or not at all: one longer than 199 bytes (its line end, LF, CR LF
 * or a lone CR, not counted) is ignored; ';' or '#' begins a comment (docs/settings.md says where). */

/* Mode: the encoding of the transactions made next (0 traditional, 1 XML), stored as given; every read
 * sets it from the data it reads. Each encoding holds its own transaction, and the calls answer for the one
 * of the encoding chosen: "not loaded" after a switch to an encoding that holds none, and the transaction
 * held before, unchanged and without a read, after a switch back. A transaction read or made in one encoding
 * releases the one held in the other, so an earlier subject never comes back after that.
 * Year 1986, 1993 or 1997 makes the editors write two-digit Type-1 field numbers and IDCs; any other year, three
 * digits. Returns 1. Values set before the library has started (its first read, new transaction or other setter)
 * give way at that start: the two-digit choice to the settings file's, and Mode to 0, except that a Mode of 1
 * is kept when CreateNewNISTFile is the call that starts the library (the new transaction is then XML). */
CORVANE_API int32_t SetAnsiNistItlVersion(int32_t Year, int32_t Mode);
/* Mode 1, the mode from the first read on, also writes each error message to standard error, followed by
 * LF; any other value only keeps it for ReadCorvaneLastErrorMessage. Returns 1. Like the two other setters,
 * it leaves "OK. No error" in place of an earlier call's error. */
CORVANE_API int32_t SetCorvaneErrorReportMode(int32_t Mode);
/* The last error message; "OK. No error" after the start, after a setter and once a query has passed its
 * checks, "" before any other call. Never nil; owned by the library and valid until the next call into it. */
CORVANE_API const char *ReadCorvaneLastErrorMessage(void);
/* While Value is 1, image data inserted into a record is decoded to learn its width and height; any other
 * value skips that (InsertRecordBinaryFieldFromMemory says what is then written). Every decode of a
 * transaction sets it back to 1: every successful read, every new transaction, and every edit taken, which
 * ends by decoding its result (a failed read or a refused edit leaves it). A host that wants probing off sets
 * it before each insertion. Returns 1. */
CORVANE_API int32_t SetCorvaneTryToDecodeBinaryField(int32_t Value);

#ifdef __cplusplus
}
#endif

#endif
