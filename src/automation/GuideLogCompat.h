#pragma once
// The second guide log: the night's calibration and guiding in the comma-separated guide-log
// format that guide-log viewers and analysis tools read (the guide window's own "Write to file"
// log stays as it is). Written from the automation events, so it records what the clients see,
// whether or not any client is connected.
//
// File: <settings folder>/logs/orrinel-guidelog-YYYY-MM-DD.txt, one per night (the night is the
// date of the evening: before noon a line still belongs to the previous date's file), appended
// to, each line flushed as it is written. Files of that name pattern older than 30 days are
// removed when a file is opened, as with the debug logs; nothing else is touched.
//
// Layout: a version line when the file is begun; per calibration "Calibration Begins at ...",
// the set-up lines, the column line "Direction,Step,dx,dy,x,y,Dist", one line per step,
// "Calibration complete, mount = Mount." (or "Calibration failed: ..."); per guiding run
// "Guiding Begins at ...", the set-up lines, the column line kGuideColumns, one line per frame
// (a frame without the star as mount "DROP" with its error code and description), "INFO:" lines
// for dithers, settling and pauses, and "Guiding Ends at ...".

#include <QDateTime>
#include <QFile>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace orrinel {

class GuideLogCompat {
public:
    static inline const QString kGuideColumns = QStringLiteral(
        "Frame,Time,mount,dx,dy,RARawDistance,DECRawDistance,RAGuideDistance,DECGuideDistance,RADuration,"
        "RADirection,DECDuration,DECDirection,XStep,YStep,StarMass,SNR,ErrorCode");
    static inline const QString kCalibrationColumns = QStringLiteral("Direction,Step,dx,dy,x,y,Dist");
    static constexpr int kKeepDays = 30;

    // folder: where the files go (the logs folder); version: the program's version text.
    GuideLogCompat(QString folder, QString version);

    // The set-up lines written after "... Begins at" (equipment, scale, exposure, calibration,
    // lock position), asked for at each section start.
    std::function<QStringList()> setupLines;
    // Told once when the file cannot be opened or written.
    std::function<void(const QString& why)> onFailure;
    // The wall-clock time of each line (tests set a simulated one).
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

    void event(const QJsonObject& e);
    void close();

    QString path() const { return file_.fileName(); }
    static QString fileNameFor(const QDateTime& when);
    static QDate nightOf(const QDateTime& when);
    static bool isGuideLogName(const QString& fileName);
    static int pruneOld(const QString& folder, const QDateTime& now, int days = kKeepDays);

private:
    bool ensureOpen();
    void line(const QString& text);
    void beginSection(const QString& title);
    void endGuiding();
    static QString stamp(const QDateTime& t);

    QString folder_;
    QString version_;
    QFile file_;
    bool failed_ = false;
    bool guiding_ = false;
    bool calibrating_ = false;
    int calibrationStep_ = 0;
    bool dithered_ = false;
    double ditherDx_ = 0.0;
    double ditherDy_ = 0.0;
};

} // namespace orrinel
