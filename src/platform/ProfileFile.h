#pragma once
// INI ("private profile") files, read and written one key at a time.
//
// The semantics are those the settings and language files rely on:
//  - section and key names compare without regard to case; the first matching section and the
//    first matching key in it win;
//  - a missing file, section or key reads as the caller's default;
//  - readString() returns at most bufferSize - 1 characters, like a C buffer of that size;
//  - readInt() takes the leading decimal integer of the value (optional sign, then digits;
//    anything else reads as 0) and saturates at the 32-bit range;
//  - writeString() changes or adds exactly one line: it creates the file and the section when
//    they are missing and leaves every other line byte for byte as it was, line ending included
//    (a new line takes the ending of the line before it). The file is replaced atomically
//    (temporary file + rename), so a crash never leaves a half-written file. Where the folder is
//    not writable but the file is, the file is written in place instead (not crash-safe) and
//    lastWriteNote() says so;
//  - each line is read as UTF-8 when it is valid UTF-8 and as Windows-1252 otherwise, so one
//    stray byte in a language file garbles no other line; a line written into a file whose
//    non-ASCII lines are all Windows-1252 (or in place of such a line) keeps that encoding.
//
// Parsed files are cached and re-read when their size or modification time changes, so reading
// many keys of a large language file stays cheap.

#include <QByteArray>
#include <QString>

namespace orrinel {

class ProfileFile {
public:
    static QString readString(const QString& section, const QString& key, const QString& defaultValue,
                              int bufferSize, const QString& path);
    static int readInt(const QString& section, const QString& key, int defaultValue, const QString& path);
    // Returns false when the file could not be written; lastWriteError() then says why.
    static bool writeString(const QString& section, const QString& key, const QString& value,
                            const QString& path);
    static QString lastWriteError();
    // After a successful write: how it deviated from the normal one ("" when it did not).
    static QString lastWriteNote();

    // Leading-integer rule of readInt, exposed for values read as text first.
    static int leadingInt(const QString& text);
    // Decodes file bytes line by line: UTF-8 where valid, otherwise Windows-1252.
    static QString decode(const QByteArray& bytes, bool* wasUtf8 = nullptr);
    // Drops every cached parse (tests that rewrite files within one timestamp tick).
    static void clearCache();
};

} // namespace orrinel
