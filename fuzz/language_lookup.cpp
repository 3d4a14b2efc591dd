// libFuzzer target: arbitrary bytes as language.lng, looked up for message texts, captions and
// tooltips, with template mode on so the template writer sees the same keys.
#include "platform/ProfileFile.h"
#include "ui/Language.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

using namespace orrinel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir dir;
    {
        QFile f(QDir(dir.path()).filePath(QStringLiteral("language.lng")));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    ProfileFile::clearCache();
    Language language;
    language.setFolder(dir.path());
    language.setTemplateMode(size % 2 == 0);
    for (const char* key : {"hugeerror", "Status", "configselwarn"})
        (void)language.GetLanguageText(QStringLiteral("Commands"), QLatin1String(key),
                                       QStringLiteral("default"));
    for (const char* key :
         {"Form1_CAP", "CommandGUIDE_CAP", "CommandGUIDE_Tool", "SSTab1_TAB0", "mConfig-1_CAP"})
        (void)language.readTranslation(QStringLiteral("Form1"), QLatin1String(key), Language::kCaptionLimit);
    (void)language.readTranslation(QStringLiteral("Global"), QStringLiteral("Language"), 25);
    return 0;
}
