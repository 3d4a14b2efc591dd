/*
 * Converts a dotted IPv4 text to the signed packed integer and back.
 */
#include "settings/EthernetAddress.h"

#include <QStringList>

namespace orrinel {

std::optional<std::int32_t> packEthernetAddress(const QString& dotted) {
    const QStringList parts = dotted.trimmed().split(u'.');
    if (parts.size() != 4) return std::nullopt;
    std::int64_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const QString part = parts[i].trimmed();
        // At most three digits keeps toInt small enough for the 255 check.
        if (part.isEmpty() || part.size() > 3) return std::nullopt;
        for (QChar c : part)
            if (c < u'0' || c > u'9') return std::nullopt;
        int byte = part.toInt();
        if (byte > 255) return std::nullopt;
        if (i == 0 && byte >= 128) byte -= 256;
        value = value * 256 + byte;
    }
    return static_cast<std::int32_t>(value);
}

QString unpackEthernetAddress(std::int32_t packed) {
    // Read as unsigned, the top byte of -939524095 is 200 again.
    const auto bits = static_cast<std::uint32_t>(packed);
    return QStringLiteral("%1.%2.%3.%4")
        .arg((bits >> 24) & 0xFF)
        .arg((bits >> 16) & 0xFF)
        .arg((bits >> 8) & 0xFF)
        .arg(bits & 0xFF);
}

} // namespace orrinel
