#pragma once
// The program's version: major.minor.revision (2.0.25), and the beta flag of this build.

#include <QString>

namespace orrinel {

inline constexpr int kVersionMajor = ORRINEL_VERSION_MAJOR;
inline constexpr int kVersionMinor = ORRINEL_VERSION_MINOR;
inline constexpr int kVersionRevision = ORRINEL_VERSION_REVISION;
inline constexpr bool kBetaRelease = true;

inline QString versionText() {
    return QStringLiteral("%1.%2.%3").arg(kVersionMajor).arg(kVersionMinor).arg(kVersionRevision);
}

} // namespace orrinel
