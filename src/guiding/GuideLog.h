#pragma once
// The guide log file: one line per guide computation while the guide window's "Write to file"
// box is grey, for looking at a night's guiding afterwards.
//
//   guideLog.start(path)     replaces the file with the header line; LogStartTime = now
//   guideLog.write(figures)  one record (only while open)
//   guideLog.close()         "Write to file" cleared, the guide window closed, program end
//
// Format: a header line, then records of nine fields separated by single blanks:
//   Date-Time  Timer  RA_Error  DE_Error  Brighness  RA_Correction  Dec_Correction
//   RA_Error_average  DEC_Error_average
// Date-Time is the date and the time in the system's short formats joined by "-" (blanks inside
// them dropped, so the field stays one word); Timer the seconds since the file was opened
// ("0.00", 86400 added after midnight); the errors and their averages in arc seconds ("0.000"),
// the brightness in percent ("0.0"), the corrections in 10 ms ticks. Numbers use the regional
// decimal separator.
//
// Every record goes to the file at once (no buffering in the program), so a crash loses at most
// the line being written. A write that fails (a full disk) is said once in the debug log and the
// status line; the file is cut back to its last whole record and later records are tried again,
// so the file never holds a broken line in the middle. Guiding is not disturbed.

#include <QString>
#include <functional>
#include <memory>

class QFile;

namespace orrinel {

class AppContext;
struct GuideFigures;

class GuideLog {
public:
    explicit GuideLog(AppContext& ctx);
    ~GuideLog();

    static QString header();

    // Creates (replaces) the file and writes the header. False, with whyNot() set, when the file
    // cannot be created or written.
    bool start(const QString& path);
    void write(const GuideFigures& f);
    void close();

    bool isOpen() const { return file_ != nullptr; }
    QString path() const { return path_; }
    QString whyNot() const { return whyNot_; }
    // Seconds since midnight when the file was opened.
    double LogStartTime() const { return LogStartTime_; }
    // A write has failed and not yet succeeded again.
    bool failing() const { return failing_; }

    // The record for these figures at this moment (without the line end).
    QString record(const GuideFigures& f) const;

    // Tests: how files are opened (a file that runs out of room, for instance).
    using FileFactory = std::function<std::unique_ptr<QFile>(const QString& path)>;
    void setFileFactory(FileFactory factory) { factory_ = std::move(factory); }

private:
    bool append(const QString& line);

    AppContext& ctx_;
    FileFactory factory_;
    std::unique_ptr<QFile> file_;
    QString path_;
    QString whyNot_;
    double LogStartTime_ = 0.0;
    qint64 goodSize_ = 0;
    bool failing_ = false;
};

} // namespace orrinel
