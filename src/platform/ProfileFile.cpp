/*
 * Reads and writes INI-style files one key at a time. Reads go through lookup(), which keeps one
 * parse per absolute path, with section and key names case-folded and the first occurrence of each
 * kept; it parses again only when the file's size or modification time no longer match.
 * writeString() works on raw bytes instead: it splits the file into lines that keep their own
 * endings and finds the first matching section and key. It then replaces or inserts a single line
 * encoded like its surroundings, writes through QSaveFile and drops the cache entry. One mutex
 * guards the cache and both status texts.
 */
#include "platform/ProfileFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <climits>
#include <optional>
#include <vector>

namespace orrinel {
namespace {

// Windows-1252 differs from Latin-1 only in 0x80..0x9F.
constexpr char16_t kCp1252High[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                      0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Maps each byte to one character: 0x80..0x9F go through the table and every other byte goes to
// the code point of equal value, so the length is kept.
QString decodeCp1252(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out.append(b >= 0x80 && b < 0xA0 ? QChar(kCp1252High[b - 0x80]) : QChar(b));
    }
    return out;
}

// Characters below 0x80 or in 0xA0..0xFF become their own byte; any other is looked up in the
// table, and one that is not found makes the whole result nullopt.
std::optional<QByteArray> encodeCp1252(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out.append(static_cast<char>(u));
            continue;
        }
        int found = -1;
        // The replacement character is never matched, so text holding it cannot be encoded this
        // way.
        for (int i = 0; i < 32; ++i)
            if (kCp1252High[i] == u && u != 0xFFFD) found = i;
        if (found < 0) return std::nullopt;
        out.append(static_cast<char>(0x80 + found));
    }
    return out;
}

// This is the form every comparison uses: " Main " and "MAIN" name the same section.
QString normalName(const QString& name) {
    return name.trimmed().toCaseFolded();
}

struct Line {
    enum Kind { Other, Section, Key } kind = Other;
    QString name;  // section or key name as written, trimmed
    QString value; // key value, trimmed and unquoted
};

// A line starting with '[' is a section even without ']', and the rest of the line is its name. A
// line with no '=', or starting with one, is Other. A value in matching quotes loses them, so key
// = "a b" gives a b.
Line parseLine(const QString& raw) {
    Line line;
    const QString t = raw.trimmed();
    if (t.startsWith(u'[')) {
        const qsizetype close = t.indexOf(u']');
        line.kind = Line::Section;
        line.name = (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
        return line;
    }
    const qsizetype eq = t.indexOf(u'=');
    if (eq <= 0) return line;
    line.kind = Line::Key;
    line.name = t.left(eq).trimmed();
    QString v = t.mid(eq + 1).trimmed();
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    line.value = v;
    return line;
}

// One line of a file as it is on disk: its bytes and its own ending ("\r\n", "\n", or none for
// a last line without one).
struct RawLine {
    QByteArray text;
    QByteArray eol;
};

// Splits on LF only, and counts a CR as part of the ending only right before it: a CR LF b gives
// (a, CRLF) and (b, none), and empty input gives no lines. Joining each line's text and eol
// therefore restores the bytes exactly.
QList<RawLine> splitLines(const QByteArray& bytes) {
    QList<RawLine> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype nl = bytes.indexOf('\n', start);
        if (nl < 0) {
            lines.append({bytes.mid(start), QByteArray()});
            break;
        }
        const bool cr = nl > start && bytes[nl - 1] == '\r';
        lines.append(
            {bytes.mid(start, nl - start - (cr ? 1 : 0)), cr ? QByteArray("\r\n") : QByteArray("\n")});
        start = nl + 1;
    }
    return lines;
}

bool validUtf8(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(bytes); // decode() is lazy: converting runs it
    return !utf8.hasError();
}

bool isAscii(const QByteArray& bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

QString decodeLine(const QByteArray& bytes) {
    return validUtf8(bytes) ? QString::fromUtf8(bytes) : decodeCp1252(bytes);
}

using SectionMap = QHash<QString, QHash<QString, QString>>;

struct CacheEntry {
    // -1 matches no real size, so a new entry is always read on its first lookup.
    qint64 size = -1;
    QDateTime modified;
    SectionMap sections;
};

QMutex cacheMutex;
QHash<QString, CacheEntry>& cache() {
    static QHash<QString, CacheEntry> c;
    return c;
}
QString lastError;
QString lastNote;

// Keys above the first section header are ignored, because current starts null.
SectionMap parseFile(const QByteArray& bytes) {
    SectionMap sections;
    const QStringList lines = ProfileFile::decode(bytes).split(u'\n');
    QHash<QString, QString>* current = nullptr;
    for (const QString& raw : lines) {
        const Line line = parseLine(raw);
        if (line.kind == Line::Section) {
            const QString key = normalName(line.name);
            // The first section of a name wins; keys of a later duplicate are ignored.
            current = sections.contains(key) ? nullptr : &sections[key];
        } else if (line.kind == Line::Key && current) {
            const QString key = normalName(line.name);
            if (!current->contains(key)) current->insert(key, line.value);
        }
    }
    return sections;
}

// Looks a key up, refreshing the cached parse when the file changed on disk.
std::optional<QString> lookup(const QString& section, const QString& key, const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile()) return std::nullopt;
    QMutexLocker lock(&cacheMutex);
    CacheEntry& entry = cache()[info.absoluteFilePath()];
    // A file rewritten with the same size within one timestamp tick keeps its old parse;
    // clearCache() covers that case.
    if (entry.size != info.size() || entry.modified != info.lastModified()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        entry.sections = parseFile(file.readAll());
        entry.size = info.size();
        entry.modified = info.lastModified();
    }
    const auto s = entry.sections.constFind(normalName(section));
    if (s == entry.sections.cend()) return std::nullopt;
    const auto k = s->constFind(normalName(key));
    if (k == s->cend()) return std::nullopt;
    return *k;
}

} // namespace

// Each line picks its own encoding, so one bad byte affects only its own line; wasUtf8 is true
// only if every line was valid UTF-8. Endings are copied unchanged, and parseLine() later trims a
// remaining CR.
QString ProfileFile::decode(const QByteArray& bytes, bool* wasUtf8) {
    bool allUtf8 = true;
    QString text;
    text.reserve(bytes.size());
    for (const RawLine& line : splitLines(bytes)) {
        const bool utf8 = validUtf8(line.text);
        allUtf8 = allUtf8 && utf8;
        text += utf8 ? QString::fromUtf8(line.text) : decodeCp1252(line.text);
        text += QString::fromLatin1(line.eol);
    }
    if (wasUtf8) *wasUtf8 = allUtf8;
    // A byte-order mark is removed only at the very start of the text.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    return text;
}

QString ProfileFile::readString(const QString& section, const QString& key, const QString& defaultValue,
                                int bufferSize, const QString& path) {
    const std::optional<QString> found = lookup(section, key, path);
    const QString value = found ? *found : defaultValue;
    // Works like a C buffer: a size of 0 or less leaves no room beside the terminator, so the
    // result is empty, and size 5 turns abcdefg into abcd.
    if (bufferSize <= 0) return QString();
    return value.left(bufferSize - 1);
}

// " -42px" gives -42, while "abc", "-" and "" give 0.
int ProfileFile::leadingInt(const QString& text) {
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) {
        negative = t[i] == u'-';
        ++i;
    }
    long long value = 0;
    for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i) {
        value = value * 10 + (t[i].unicode() - u'0');
        // Capping at INT_MAX + 1 keeps long long from overflowing on long digit runs, yet keeps
        // -2147483648 exact: 99999999999 ends as INT_MAX and -99999999999 as INT_MIN.
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    if (value < INT_MIN) value = INT_MIN;
    return static_cast<int>(value);
}

int ProfileFile::readInt(const QString& section, const QString& key, int defaultValue, const QString& path) {
    const std::optional<QString> found = lookup(section, key, path);
    // A key that is present but not numeric reads as 0, not as defaultValue.
    return found ? leadingInt(*found) : defaultValue;
}

bool ProfileFile::writeString(const QString& section, const QString& key, const QString& value,
                              const QString& path) {
    QString cleanValue = value;
    // A line break here would split the one written line in two, so CR and LF become spaces.
    cleanValue.replace(u'\r', u' ').replace(u'\n', u' ');
    QString cleanSection = section;
    cleanSection.replace(u'\r', u' ').replace(u'\n', u' ');
    QString cleanKey = key;
    cleanKey.replace(u'\r', u' ').replace(u'\n', u' ');

    QByteArray bytes;
    QFile in(path);
    if (in.exists()) {
        if (!in.open(QIODevice::ReadOnly)) {
            QMutexLocker lock(&cacheMutex);
            lastError = QStringLiteral("cannot read %1: %2").arg(path, in.errorString());
            return false;
        }
        bytes = in.readAll();
        in.close();
    }
    QList<RawLine> lines = splitLines(bytes);
    const QString wantSection = normalName(cleanSection);
    const QString wantKey = normalName(cleanKey);

    qsizetype sectionStart = -1, sectionEnd = -1, keyLine = -1;
    int utf8Lines = 0, windowsLines = 0, crlfLines = 0; // non-ASCII lines of each encoding
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& raw = lines[i].text;
        // The counters cover the whole file, while the search below stops at the end of the first
        // matching section.
        if (!isAscii(raw)) ++(validUtf8(raw) ? utf8Lines : windowsLines);
        if (lines[i].eol == "\r\n") ++crlfLines;
        if (sectionEnd >= 0) continue;
        const Line line = parseLine(decodeLine(raw));
        if (line.kind == Line::Section) {
            if (sectionStart >= 0)
                sectionEnd = i; // the first section of the name is the one written to
            else if (normalName(line.name) == wantSection)
                sectionStart = i;
        } else if (sectionStart >= 0 && keyLine < 0 && line.kind == Line::Key &&
                   normalName(line.name) == wantKey) {
            keyLine = i;
        }
    }
    // Where the key goes when it is new: after the last non-blank line of its section.
    qsizetype insertAt = -1;
    // A header at index 2, keys at 3 and 4, a blank line at 5 and the next header at 6 give
    // insertAt 5; an empty section gives 3.
    if (sectionStart >= 0 && keyLine < 0) {
        const qsizetype end = sectionEnd < 0 ? lines.size() : sectionEnd;
        insertAt = sectionStart + 1;
        for (qsizetype i = sectionStart + 1; i < end; ++i)
            if (!lines[i].text.trimmed().isEmpty()) insertAt = i + 1;
    }

    // The new line in the encoding of the line it replaces, else of the file's other texts.
    const bool windows = keyLine >= 0 && !isAscii(lines[keyLine].text) ? !validUtf8(lines[keyLine].text)
                                                                       : windowsLines > 0 && utf8Lines == 0;
    // Falls back to UTF-8 when a character has no Windows-1252 byte.
    auto encode = [windows](const QString& text) {
        if (windows)
            if (auto cp = encodeCp1252(text)) return *cp;
        return text.toUtf8();
    };
    // Picks the majority ending: 2 CRLF lines out of 3 pick CRLF, while 2 out of 4 pick LF. A last
    // line without an ending still counts in the total.
    const QByteArray fileEol =
        crlfLines * 2 > static_cast<int>(lines.size()) ? QByteArray("\r\n") : QByteArray("\n");
    // A new line ends like the one before it; a last line without an ending gets one first.
    auto insertLine = [&](qsizetype at, const QByteArray& text) {
        QByteArray eol = fileEol;
        if (at > 0) {
            // Without this, the new line would be joined onto the last one.
            if (lines[at - 1].eol.isEmpty()) lines[at - 1].eol = fileEol;
            eol = lines[at - 1].eol;
        }
        lines.insert(at, RawLine{text, eol});
    };
    const QByteArray newLine = encode(cleanKey + u'=' + cleanValue);
    if (keyLine >= 0) {
        lines[keyLine].text = newLine;
        if (lines[keyLine].eol.isEmpty()) lines[keyLine].eol = fileEol;
    } else if (sectionStart >= 0) {
        insertLine(insertAt, newLine);
    } else {
        // When neither the section nor the key exists, the header and then the key are appended at
        // the end.
        insertLine(lines.size(), encode(u'[' + cleanSection + u']'));
        insertLine(lines.size(), newLine);
    }

    QByteArray out;
    for (const RawLine& l : lines) {
        out += l.text;
        out += l.eol;
    }

    const QFileInfo info(path);
    QDir().mkpath(info.absolutePath());
    // The atomic replace needs a temporary file in the folder. Where the folder is not writable
    // but the file is (a shared installation, a file the user made writable), write in place.
    const bool inPlace = info.exists() && info.isWritable() && !QFileInfo(info.absolutePath()).isWritable();
    QSaveFile save(path);
    save.setDirectWriteFallback(inPlace);
    // A short write leaves the QSaveFile uncommitted, so outside the fallback the target stays
    // unchanged.
    bool ok = save.open(QIODevice::WriteOnly) && save.write(out) == out.size() && save.commit();
    QMutexLocker lock(&cacheMutex);
    // The entry is dropped even after a failed write, so the next read parses what is on disk.
    cache().remove(info.absoluteFilePath());
    // Cleared on every write, so the note always describes the latest one.
    lastNote.clear();
    if (!ok) {
        lastError = QStringLiteral("cannot write %1: %2").arg(path, save.errorString());
    } else if (inPlace) {
        lastNote = QStringLiteral("%1 written in place: its folder is not writable, so a crash while "
                                  "writing could damage it")
                       .arg(path);
    }
    return ok;
}

QString ProfileFile::lastWriteError() {
    QMutexLocker lock(&cacheMutex);
    return lastError;
}

QString ProfileFile::lastWriteNote() {
    QMutexLocker lock(&cacheMutex);
    return lastNote;
}

void ProfileFile::clearCache() {
    QMutexLocker lock(&cacheMutex);
    cache().clear();
}

} // namespace orrinel
