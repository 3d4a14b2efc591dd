/*
 * Tests the debug log file: each message becomes one time-stamped, tab-separated line with its
 * line breaks replaced, and lines are held back until a flush or until an error message arrives.
 * Default files get a dated name in a logs folder, where old program logs are pruned and size caps
 * split the log into continuation files. Opening is refused for a settings file or a link to one,
 * and each failure reaches the failure handler once. The last two tests start the built program
 * headless as a child process and read the log it writes.
 */
#include "ui/DebugLogFile.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"
#include "ui/DebugLogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace orrinel;

namespace {

// Returns the message part of each non-empty line, everything after its first tab, so tabs inside
// a message are kept; a file that cannot be opened gives an empty list.
QStringList messagesIn(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList messages;
    for (const QString& line : QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts))
        messages << line.section('\t', 1);
    return messages;
}

TEST(DebugLogFile, LinesCarryATimeStampAndStayOneLinePerMessage) {
    const QDateTime when(QDate(2024, 3, 9), QTime(23, 59, 58, 7));
    // The stamp is date, time and milliseconds padded to three digits (7 becomes 007), then a tab
    // and the message.
    EXPECT_EQ(DebugLogFile::formatLine("Loading vectors", when), "2024-03-09 23:59:58.007\tLoading vectors");
    // A CRLF pair, a lone LF and a lone CR each turn into one kLineBreak, so "a\r\nb" gets a
    // single break, not two.
    EXPECT_EQ(DebugLogFile::formatLine("a\r\nb\nc\rd", when).section('\t', 1),
              "a" + DebugLogFile::kLineBreak + "b" + DebugLogFile::kLineBreak + "c" +
                  DebugLogFile::kLineBreak + "d");
    EXPECT_TRUE(DebugLogFile::reportsError("Serial Webcam error: 3 ERRNUM:8005"));
    EXPECT_TRUE(DebugLogFile::reportsError("LXUSB cannot be opened False"));
    EXPECT_FALSE(DebugLogFile::reportsError("Loading vectors"));
}

TEST(DebugLogFile, KeepsGrowingWhateverTheWindowDoesAndFlushesErrorsAtOnce) {
    test::TempHome home;
    DebugLogger log; // no window at all: the flag is 0
    DebugLogFile file;
    ASSERT_TRUE(file.open(home.file("night.log")));
    // Once attached, the logger reports the file's path as its log file.
    file.attach(log);
    EXPECT_EQ(log.logFilePath(), home.file("night.log"));

    log.DebugLog("Guiding started");
    log.DebugLog("two\nlines");
    EXPECT_TRUE(messagesIn(home.file("night.log")).isEmpty()); // gathered, not yet written
    log.DebugLog("Cannot open the camera");                    // an error goes out at once
    // The error flushes the lines gathered before it, in the order they were logged.
    EXPECT_EQ(messagesIn(home.file("night.log")),
              QStringList(
                  {"Guiding started", "two" + DebugLogFile::kLineBreak + "lines", "Cannot open the camera"}));

    // 3000 further lines plus the three before make 3003 after the flush: nothing is lost to
    // buffering.
    for (int i = 0; i < 3000; ++i)
        log.DebugLog(QStringLiteral("frame %1").arg(i));
    file.flush();
    const QStringList all = messagesIn(home.file("night.log"));
    ASSERT_EQ(all.size(), 3003);
    EXPECT_EQ(all.back(), "frame 2999");
}

TEST(DebugLogFile, DefaultFilesGoToTheLogsFolderAndOldOnesArePruned) {
    test::TempHome home;
    const QString logs = DebugLogFile::logsFolder(home.path());
    ASSERT_TRUE(QDir().mkpath(logs));
    const QDateTime now(QDate(2024, 6, 30), QTime(21, 15, 0));
    auto makeFile = [&](const QString& name, int daysOld) {
        QFile f(QDir(logs).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x\n");
        f.flush(); // before the time stamp, or the write at close would renew it
        f.setFileTime(now.addDays(-daysOld), QFileDevice::FileModificationTime);
        f.close();
    };
    // Program logs 60, 31 and 45 days old are removed while the 28-day one stays, so the pruning
    // age lies between 28 and 31 days.
    makeFile("orrinel-20240501-220000.log", 60);
    makeFile("orrinel-20240531-220000.log", 31);
    makeFile("orrinel-20240602-220000.log", 28);
    makeFile("notes.txt", 90); // not ours: left alone
    // Names a user gave (or another letter case) are not the program's: left alone too.
    makeFile("orrinel-my-notes.log", 90);
    makeFile("Orrinel-20240501-220000.log", 90);
    makeFile("orrinel-20240501-220000.LOG", 90);
    makeFile("orrinel-20240501-220000-3.log", 45); // a continuation of ours

    DebugLogFile file;
    ASSERT_TRUE(file.openDefault(home.path(), now));
    // The new file's name is built from the given start time, down to the second.
    EXPECT_EQ(file.path(), QDir(logs).filePath("orrinel-20240630-211500.log"));
    EXPECT_EQ(
        QDir(logs).entryList(QDir::Files, QDir::Name),
        QStringList({"Orrinel-20240501-220000.log", "notes.txt", "orrinel-20240501-220000.LOG",
                     "orrinel-20240602-220000.log", "orrinel-20240630-211500.log", "orrinel-my-notes.log"}));

    // A start within the same second as an existing log gets the continuation suffix -2 instead of
    // overwriting it.
    DebugLogFile second; // a second start within the same second
    ASSERT_TRUE(second.openDefault(home.path(), now));
    EXPECT_EQ(QFileInfo(second.path()).fileName(), "orrinel-20240630-211500-2.log");
}

TEST(DebugLogFile, FilesStayWithinTheirSizeCapsOneByOneAndTogether) {
    test::TempHome home;
    const QString logs = DebugLogFile::logsFolder(home.path());
    ASSERT_TRUE(QDir().mkpath(logs));
    QFile mine(QDir(logs).filePath("my-night.txt")); // not a log of ours: never counted or removed
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write(QByteArray(5000, 'x'));
    mine.close();

    DebugLogger log;
    DebugLogFile file;
    // A cap of 2000 bytes per file and 5000 bytes in all, both far below the 20 kB written.
    file.setLimits(2000, 5000);
    ASSERT_TRUE(file.openDefault(home.path()));
    file.attach(log);
    for (int i = 0; i < 400; ++i) { // about 20 kB of lines
        log.DebugLog(QStringLiteral("frame %1 of a long night").arg(i, 4, 10, QChar('0')));
        // Flushing every 50 lines makes the caps apply between flushes and not only once at the
        // end.
        if (i % 50 == 0) file.flush();
    }
    file.flush();

    qint64 total = 0;
    QStringList all;
    QFileInfoList files = QDir(logs).entryInfoList({"orrinel-*.log"}, QDir::Files);
    // In the order written: by the start time in the name, then the continuation number.
    auto order = [](const QFileInfo& f) {
        // The sort key is the date-and-time fields of the name, then the continuation number; a
        // name without one gives toInt 0, so a run's first file sorts before its continuations.
        return std::pair(f.completeBaseName().section('-', 1, 2),
                         f.completeBaseName().section('-', 3).toInt());
    };
    std::sort(files.begin(), files.end(),
              [&](const QFileInfo& a, const QFileInfo& b) { return order(a) < order(b); });
    for (const QFileInfo& info : files) {
        EXPECT_LE(info.size(), 2000 + 100) << info.fileName().toStdString(); // the cap plus its closing line
        total += info.size();
        all += messagesIn(info.absoluteFilePath());
    }
    // The total may go past 5000 by at most one more file's worth, 2100 bytes.
    EXPECT_LE(total, 5000 + 2100);
    EXPECT_TRUE(QFile::exists(mine.fileName()));
    // The newest lines are kept, in order, and each full file says where the log goes on.
    EXPECT_EQ(all.back(), "frame 0399 of a long night");
    // The logger's path follows the newest file, which holds the last line.
    EXPECT_EQ(log.logFilePath(), file.path());
    EXPECT_TRUE(messagesIn(file.path()).contains("frame 0399 of a long night"));
    // At least two files were filled, and each full file ends with a line naming the next one.
    EXPECT_GE(all.filter("Debug log continues in orrinel-").size(), 2);

    // A file named on the command line stops at the cap and says so.
    DebugLogFile named;
    named.setLimits(2000, 5000);
    ASSERT_TRUE(named.open(home.file("named.log")));
    for (int i = 0; i < 400; ++i)
        named.write(QStringLiteral("line %1").arg(i));
    named.flush();
    // 120 bytes over the cap leave room for the closing notice, which must be the last line.
    EXPECT_LE(QFileInfo(home.file("named.log")).size(), 2000 + 120);
    EXPECT_TRUE(
        messagesIn(home.file("named.log")).back().startsWith("Debug log size limit of 2000 bytes reached"));
}

TEST(DebugLogFile, NeverWritesIntoASettingsFileEvenThroughALink) {
    test::TempHome home;
    QFile settings(home.file("settings.ini"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[Setup]\nVersion=2.0.25\n");
    settings.close();
    // debug.log is a link to an existing settings file; dangling.log links to a file that does not
    // exist yet.
    ASSERT_TRUE(QFile::link(home.file("settings.ini"), home.file("debug.log")));
    ASSERT_TRUE(QFile::link(home.file("language.lng"), home.file("dangling.log"))); // not there yet

    QStringList failures;
    DebugLogFile file;
    file.setFailureHandler([&](const QString& why) { failures << why; });
    EXPECT_FALSE(file.open(home.file("debug.log")));
    EXPECT_FALSE(file.open(home.file("dangling.log")));
    // Writing and flushing after both refused opens must reach neither the settings file nor the
    // dangling link's target.
    file.write("Guiding started");
    file.flush();
    EXPECT_EQ(failures.size(), 2); // each refusal is said
    QFile check(home.file("settings.ini"));
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), "[Setup]\nVersion=2.0.25\n");
    EXPECT_FALSE(QFile::exists(home.file("language.lng")));
}

TEST(DebugLogFile, AnUnwritableLogIsReportedOnceAndNothingElseHappens) {
    test::TempHome home;
    QStringList failures;
    DebugLogFile file;
    file.setFailureHandler([&](const QString& why) { failures << why; });
    // The bare settings file name is refused as well, even though no such file exists, and none is
    // created.
    EXPECT_FALSE(file.open(home.file("settings.ini")));
    EXPECT_FALSE(QFile::exists(home.file("settings.ini")));
    EXPECT_FALSE(file.open("/proc/no/such/folder/debug.log"));
    ASSERT_EQ(failures.size(), 2);

    // A full disk: the write fails once, is reported once, and logging goes on without the file.
    failures.clear();
    DebugLogger log;
    DebugLogFile full;
    full.setFailureHandler([&](const QString& why) { failures << why; });
    // On /dev/full the open succeeds and every write fails; where that device is missing the rest
    // is skipped.
    if (!full.open("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    full.attach(log);
    for (int i = 0; i < 5; ++i)
        log.DebugLog("error number " + QString::number(i));
    full.flush();
    // Five messages bring one failure report, and failed() stays set afterwards.
    EXPECT_EQ(failures.size(), 1);
    EXPECT_TRUE(full.failed());
}

// The whole program, headless, with an empty settings folder.
TEST(DebugLogFile, HeadlessStartWritesTheStartUpLinesInOrder) {
    const QString program = QStringLiteral(ORRINEL_BIN_DIR "/orrinel");
    // The path comes from a build-time define; the test is skipped when no executable has been
    // built there.
    if (!QFileInfo(program).isExecutable()) GTEST_SKIP() << "the program is not built";
    test::TempHome home;
    const QString logPath = home.file("run/debug.log");

    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    run.setProcessEnvironment(env);
    // The offscreen platform lets the program run without a display; the log goes to a path below
    // the temporary home, and the program quits on its own.
    run.start(program, {"--home", home.path(), "--debug-log", logPath, "--quit-after", "1"});
    ASSERT_TRUE(run.waitForFinished(60000)) << run.errorString().toStdString();
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();

    const QStringList lines = messagesIn(logPath);
    qsizetype last = -1;
    for (const char* prefix : {"Version ", "reading configuration 1 ", "Configuration: ", "Loading vectors",
                               "Form_QueryUnload..."}) {
        // Each prefix is searched only after the line where the previous one matched, so order is
        // enforced while other lines may lie between them.
        qsizetype at = -1;
        for (qsizetype i = last + 1; i < lines.size() && at < 0; ++i)
            if (lines[i].startsWith(QLatin1String(prefix))) at = i;
        ASSERT_GE(at, 0) << prefix << " missing or out of order in\n" << lines.join('\n').toStdString();
        last = at;
    }
    // Nothing but the version (written by the version notice) and the window position land in
    // the settings folder; no configuration file is created.
    EXPECT_FALSE(QFile::exists(home.file("config1.ini")));
    EXPECT_FALSE(QDir(home.file("logs")).exists()); // the log went where it was told
}

TEST(DebugLogFile, HeadlessStartWithAnUnwritableLogStillRuns) {
    const QString program = QStringLiteral(ORRINEL_BIN_DIR "/orrinel");
    if (!QFileInfo(program).isExecutable()) GTEST_SKIP() << "the program is not built";
    test::TempHome home;
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    run.setProcessEnvironment(env);
    run.start(program,
              {"--home", home.path(), "--debug-log", "/proc/no/such/folder/debug.log", "--quit-after", "1"});
    ASSERT_TRUE(run.waitForFinished(60000));
    EXPECT_EQ(run.exitCode(), 0);
    // The program exits with code 0 and reports the log that could not be opened on standard
    // error.
    EXPECT_TRUE(QString::fromLocal8Bit(run.readAllStandardError()).contains("Cannot open the debug log"));
}

} // namespace
