#include "ui/Language.h"

namespace orrinel {

QString Language::GetLanguageText(const QString&, const QString&, const QString& defaultText) const {
    return defaultText;
}

} // namespace orrinel
