/*
 * Writes the guide log through a QFile made by a replaceable factory. start closes any open file,
 * notes the start time, truncates and opens the new file unbuffered, and writes the header through
 * append. write formats a record and appends it. append counts the bytes of whole lines in
 * goodSize_; after a short write it cuts the file back to that size and seeks there, and reports
 * only the first failure of a run.
 */
#include "guiding/GuideLog.h"

#include "app/AppContext.h"
#include "guiding/GuideComputation.h"
#include "platform/Clock.h"
#include "platform/RegionalNumber.h"

#include <QFile>
#include <QLocale>
#include <QTime>
#include <algorithm>
#include <cmath>

namespace orrinel {
namespace {

// Short date and time formats may hold blanks ("11:59 PM"); the field must stay one word.
QString oneWord(QString text) {
    // Removes ordinary spaces, no-break spaces (U+00A0) and narrow no-break spaces (U+202F).
    text.remove(QChar(u' '));
    text.remove(QChar(0x00A0));
    text.remove(QChar(0x202F));
    return text;
}

} // namespace

// By default each path is opened as a plain QFile.
GuideLog::GuideLog(AppContext& ctx)
    : ctx_(ctx), factory_([](const QString& path) { return std::make_unique<QFile>(path); }) {}

GuideLog::~GuideLog() = default;

QString GuideLog::header() {
    return QStringLiteral("Date-Time Timer RA_Error DE_Error Brighness RA_Correction Dec_Correction "
                          "RA_Error_average DEC_Error_average");
}

bool GuideLog::start(const QString& path) {
    // Any earlier log is closed first, and the last error is cleared.
    close();
    whyNot_.clear();
    LogStartTime_ = ctx_.clock.secondsSinceMidnight();
    std::unique_ptr<QFile> file = factory_(path);
    // When opening fails, file_ stays empty and isOpen() reports false.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        whyNot_ = file->errorString();
        return false;
    }
    file_ = std::move(file);
    path_ = path;
    goodSize_ = 0;
    failing_ = false;
    // If the header cannot be written, the file is dropped, so the log counts as not open.
    if (!append(header())) {
        whyNot_ = file_->errorString();
        file_.reset();
        return false;
    }
    return true;
}

void GuideLog::close() {
    if (!file_) return;
    file_->close();
    file_.reset();
    failing_ = false;
}

QString GuideLog::record(const GuideFigures& f) const {
    const QLocale locale;
    const double now = ctx_.clock.secondsSinceMidnight();
    // Clamped to the range QTime accepts, 0..86399999 ms.
    const int ms = std::clamp(static_cast<int>(std::floor(now * 1000.0)), 0, 86399999);
    const QString dateTime = oneWord(locale.toString(ctx_.clock.date(), QLocale::ShortFormat)) + u'-' +
                             oneWord(locale.toString(QTime::fromMSecsSinceStartOfDay(ms), QLocale::ShortFormat));
    double timer = now - LogStartTime_;
    // Example: a start at 86000 s and now at 100 s gives -85900 + 86400 = 500 s.
    if (timer < 0) timer += 86400.0;
    const QChar blank(u' ');
    // The corrections are whole numbers, written with QString::number and no regional separator.
    return dateTime + blank + fixedToRegional(timer, 2) + blank + fixedToRegional(f.errRA, 3) + blank +
           fixedToRegional(f.errDE, 3) + blank + fixedToRegional(f.brightness, 1) + blank +
           QString::number(f.PendingRA) + blank + QString::number(f.PendingDE) + blank +
           fixedToRegional(f.SmoothRA, 3) + blank + fixedToRegional(f.SmoothDE, 3);
}

void GuideLog::write(const GuideFigures& f) {
    if (!file_) return;
    append(record(f));
}

bool GuideLog::append(const QString& line) {
    // Encoded in the local 8-bit encoding, with the line end added.
    const QByteArray bytes = (line + u'\n').toLocal8Bit();
    const qint64 written = file_->write(bytes);
    // Only a complete write counts toward goodSize_. The first success after a failure logs the
    // recovery and clears failing_.
    if (written == bytes.size()) {
        goodSize_ += written;
        if (failing_) {
            failing_ = false;
            ctx_.DebugLog(QStringLiteral("Guide log written again: ") + path_);
        }
        return true;
    }
    const QString why = file_->errorString();
    // Cut a half-written line off, so the next record starts on a fresh line.
    if (file_->size() != goodSize_) file_->resize(goodSize_);
    file_->seek(goodSize_);
    // Reported to the debug log and the status line only on the first failure of a run.
    if (!failing_) {
        failing_ = true;
        ctx_.DebugLog(QStringLiteral("Guide log write error: ") + path_ + QStringLiteral(": ") + why);
        ctx_.ShowStatus(QStringLiteral("Guide log not written (") + why + QStringLiteral("), guiding goes on"));
    }
    return false;
}

} // namespace orrinel
