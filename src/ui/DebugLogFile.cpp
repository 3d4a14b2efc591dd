/*
 * Writes debug messages to a file or to standard error, gathering formatted lines in buffer_ and
 * flushing them by size, by elapsed time, at once for error lines, and on destruction. Each
 * opening call resets the state flags and tells an attached DebugLogger the new path. write()
 * appends to the buffer, flush() hands the bytes to writeCapped(), and writeCapped() splits them
 * at line breaks so each file stays within maxFileBytes_: a default log rotates to a numbered
 * continuation, while an explicit file ends with a note. Any open or write failure goes through
 * fail(), which stops further writing and calls the failure handler once.
 */
#include "ui/DebugLogFile.h"

#include "ui/DebugLogger.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>

namespace orrinel {
namespace {
const QString kPattern = QStringLiteral("orrinel-*.log");

// The glob only narrows the listing; isProgramLogName then requires the exact stamp pattern, so a
// file such as orrinel-notes.log matches the glob but is left alone.
QFileInfoList programLogs(const QString& folder) {
    QFileInfoList logs;
    for (const QFileInfo& info : QDir(folder).entryInfoList({kPattern}, QDir::Files | QDir::CaseSensitive))
        if (DebugLogFile::isProgramLogName(info.fileName())) logs << info;
    return logs;
}
} // namespace

// The timer is single-shot and write() starts it only while it is idle, so a burst of messages
// arms it once and flush() follows at most one interval after the first buffered line.
DebugLogFile::DebugLogFile(QObject* parent) : QObject(parent) {
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(kFlushIntervalMs);
    connect(&flushTimer_, &QTimer::timeout, this, &DebugLogFile::flush);
    sinceFlush_.start();
}

// Detaching first stops the logger from calling write() on an object being destroyed; the final
// flush then writes whatever is still buffered.
DebugLogFile::~DebugLogFile() {
    detach();
    flush();
}

QString DebugLogFile::logsFolder(const QString& settingsFolder) {
    return QDir(settingsFolder).filePath(QStringLiteral("logs"));
}

QString DebugLogFile::defaultFileName(const QDateTime& startTime) {
    return QStringLiteral("orrinel-") + startTime.toString(QStringLiteral("yyyyMMdd-HHmmss")) +
           QStringLiteral(".log");
}

bool DebugLogFile::isProgramLogName(const QString& fileName) {
    static const QRegularExpression name(QStringLiteral("^orrinel-\\d{8}-\\d{6}(-\\d+)?\\.log$"));
    return name.match(fileName).hasMatch();
}

int DebugLogFile::pruneOldLogs(const QString& folder, const QDateTime& now, int days) {
    const QDateTime limit = now.addDays(-days);
    int removed = 0;
    for (const QFileInfo& info : programLogs(folder)) {
        // Age is judged by the last modification time, not by the stamp in the name, and a file
        // that cannot be removed is not counted.
        if (info.lastModified() < limit && QFile::remove(info.absoluteFilePath())) ++removed;
    }
    return removed;
}

int DebugLogFile::pruneToTotal(const QString& folder, qint64 maxTotalBytes, const QString& keep) {
    QFileInfoList logs = programLogs(folder);
    qint64 total = 0;
    for (const QFileInfo& info : logs)
        total += info.size();
    // Oldest first, by the start time in the name and then the continuation number (-2, -3, ...).
    auto order = [](const QFileInfo& info) {
        const QString name = info.fileName();
        // Names are orrinel- (8 characters), a 15-character stamp, an optional -N and .log; for
        // orrinel-YYYYMMDD-HHMMSS-3.log the rest is -3, giving 3, while an unnumbered file counts
        // as part 1 so it sorts before its -2. Fixed-width digits make plain string comparison of
        // the stamps follow time order.
        const QString stamp = name.mid(8, 15); // YYYYMMDD-HHMMSS
        const QString rest = name.mid(23).chopped(4);
        return std::pair(stamp, rest.isEmpty() ? 1 : rest.mid(1).toInt());
    };
    std::sort(logs.begin(), logs.end(),
              [&](const QFileInfo& a, const QFileInfo& b) { return order(a) < order(b); });
    // keep is compared as an absolute path, so a relative path still protects the current file.
    const QString kept = QFileInfo(keep).absoluteFilePath();
    int removed = 0;
    for (const QFileInfo& info : logs) {
        // The total is checked before each removal, so deletion stops as soon as the files fit; a
        // failed removal leaves the total unchanged and the loop moves on to the next newer file.
        if (total <= maxTotalBytes) break;
        if (info.absoluteFilePath() == kept) continue;
        if (QFile::remove(info.absoluteFilePath())) {
            total -= info.size();
            ++removed;
        }
    }
    return removed;
}

QString DebugLogFile::formatLine(const QString& message, const QDateTime& when) {
    QString text = message;
    // \r\n is replaced first, so a Windows line break becomes one marker rather than two.
    text.replace(QStringLiteral("\r\n"), kLineBreak).replace(u'\n', kLineBreak).replace(u'\r', kLineBreak);
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + u'\t' + text;
}

bool DebugLogFile::reportsError(const QString& message) {
    static const QRegularExpression problem(
        QStringLiteral(
            "error|fail|cannot|can't|couldn't|unable|not available|not existing|warning|exception"),
        QRegularExpression::CaseInsensitiveOption);
    // The match is case-insensitive and may fall anywhere in the text, so "Failed to connect" and
    // "WARNING:" both cause an immediate flush.
    return problem.match(message).hasMatch();
}

bool DebugLogFile::open(const QString& path) {
    // Pending lines belong to the previous target, so they are flushed there before the file is
    // closed and every flag is reset.
    flush();
    file_.close();
    toStderr_ = false;
    failed_ = false;
    full_ = false;
    defaultLog_ = false;
    path_ = path;
    // What the name leads to counts, not only the name: a link to settings.ini is settings.ini.
    const QFileInfo info(path);
    // An existing path is resolved through all its links; for a dangling link the next line
    // follows it one step, so a link to a settings.ini that does not exist yet is still refused.
    QString target = info.exists() ? info.canonicalFilePath() : path;
    if (!info.exists() && info.isSymLink()) target = info.symLinkTarget();
    auto isSettingsFile = [](const QString& file) {
        const QString suffix = QFileInfo(file).suffix().toLower();
        return suffix == QStringLiteral("ini") || suffix == QStringLiteral("lng");
    };
    if (isSettingsFile(path) || isSettingsFile(target)) {
        // The settings and language files are written key by key; a log must never overwrite one.
        fail(QStringLiteral("Debug log not written: ") + path + QStringLiteral(" is a settings file"));
        return false;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    file_.setFileName(path);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        fail(QStringLiteral("Cannot open the debug log ") + path + QStringLiteral(": ") +
             file_.errorString());
        return false;
    }
    // The file is opened for appending, so the size of an existing file counts toward the per-file
    // cap from the start.
    written_ = file_.size();
    if (logger_) logger_->setLogFilePath(path_);
    return true;
}

bool DebugLogFile::openStandardError() {
    // No file is opened here: flush() sees toStderr_ and writes to stderr instead, and isOpen()
    // reports true because of that flag.
    flush();
    file_.close();
    failed_ = false;
    full_ = false;
    defaultLog_ = false;
    toStderr_ = true;
    path_ = QStringLiteral("-");
    if (logger_) logger_->setLogFilePath(path_);
    return true;
}

QString DebugLogFile::freeName(const QString& folder, const QDateTime& when) {
    const QString base = defaultFileName(when);
    // The unnumbered name is tried first; while a name exists the loop moves on to -2, -3 and so
    // on.
    QString path = QDir(folder).filePath(base);
    // Two starts within one second each get a file of their own; so does a continuation.
    for (int n = 2; QFileInfo::exists(path) && n < 1000; ++n)
        path = QDir(folder).filePath(base.chopped(4) + QStringLiteral("-%1.log").arg(n));
    return path;
}

bool DebugLogFile::openDefault(const QString& settingsFolder, const QDateTime& now) {
    const QString folder = logsFolder(settingsFolder);
    QDir().mkpath(folder);
    // Pruning runs before the new file exists, so any of the program's logs may be removed to
    // bring the total under the limit.
    pruneOldLogs(folder, now);
    pruneToTotal(folder, maxTotalBytes_, QString());
    const QString path = freeName(folder, now);
    const bool ok = open(path);
    defaultLog_ = ok;
    // Continuations carry this start's time and a rising number, so their names sort in the
    // order they were written even when older ones have been removed meanwhile.
    baseName_ = defaultFileName(now).chopped(4);
    // If freeName chose orrinel-YYYYMMDD-HHMMSS-2.log, the rest is -2 and the first continuation
    // is -3; an unnumbered file leaves the rest empty and continuations start at -2.
    const QString rest = QFileInfo(path).completeBaseName().mid(baseName_.size());
    nextPart_ = (rest.isEmpty() ? 1 : rest.mid(1).toInt()) + 1;
    return ok;
}

bool DebugLogFile::rotate() {
    const QString folder = QFileInfo(path_).absolutePath();
    QString next;
    // Numbers are tried upwards until a free name turns up, so a file left from an earlier start
    // with the same stamp is skipped rather than appended to.
    do {
        next = QDir(folder).filePath(baseName_ + QStringLiteral("-%1.log").arg(nextPart_++));
    } while (QFileInfo::exists(next));
    // The pointer line goes into the old file through writeRaw, outside the cap check; if that
    // write fails, fail() has already closed the file and rotation stops.
    writeRaw(formatLine(QStringLiteral("Debug log continues in ") + QFileInfo(next).fileName(),
                        QDateTime::currentDateTime())
                 .toUtf8() +
             '\n');
    if (failed_) return false;
    file_.close();
    file_.setFileName(next);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        fail(QStringLiteral("Cannot open the debug log ") + next + QStringLiteral(": ") +
             file_.errorString());
        return false;
    }
    path_ = next;
    // The new file starts empty, so the full cap is available again; pruning then passes the new
    // path as keep, so the file just opened is never removed.
    written_ = 0;
    if (logger_) logger_->setLogFilePath(path_);
    pruneToTotal(folder, maxTotalBytes_, path_);
    return true;
}

void DebugLogFile::attach(DebugLogger& logger) {
    // Any earlier subscription is dropped first, so one DebugLogFile never receives each message
    // twice; the logger is then told the current path, or an empty one when nothing is open.
    detach();
    logger_ = &logger;
    subscription_ = logger.subscribe([this](const QString& message) { write(message); });
    logger.setLogFilePath(isOpen() ? path_ : QString());
}

void DebugLogFile::detach() {
    if (!logger_) return;
    logger_->unsubscribe(subscription_);
    logger_ = nullptr;
    subscription_ = 0;
}

void DebugLogFile::write(const QString& message, const QDateTime& when) {
    // After a failure, or before any open, messages are dropped instead of being buffered.
    if (failed_ || !isOpen()) return;
    buffer_ += formatLine(message, when).toUtf8();
    buffer_ += '\n';
    // The elapsed check flushes even when the timer has not fired yet, for example while the event
    // loop is busy; otherwise the idle timer is started once so the line is written within the
    // interval.
    if (reportsError(message) || buffer_.size() >= kFlushBytes || sinceFlush_.elapsed() >= kFlushIntervalMs)
        flush();
    else if (!flushTimer_.isActive())
        flushTimer_.start();
}

void DebugLogFile::flush() {
    // The timer and the elapsed clock are reset even when the buffer is empty, so the next
    // interval counts from this call.
    flushTimer_.stop();
    sinceFlush_.restart();
    if (buffer_.isEmpty()) return;
    // The buffer is emptied before the failed_ check, so lines gathered after a failure are
    // discarded instead of accumulating.
    const QByteArray bytes = std::exchange(buffer_, QByteArray());
    if (failed_) return;
    if (toStderr_) {
        std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
        std::fflush(stderr);
        return;
    }
    // Once an explicit file is full, buffered lines are discarded.
    if (!file_.isOpen() || full_) return;
    writeCapped(bytes);
}

bool DebugLogFile::writeRaw(const QByteArray& bytes) {
    // A short write or a failed flush counts as a failure; written_ grows only by bytes that were
    // written completely.
    if (file_.write(bytes) != bytes.size() || !file_.flush()) {
        fail(QStringLiteral("Cannot write the debug log ") + path_ + QStringLiteral(": ") +
             file_.errorString());
        return false;
    }
    written_ += bytes.size();
    return true;
}

// Writes whole lines while the file has room; at the cap a default log continues in a new file,
// an explicit one ends with a note.
void DebugLogFile::writeCapped(QByteArray bytes) {
    while (!bytes.isEmpty()) {
        const qint64 room = maxFileBytes_ - written_;
        if (bytes.size() <= room) {
            writeRaw(bytes);
            return;
        }
        // cut falls just past the last line break inside the room; with room 100 and breaks at 39
        // and 119, cut is 40, so the first line is written and the second waits for the next file.
        qsizetype cut = room > 0 ? bytes.lastIndexOf('\n', static_cast<qsizetype>(room) - 1) + 1 : 0;
        if (cut == 0 && written_ == 0) cut = bytes.indexOf('\n') + 1; // one line longer than a file
        // If the remainder holds no line break at all, indexOf gives -1 and cut 0, so an empty
        // file takes the whole remainder at once.
        if (cut <= 0 && written_ == 0) cut = bytes.size();
        if (cut > 0) {
            if (!writeRaw(bytes.left(cut))) return;
            bytes.remove(0, cut);
            if (bytes.isEmpty()) return;
        }
        // A default log rotates and the loop writes the rest into the new file; if the rotation
        // fails, the remainder is dropped.
        if (defaultLog_) {
            if (!rotate()) return;
            continue;
        }
        // An explicit file receives one note line beyond the cap, and full_ then stops all later
        // writes to it.
        writeRaw(
            formatLine(QStringLiteral("Debug log size limit of %1 bytes reached; later lines are not written")
                           .arg(maxFileBytes_),
                       QDateTime::currentDateTime())
                .toUtf8() +
            '\n');
        full_ = true;
        return;
    }
}

void DebugLogFile::fail(const QString& why) {
    // The guard lets the handler hear only about the first failure; closing the file also makes
    // isOpen() false unless output goes to stderr.
    if (failed_) return;
    failed_ = true;
    buffer_.clear();
    if (file_.isOpen()) file_.close();
    if (onFailure_) onFailure_(why);
}

} // namespace orrinel
