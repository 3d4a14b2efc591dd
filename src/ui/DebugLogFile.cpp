#include "ui/DebugLogFile.h"

#include "ui/DebugLogger.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstdio>

namespace orrinel {
namespace {
const QString kPattern = QStringLiteral("orrinel-*.log");
}

DebugLogFile::DebugLogFile(QObject* parent) : QObject(parent) {
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(kFlushIntervalMs);
    connect(&flushTimer_, &QTimer::timeout, this, &DebugLogFile::flush);
    sinceFlush_.start();
}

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

int DebugLogFile::pruneOldLogs(const QString& folder, const QDateTime& now, int days) {
    const QDateTime limit = now.addDays(-days);
    int removed = 0;
    for (const QFileInfo& info : QDir(folder).entryInfoList({kPattern}, QDir::Files)) {
        if (info.lastModified() < limit && QFile::remove(info.absoluteFilePath())) ++removed;
    }
    return removed;
}

QString DebugLogFile::formatLine(const QString& message, const QDateTime& when) {
    QString text = message;
    text.replace(QStringLiteral("\r\n"), kLineBreak).replace(u'\n', kLineBreak).replace(u'\r', kLineBreak);
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + u'\t' + text;
}

bool DebugLogFile::reportsError(const QString& message) {
    static const QRegularExpression problem(
        QStringLiteral(
            "error|fail|cannot|can't|couldn't|unable|not available|not existing|warning|exception"),
        QRegularExpression::CaseInsensitiveOption);
    return problem.match(message).hasMatch();
}

bool DebugLogFile::open(const QString& path) {
    flush();
    file_.close();
    toStderr_ = false;
    failed_ = false;
    path_ = path;
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QStringLiteral("ini") || suffix == QStringLiteral("lng")) {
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
    if (logger_) logger_->setLogFilePath(path_);
    return true;
}

bool DebugLogFile::openStandardError() {
    flush();
    file_.close();
    failed_ = false;
    toStderr_ = true;
    path_ = QStringLiteral("-");
    if (logger_) logger_->setLogFilePath(path_);
    return true;
}

bool DebugLogFile::openDefault(const QString& settingsFolder, const QDateTime& now) {
    const QString folder = logsFolder(settingsFolder);
    QDir().mkpath(folder);
    pruneOldLogs(folder, now);
    const QString base = defaultFileName(now);
    QString path = QDir(folder).filePath(base);
    // Two starts within one second each get a file of their own.
    for (int n = 2; QFileInfo::exists(path) && n < 100; ++n)
        path = QDir(folder).filePath(base.chopped(4) + QStringLiteral("-%1.log").arg(n));
    return open(path);
}

void DebugLogFile::attach(DebugLogger& logger) {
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
    if (failed_ || !isOpen()) return;
    buffer_ += formatLine(message, when).toUtf8();
    buffer_ += '\n';
    if (reportsError(message) || buffer_.size() >= kFlushBytes || sinceFlush_.elapsed() >= kFlushIntervalMs)
        flush();
    else if (!flushTimer_.isActive())
        flushTimer_.start();
}

void DebugLogFile::flush() {
    flushTimer_.stop();
    sinceFlush_.restart();
    if (buffer_.isEmpty()) return;
    const QByteArray bytes = std::exchange(buffer_, QByteArray());
    if (failed_) return;
    if (toStderr_) {
        std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
        std::fflush(stderr);
        return;
    }
    if (!file_.isOpen()) return;
    if (file_.write(bytes) != bytes.size() || !file_.flush())
        fail(QStringLiteral("Cannot write the debug log ") + path_ + QStringLiteral(": ") +
             file_.errorString());
}

void DebugLogFile::fail(const QString& why) {
    if (failed_) return;
    failed_ = true;
    buffer_.clear();
    if (file_.isOpen()) file_.close();
    if (onFailure_) onFailure_(why);
}

} // namespace orrinel
