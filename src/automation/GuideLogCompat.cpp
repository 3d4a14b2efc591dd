/*
 * Writes the guide-log text file from automation event objects. event() is the single entry point.
 * Section-start events end any guiding run, then call beginSection(), which uses ensureOpen() to
 * open or roll over the night's file, and then write the column line. Other events become lines
 * through line(), which appends and flushes each one. guiding_ and calibrating_ decide which
 * events are written, so frame and INFO events outside a run are ignored. An open or write failure
 * sets failed_, reports once through onFailure, and nothing more is written afterwards.
 */
#include "automation/GuideLogCompat.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>

namespace orrinel {
namespace {
// Fixed notation with exactly the given decimals: num(1.23456, 3) gives "1.235" and num(2, 3)
// gives "2.000".
QString num(double v, int decimals) {
    return QString::number(v, 'f', decimals); // always a decimal point, whatever the locale
}
// A missing key or a value of another type gives an empty string here and 0.0 in dbl(), so absent
// fields are written as empty or zero.
QString str(const QJsonObject& e, const char* key) {
    return e.value(QLatin1String(key)).toString();
}
double dbl(const QJsonObject& e, const char* key) {
    return e.value(QLatin1String(key)).toDouble();
}
} // namespace

GuideLogCompat::GuideLogCompat(QString folder, QString version)
    : folder_(std::move(folder)), version_(std::move(version)) {}

// Hours 0 to 11 count as the previous date, so a line at 03:00 goes to the same file as one at
// 22:00 the evening before; from 12:00 the date itself is used.
QDate GuideLogCompat::nightOf(const QDateTime& when) {
    return when.time().hour() < 12 ? when.date().addDays(-1) : when.date();
}

QString GuideLogCompat::fileNameFor(const QDateTime& when) {
    return QStringLiteral("orrinel-guidelog-") + nightOf(when).toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral(".txt");
}

// The pattern is anchored at both ends and accepts digits only, so no other file in the folder
// matches; the digits are not checked to be a real date.
bool GuideLogCompat::isGuideLogName(const QString& fileName) {
    static const QRegularExpression re(QStringLiteral("^orrinel-guidelog-\\d{4}-\\d{2}-\\d{2}\\.txt$"));
    return re.match(fileName).hasMatch();
}

// Goes by each file's modification time, not the date in its name: with days 30, a file last
// written more than 30 days before now is removed. Symbolic links are not listed, and the count
// includes only files actually removed.
int GuideLogCompat::pruneOld(const QString& folder, const QDateTime& now, int days) {
    const QDateTime limit = now.addDays(-days);
    int removed = 0;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::NoSymLinks);
    for (const QFileInfo& f : files)
        if (isGuideLogName(f.fileName()) && f.lastModified() < limit && QFile::remove(f.absoluteFilePath()))
            ++removed;
    return removed;
}

QString GuideLogCompat::stamp(const QDateTime& t) {
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Runs at each section start. If the open file is already the one for this night it is kept;
// otherwise the old file is closed and the night's file is opened, so a session that runs past
// noon moves to the new file at its next section. Once failed_ is set, no further attempt is made.
bool GuideLogCompat::ensureOpen() {
    const QDateTime t = now();
    const QString wanted = QDir(folder_).filePath(fileNameFor(t));
    if (file_.isOpen() && file_.fileName() == wanted) return true;
    if (failed_) return false;
    file_.close();
    QDir().mkpath(folder_);
    // Pruning happens only when a file is opened, not on every line.
    pruneOld(folder_, t);
    file_.setFileName(wanted);
    // Checked before opening, because opening in append mode creates the file.
    const bool existed = file_.exists() && file_.size() > 0;
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        failed_ = true;
        if (onFailure)
            onFailure(QStringLiteral("Guide log cannot be written: ") + wanted + QStringLiteral(": ") +
                      file_.errorString());
        return false;
    }
    // A blank line separates the new version line from what an earlier run left in the same file.
    if (existed) line(QString());
    line(QStringLiteral("Orrinel version ") + version_ +
         QStringLiteral(", Log version 2.5. Log enabled at ") + stamp(t));
    return true;
}

// Each line is written as UTF-8 plus a newline and flushed at once. The method does nothing while
// the file is closed, which is how lines after a failed open or a failed write are dropped.
void GuideLogCompat::line(const QString& text) {
    if (!file_.isOpen()) return;
    const QByteArray bytes = text.toUtf8() + '\n';
    if (file_.write(bytes) != bytes.size() || !file_.flush()) {
        // Taken before close() so that the reported message names the write error.
        const QString why = file_.errorString();
        file_.close();
        failed_ = true;
        if (onFailure)
            onFailure(QStringLiteral("Guide log cannot be written: ") + file_.fileName() +
                      QStringLiteral(": ") + why);
    }
}

// If the file cannot be opened nothing is written, and the column line that event() writes next is
// dropped too, because the file stays closed.
void GuideLogCompat::beginSection(const QString& title) {
    if (!ensureOpen()) return;
    line(QString());
    line(title + QStringLiteral(" Begins at ") + stamp(now()));
    if (setupLines)
        for (const QString& l : setupLines())
            line(l);
}

// guiding_ makes repeated calls harmless: StartCalibration, StartGuiding, GuidingStopped and
// close() may all call this, and only the first call after a guiding start writes the end line.
void GuideLogCompat::endGuiding() {
    if (!guiding_) return;
    guiding_ = false;
    line(QStringLiteral("Guiding Ends at ") + stamp(now()));
}

void GuideLogCompat::event(const QJsonObject& e) {
    const QString name = str(e, "Event");
    // Calibration events are tested before the guiding_ check below, so they are written whether
    // or not guiding runs; step lines are written only between a start and its completion or
    // failure.
    if (name == QStringLiteral("StartCalibration")) {
        endGuiding();
        beginSection(QStringLiteral("Calibration"));
        line(kCalibrationColumns);
        calibrating_ = true;
        calibrationStep_ = 0;
    } else if (name == QStringLiteral("Calibrating")) {
        if (!calibrating_) return;
        // A missing pos array gives 0.000 for both x and y.
        const QJsonArray pos = e.value(QStringLiteral("pos")).toArray();
        line(QStringList{str(e, "dir"), QString::number(e.value(QStringLiteral("step")).toInt()),
                         num(dbl(e, "dx"), 3), num(dbl(e, "dy"), 3), num(pos.at(0).toDouble(), 3),
                         num(pos.at(1).toDouble(), 3), num(dbl(e, "dist"), 3)}
                 .join(u','));
    } else if (name == QStringLiteral("CalibrationComplete")) {
        if (!calibrating_) return;
        calibrating_ = false;
        line(QStringLiteral("Calibration complete, mount = ") + str(e, "Mount") + QStringLiteral("."));
    } else if (name == QStringLiteral("CalibrationFailed")) {
        if (!calibrating_) return;
        calibrating_ = false;
        line(QStringLiteral("Calibration failed: ") + str(e, "Reason"));
    } else if (name == QStringLiteral("StartGuiding")) {
        endGuiding();
        beginSection(QStringLiteral("Guiding"));
        line(kGuideColumns);
        guiding_ = true;
    } else if (!guiding_) {
        return;
    } else if (name == QStringLiteral("GuideStep")) {
        // Only the first letter of the direction is kept, and only when a pulse was sent:
        // RADuration 250 with RADirection "East" gives "E", while a duration of 0 gives an empty
        // field.
        const QString raDir = dbl(e, "RADuration") > 0 ? str(e, "RADirection").left(1) : QString();
        const QString decDir = dbl(e, "DECDuration") > 0 ? str(e, "DECDirection").left(1) : QString();
        // One field per column of kGuideColumns; the XStep and YStep fields stay empty.
        line(QStringList{
            QString::number(e.value(QStringLiteral("Frame")).toInteger()), num(dbl(e, "Time"), 3),
            QStringLiteral("\"") + str(e, "Mount") + QStringLiteral("\""), num(dbl(e, "dx"), 3),
            num(dbl(e, "dy"), 3), num(dbl(e, "RADistanceRaw"), 3), num(dbl(e, "DECDistanceRaw"), 3),
            num(dbl(e, "RADistanceGuide"), 3), num(dbl(e, "DECDistanceGuide"), 3),
            QString::number(e.value(QStringLiteral("RADuration")).toInt()), raDir,
            QString::number(e.value(QStringLiteral("DECDuration")).toInt()), decDir, QString(), QString(),
            QString::number(std::llround(dbl(e, "StarMass"))), num(dbl(e, "SNR"), 2),
            QString::number(e.value(QStringLiteral("ErrorCode")).toInt())}
                 .join(u','));
    } else if (name == QStringLiteral("StarLost")) {
        // A lost star keeps the frame, time, star mass, SNR and error code. It puts "DROP" in the
        // mount column, leaves the measurement fields empty and adds the quoted status text after
        // the error code.
        line(QStringList{QString::number(e.value(QStringLiteral("Frame")).toInteger()),
                         num(dbl(e, "Time"), 3), QStringLiteral("\"DROP\""), QString(), QString(), QString(),
                         QString(), QString(), QString(), QString(), QString(), QString(), QString(),
                         QString(), QString(), QString::number(std::llround(dbl(e, "StarMass"))),
                         num(dbl(e, "SNR"), 2), QString::number(e.value(QStringLiteral("ErrorCode")).toInt()),
                         QStringLiteral("\"") + str(e, "Status") + QStringLiteral("\"")}
                 .join(u','));
    } else if (name == QStringLiteral("GuidingDithered")) {
        // The offsets are only stored here; the next LockPositionSet writes them together with the
        // resulting lock position.
        dithered_ = true;
        ditherDx_ = dbl(e, "dx");
        ditherDy_ = dbl(e, "dy");
    } else if (name == QStringLiteral("LockPositionSet")) {
        if (dithered_) {
            dithered_ = false;
            line(QStringLiteral("INFO: DITHER by ") + num(ditherDx_, 3) + QStringLiteral(", ") +
                 num(ditherDy_, 3) + QStringLiteral(", new lock pos = ") + num(dbl(e, "X"), 3) +
                 QStringLiteral(", ") + num(dbl(e, "Y"), 3));
        } else {
            line(QStringLiteral("INFO: SET LOCK POSITION, new lock pos = ") + num(dbl(e, "X"), 3) +
                 QStringLiteral(", ") + num(dbl(e, "Y"), 3));
        }
    } else if (name == QStringLiteral("SettleBegin")) {
        line(QStringLiteral("INFO: SETTLING STATE CHANGE, Settling started"));
    } else if (name == QStringLiteral("SettleDone")) {
        // Status 0 means success; any other value is written as a failure with the event's Error
        // text.
        const int status = e.value(QStringLiteral("Status")).toInt();
        line(status == 0
                 ? QStringLiteral("INFO: SETTLING STATE CHANGE, Settling complete")
                 : QStringLiteral("INFO: SETTLING STATE CHANGE, Settling failed: ") + str(e, "Error"));
    } else if (name == QStringLiteral("Paused")) {
        line(QStringLiteral("INFO: Guiding paused"));
    } else if (name == QStringLiteral("Resumed")) {
        line(QStringLiteral("INFO: Guiding resumed"));
    } else if (name == QStringLiteral("GuidingStopped")) {
        endGuiding();
    }
}

// Writes the end line if a guiding run is open. failed_ is left unchanged, so a later event can
// reopen the file unless a failure was recorded.
void GuideLogCompat::close() {
    endGuiding();
    file_.close();
}

} // namespace orrinel
