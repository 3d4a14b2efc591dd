#include "platform/ProfileFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSaveFile>
#include <QStringDecoder>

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

QString decodeCp1252(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out.append(b >= 0x80 && b < 0xA0 ? QChar(kCp1252High[b - 0x80]) : QChar(b));
    }
    return out;
}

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
        for (int i = 0; i < 32; ++i)
            if (kCp1252High[i] == u && u != 0xFFFD) found = i;
        if (found < 0) return std::nullopt;
        out.append(static_cast<char>(0x80 + found));
    }
    return out;
}

QString normalName(const QString& name) {
    return name.trimmed().toCaseFolded();
}

struct Line {
    enum Kind { Other, Section, Key } kind = Other;
    QString name;  // section or key name as written, trimmed
    QString value; // key value, trimmed and unquoted
};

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

QList<QByteArray> splitLines(const QByteArray& bytes) {
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast(); // final newline
    for (QByteArray& l : lines)
        if (l.endsWith('\r')) l.chop(1);
    return lines;
}

using SectionMap = QHash<QString, QHash<QString, QString>>;

struct CacheEntry {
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

QString ProfileFile::decode(const QByteArray& bytes, bool* wasUtf8) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    const bool ok = !utf8.hasError();
    if (wasUtf8) *wasUtf8 = ok;
    if (ok) {
        if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
        return text;
    }
    return decodeCp1252(bytes);
}

QString ProfileFile::readString(const QString& section, const QString& key, const QString& defaultValue,
                                int bufferSize, const QString& path) {
    const std::optional<QString> found = lookup(section, key, path);
    const QString value = found ? *found : defaultValue;
    if (bufferSize <= 0) return QString();
    return value.left(bufferSize - 1);
}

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
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    if (value < INT_MIN) value = INT_MIN;
    return static_cast<int>(value);
}

int ProfileFile::readInt(const QString& section, const QString& key, int defaultValue, const QString& path) {
    const std::optional<QString> found = lookup(section, key, path);
    return found ? leadingInt(*found) : defaultValue;
}

bool ProfileFile::writeString(const QString& section, const QString& key, const QString& value,
                              const QString& path) {
    QString cleanValue = value;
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
    bool utf8 = true;
    decode(bytes, &utf8);
    const QByteArray eol = bytes.contains("\r\n") ? QByteArray("\r\n") : QByteArray("\n");
    auto encode = [utf8](const QString& text) {
        if (!utf8)
            if (auto cp = encodeCp1252(text)) return *cp;
        return text.toUtf8();
    };

    QList<QByteArray> lines = splitLines(bytes);
    const QString wantSection = normalName(cleanSection);
    const QString wantKey = normalName(cleanKey);
    const QByteArray newLine = encode(cleanKey + u'=' + cleanValue);

    qsizetype sectionStart = -1, insertAt = -1, keyLine = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Line line = parseLine(utf8 ? QString::fromUtf8(lines[i]) : decodeCp1252(lines[i]));
        if (line.kind == Line::Section) {
            if (sectionStart >= 0) break; // end of our section
            if (normalName(line.name) == wantSection) {
                sectionStart = i;
                insertAt = i + 1;
            }
        } else if (sectionStart >= 0) {
            if (line.kind == Line::Key && normalName(line.name) == wantKey) {
                keyLine = i;
                break;
            }
            if (!lines[i].trimmed().isEmpty()) insertAt = i + 1;
        }
    }
    if (keyLine >= 0) {
        lines[keyLine] = newLine;
    } else if (sectionStart >= 0) {
        lines.insert(insertAt, newLine);
    } else {
        lines.append(encode(u'[' + cleanSection + u']'));
        lines.append(newLine);
    }

    QByteArray out;
    for (const QByteArray& l : lines) {
        out += l;
        out += eol;
    }

    const QFileInfo info(path);
    QDir().mkpath(info.absolutePath());
    QSaveFile save(path);
    bool ok = save.open(QIODevice::WriteOnly) && save.write(out) == out.size() && save.commit();
    QMutexLocker lock(&cacheMutex);
    cache().remove(info.absoluteFilePath());
    if (!ok) lastError = QStringLiteral("cannot write %1: %2").arg(path, save.errorString());
    return ok;
}

QString ProfileFile::lastWriteError() {
    QMutexLocker lock(&cacheMutex);
    return lastError;
}

void ProfileFile::clearCache() {
    QMutexLocker lock(&cacheMutex);
    cache().clear();
}

} // namespace orrinel
