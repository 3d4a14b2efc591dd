#pragma once
// The debug log on disk: every message of DebugLog also goes to a file, whether or not the debug
// log window is open or paused, so the night's log is there the next morning.
//
// One line per message: a local time stamp with milliseconds, a tab, the text unchanged, except
// that line breaks inside a message are written as the visible marker kLineBreak (" ↵ "), so one
// message stays one line.
//
// Where: an explicit file (--debug-log FILE), standard error (--debug-log -), or by default a new
// file per program start, logs/orrinel-YYYYMMDD-HHMMSS.log in the settings folder (a second start
// within the same second gets ...-2.log; a file that reached its size cap continues in the next
// number).
// Files of exactly that name pattern older than 30 days are removed from the logs folder at
// start-up; nothing else there is touched, whatever its name. Settings and language files (*.ini,
// *.lng) are never used as a log file, also not through a symbolic link.
//
// Size: a file holds at most kMaxFileBytes. A default log then continues in a new file, and the
// oldest of the program's own log files are removed while all of them together hold more than
// kMaxTotalBytes (the current one always stays). An explicit file ends with a line saying that
// the limit was reached.
//
// Cost: lines are gathered in memory and written at most once a second (or when 64 KiB have
// gathered), at once for a line that reports an error, and at shutdown (flush() or the
// destructor), so a burst of log lines inside a 10 ms tick costs a string append each.
// A file that cannot be opened or written (a full disk) is reported once through the failure
// callback, and the program goes on without the file.
//
//   DebugLogFile file;
//   file.setFailureHandler([&](const QString& why) { ctx.ShowStatus(why); });
//   file.openDefault(programFolder);          // or open(path) / openStandardError()
//   file.attach(ctx.log);

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

namespace orrinel {

class DebugLogger;

class DebugLogFile : public QObject {
    Q_OBJECT
public:
    static constexpr int kKeepDays = 30;
    static constexpr int kFlushIntervalMs = 1000;
    static constexpr qsizetype kFlushBytes = 64 * 1024;
    static constexpr qint64 kMaxFileBytes = 32LL * 1024 * 1024;
    static constexpr qint64 kMaxTotalBytes = 256LL * 1024 * 1024;
    static inline const QString kLineBreak = QStringLiteral(" \u21B5 "); // "↵"

    explicit DebugLogFile(QObject* parent = nullptr);
    ~DebugLogFile() override;

    // The size caps (tests use small ones).
    void setLimits(qint64 maxFileBytes, qint64 maxTotalBytes) {
        maxFileBytes_ = maxFileBytes;
        maxTotalBytes_ = maxTotalBytes;
    }

    // Called once with a short English text when the log cannot be opened or written.
    void setFailureHandler(std::function<void(const QString&)> handler) { onFailure_ = std::move(handler); }

    bool open(const QString& path);
    bool openStandardError();
    // A new file in <settingsFolder>/logs, after removing files older than kKeepDays.
    bool openDefault(const QString& settingsFolder, const QDateTime& now = QDateTime::currentDateTime());

    // Subscribes to the logger (and tells it where the file is); detach() or the destructor undo it.
    void attach(DebugLogger& logger);
    void detach();

    void write(const QString& message, const QDateTime& when = QDateTime::currentDateTime());
    void flush();

    bool isOpen() const { return toStderr_ || file_.isOpen(); }
    bool failed() const { return failed_; }
    // The file written ("-" for standard error, "" when none).
    QString path() const { return path_; }

    static QString logsFolder(const QString& settingsFolder);
    static QString defaultFileName(const QDateTime& startTime);
    // Removes the program's own log files (defaultFileName() names, with an optional -N) last
    // modified more than `days` days before `now`; returns how many.
    static int pruneOldLogs(const QString& folder, const QDateTime& now, int days = kKeepDays);
    // Removes the oldest of the program's own log files while together they hold more than
    // maxTotalBytes; `keep` is never removed. Returns how many were removed.
    static int pruneToTotal(const QString& folder, qint64 maxTotalBytes, const QString& keep);
    // True for the names the program gives its log files.
    static bool isProgramLogName(const QString& fileName);
    // The line written for one message, without the final line break.
    static QString formatLine(const QString& message, const QDateTime& when);
    // Lines that report a problem are written at once, so a crash right after cannot lose them.
    static bool reportsError(const QString& message);

private:
    void fail(const QString& why);
    void writeCapped(QByteArray bytes);
    bool writeRaw(const QByteArray& bytes);
    bool rotate();
    static QString freeName(const QString& folder, const QDateTime& when);

    QFile file_;
    bool toStderr_ = false;
    bool failed_ = false;
    bool full_ = false;       // an explicit file reached its cap
    bool defaultLog_ = false; // in the logs folder: continues in a new file at the cap
    qint64 written_ = 0;      // bytes in the current file
    QString baseName_;        // "orrinel-YYYYMMDD-HHMMSS" of this start
    int nextPart_ = 2;        // number of the next continuation file
    qint64 maxFileBytes_ = kMaxFileBytes;
    qint64 maxTotalBytes_ = kMaxTotalBytes;
    QString path_;
    QByteArray buffer_;
    QElapsedTimer sinceFlush_;
    QTimer flushTimer_;
    DebugLogger* logger_ = nullptr;
    int subscription_ = 0;
    std::function<void(const QString&)> onFailure_;
};

} // namespace orrinel
