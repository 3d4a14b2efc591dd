/*
 * Keeps the DSLR exposure times in seconds_ sorted ascending, because load and add both insert
 * through insertSorted and removeAt only deletes. saveWrites turns the list back into TIME plus
 * TIME_i writes, as a batch that the caller commits.
 */
#include "settings/DslrTimeList.h"

#include "platform/ProfileFile.h"
#include "platform/RegionalNumber.h"
#include "settings/ConfigReader.h"

#include <algorithm>
#include <cmath>

namespace orrinel {
namespace {
const QString kSection = QStringLiteral("DLSR");
// More entries than any list box could usefully show; a hand-edited TIME beyond it is cut here.
constexpr int kMaxEntries = 1000;
} // namespace

int DslrTimeList::defaultTime(int index) {
    static const int defaults[] = {60, 120, 300, 600, 900, 1200, 1800, 2400, 3600};
    // A missing key past the ninth, such as TIME_9 when TIME=10, reads as 9999.
    return index >= 0 && index < 9 ? defaults[index] : 9999;
}

QString DslrTimeList::format(int seconds) {
    // Widening to long long keeps std::abs defined for INT_MIN; -5 becomes "-0005".
    const QString digits = QString::number(std::abs(static_cast<long long>(seconds))).rightJustified(4, u'0');
    return seconds < 0 ? u'-' + digits : digits;
}

void DslrTimeList::load(const QString& settingsFile) {
    seconds_.clear();
    // A negative TIME gives an empty list, and a huge one gives 1000 entries.
    const int count = std::clamp(ProfileFile::readInt(kSection, QStringLiteral("TIME"), 9, settingsFile), 0,
                                 kMaxEntries);
    for (int i = 0; i < count; ++i)
        insertSorted(ProfileFile::readInt(kSection, QStringLiteral("TIME_") + QString::number(i),
                                          defaultTime(i), settingsFile));
}

int DslrTimeList::add(const std::optional<QString>& answer) {
    if (!answer) return -1;
    const std::optional<double> value = regionalToNumber(*answer);
    // The range is checked on the rounded value, so 32767.4 is kept as 32767 and 32767.6 is
    // rejected.
    if (!value || std::nearbyint(*value) < -32768 || std::nearbyint(*value) > 32767) return -1;
    return insertSorted(roundHalfEven(*value));
}

bool DslrTimeList::removeAt(int row) {
    if (row < 0 || row >= seconds_.size()) return false;
    seconds_.removeAt(row);
    return true;
}

QStringList DslrTimeList::items() const {
    QStringList out;
    for (int s : seconds_)
        out << format(s);
    return out;
}

QList<IniWrite> DslrTimeList::saveWrites(const QString& settingsFile) const {
    QList<IniWrite> writes;
    writes.append({settingsFile, kSection, QStringLiteral("TIME"), QString::number(seconds_.size())});
    for (int i = 0; i < seconds_.size(); ++i)
        writes.append({settingsFile, kSection, QStringLiteral("TIME_") + QString::number(i),
                       QString::number(seconds_[i])});
    return writes;
}

int DslrTimeList::insertSorted(int seconds) {
    // After equal entries, as a sorted list box places a new duplicate.
    const auto at = std::upper_bound(seconds_.begin(), seconds_.end(), seconds);
    const int row = static_cast<int>(at - seconds_.begin());
    seconds_.insert(row, seconds);
    return row;
}

} // namespace orrinel
