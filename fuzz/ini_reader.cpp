// libFuzzer target: arbitrary bytes as an INI file, read back through every kind of key the
// settings and language files use, then one key written into it.
#include "platform/ProfileFile.h"
#include "platform/RegionalNumber.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

using namespace orrinel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("fuzz.ini"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    ProfileFile::clearCache(); // same size and time stamp as the last input must not hit the cache
    for (const char* section : {"Global", "global", "Configuration", "Form1", ""}) {
        for (const char* key : {"guidescope", "ConfigNumber", "CommandGUIDE_CAP", "x", ""}) {
            ProfileFile::readInt(QLatin1String(section), QLatin1String(key), 7, path);
            const QString text = ProfileFile::readString(QLatin1String(section), QLatin1String(key),
                                                         QStringLiteral("d"), 10, path);
            (void)regionalToNumber(text);
            (void)ProfileFile::readString(QLatin1String(section), QLatin1String(key), QString(), 250, path);
        }
    }
    const QString value = ProfileFile::decode(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)).left(64));
    ProfileFile::writeString(QStringLiteral("Global"), QStringLiteral("guidescope"), value, path);
    ProfileFile::readString(QStringLiteral("Global"), QStringLiteral("guidescope"), QString(), 100, path);
    return 0;
}
