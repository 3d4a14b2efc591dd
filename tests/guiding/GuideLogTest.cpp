/*
 * Tests the guide log as driven from the guide panel. Ticking Write to file asks for a path, opens
 * the file and writes a header. Each calcguide then appends one space-separated record of nine
 * fields, readable on disk while the file stays open. The tests cover time and number formats,
 * path handling, and closing through the box, the panel or program shutdown. They also cover files
 * that cannot be created and a disk that fills during the run.
 */
#include "guiding/GuideComputation.h"
#include "guiding/GuideControls.h"
#include "guiding/GuideLog.h"
#include "guiding/GuidePanel.h"
#include "support/AppFixture.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTime>
#include <gtest/gtest.h>

using namespace orrinel;
using namespace orrinel::test;

namespace {

// A file on a disk that holds only `room` more bytes.
class FillingFile : public QFile {
public:
    // Acts as a disk with room bytes left: each write is cut to what fits, and a shortfall reports
    // the device-full error text.
    FillingFile(const QString& path, qint64 room) : QFile(path), room_(room) {}

protected:
    qint64 writeData(const char* data, qint64 len) override {
        const qint64 fits = std::min(len, room_);
        if (fits > 0) QFile::writeData(data, fits);
        room_ -= fits;
        if (fits < len) {
            setErrorString(QStringLiteral("No space left on device"));
            // A partial write returns the count that fit, and a write where nothing fits returns
            // -1, which QIODevice treats as an error.
            return fits > 0 ? fits : -1;
        }
        return len;
    }

private:
    qint64 room_;
};

// Removes plain, no-break and narrow no-break spaces, which locale time formats may contain, so
// the expected field has no blank to split on.
QString withoutBlanks(QString s) {
    s.remove(u' ');
    s.remove(QChar(0x202F));
    s.remove(QChar(0x00A0));
    return s;
}

QStringList fileLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromLocal8Bit(f.readAll()).split(u'\n');
    // The empty piece after the final newline is dropped, so the count is the header plus the
    // records.
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
    return lines;
}

class GuideLogFile : public ::testing::Test {
protected:
    void SetUp() override {
        app.ctx.paths.SettingsFilePath = app.settingsFile();
        GuideSettings& s = app.ctx.settings;
        s.guidescope = 800;
        s.pixelX = s.pixelY = 5.6f;
        s.maxslewtime = 1000;
        s.EnableRAP = s.EnableRAM = s.EnableDEP = s.EnableDEM = true;
        // The panel is loaded and guiding activated so that calcguide writes records.
        app.ctx.guidePanel->load();
        app.ctx.form6.setVisible(form6::kFrameAggressivness, true);
    }
    // Ticks "Write to file" and answers the save dialog with path ("" = cancel).
    void tickWriteToFile(const QString& path) {
        // The scripted prompt answers the save dialog that the click opens.
        app.prompts.script.answer(path);
        app.ctx.guidePanel->CheckWriteFile_Click();
    }
    int box() const { return app.ctx.form6.value(form6::kCheckWriteFile); }

    AppFixture app;
};

TEST_F(GuideLogFile, HeaderAndOneRecordPerComputationFieldByField) {
    app.clock.setTime(3600.25);
    const QString path = app.home.file("night.dat");
    tickWriteToFile(path);
    ASSERT_EQ(box(), 2);
    EXPECT_EQ(app.eventsWith("log:Filename for write: "), QStringList{"log:Filename for write: " + path});
    EXPECT_EQ(app.prompts.script.records().back().title, "Save File");

    app.clock.advanceMs(1500);
    app.ctx.g.SmoothRA = app.ctx.g.SmoothDE = 0;
    app.ctx.form6.setValue(form6::kAggressivRA, 100);
    // errRA = -1 * 1.442 and errDE = +2 * 1.442, and aggressiveness 100 makes PendingRA -144.
    app.ctx.guideComputation->calcguide(1, -2); // errRA -1.442, errDE +2.884
    const QStringList lines = fileLines(path); // on disk already, the file still open
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], GuideLog::header());
    const QStringList fields = lines[1].split(u' ');
    ASSERT_EQ(fields.size(), 9) << lines[1].toStdString();
    const QLocale locale;
    // Field 0 joins the date and time with a dash: 3600.25 s plus 1.5 s is 01:00:01.750.
    EXPECT_EQ(fields[0], withoutBlanks(locale.toString(app.clock.date(), QLocale::ShortFormat)) + "-" +
                             withoutBlanks(locale.toString(QTime(1, 0, 1, 750), QLocale::ShortFormat)));
    // Field 1 is the seconds since the file was opened, with two decimals.
    EXPECT_EQ(fields[1], "1.50");
    EXPECT_EQ(fields[2], "-1.442");
    EXPECT_EQ(fields[3], "2.884");
    EXPECT_EQ(fields[4], "0.0"); // no star in the library: brightness 0
    EXPECT_EQ(fields[5], QString::number(app.ctx.g.PendingRA));
    EXPECT_EQ(fields[5], "-144");
    EXPECT_EQ(fields[6], QString::number(app.ctx.g.PendingDE));
    // With the smoothed values zeroed and averaging 1, the last two fields equal the errors.
    EXPECT_EQ(fields[7], "-1.442");
    EXPECT_EQ(fields[8], "2.884");
}

TEST_F(GuideLogFile, TimerRunsOnAcrossMidnightAndNumbersFollowTheRegion) {
    app.clock.setTime(86390.0); // 23:59:50
    tickWriteToFile(app.home.file("midnight.dat"));
    app.clock.advanceMs(20000); // 00:00:10 of the next day
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    app.ctx.guideComputation->calcguide(1, 0);
    QLocale::setDefault(saved);
    const QStringList fields = fileLines(app.home.file("midnight.dat")).value(1).split(u' ');
    ASSERT_EQ(fields.size(), 9);
    // 23:59:50 to 00:00:10 counts as 20 s rather than a negative time, and German formatting uses
    // commas.
    EXPECT_EQ(fields[1], "20,00");
    EXPECT_EQ(fields[2], "-1,442");
}

TEST_F(GuideLogFile, TheWholeChosenPathIsUsedAndADefaultExtensionAdded) {
    // The path is over 80 characters, so any truncation would show; the name has no extension, so
    // .dat is added.
    const QString deep = app.home.file(QString(60, u'd') + "/" + QString(40, u'e'));
    ASSERT_TRUE(QDir().mkpath(deep));
    const QString path = deep + "/a night of guiding";
    ASSERT_GT(path.size(), 80);
    tickWriteToFile(path);
    ASSERT_EQ(box(), 2);
    EXPECT_EQ(app.ctx.settings.FileName, path + ".dat");
    EXPECT_TRUE(QFile::exists(path + ".dat"));
    EXPECT_EQ(app.ctx.guideLog->path(), path + ".dat");
}

TEST_F(GuideLogFile, ClearingTheBoxTheWindowOrTheProgramClosesTheFile) {
    tickWriteToFile(app.home.file("a.dat"));
    app.ctx.guideComputation->calcguide(1, 0);
    // A second click clears the box and closes the file, so the file keeps only the header and one
    // record.
    app.ctx.guidePanel->CheckWriteFile_Click(); // the user clears the box
    EXPECT_EQ(box(), 0);
    EXPECT_FALSE(app.ctx.guideLog->isOpen());
    app.ctx.guideComputation->calcguide(1, 0);
    EXPECT_EQ(fileLines(app.home.file("a.dat")).size(), 2);

    tickWriteToFile(app.home.file("b.dat"));
    app.ctx.guidePanel->close();
    EXPECT_FALSE(app.ctx.guideLog->isOpen());
    EXPECT_EQ(box(), 0);

    app.ctx.guidePanel->load();
    tickWriteToFile(app.home.file("c.dat"));
    // Program shutdown closes the file as well.
    app.program.progclose();
    EXPECT_FALSE(app.ctx.guideLog->isOpen());
}

TEST_F(GuideLogFile, AFileThatCannotBeCreatedLeavesTheBoxClearAndSaysWhy) {
    QFile plain(app.home.file("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString cases[] = {
        app.home.file("no such folder/night.dat"),
        app.home.file("plain/night.dat"), // a file where a folder should be
        QString(),                        // the dialog cancelled: no message
    };
    // The two bad paths each show one message and log once, while the cancelled dialog shows
    // nothing.
    for (const QString& path : cases) {
        SCOPED_TRACE(path.toStdString());
        app.prompts.script.clear();
        tickWriteToFile(path);
        EXPECT_EQ(box(), 0);
        EXPECT_FALSE(app.ctx.guideLog->isOpen());
        EXPECT_EQ(app.prompts.script.messages().size(), path.isEmpty() ? 0 : 1);
        app.ctx.guideComputation->calcguide(1, 0); // guiding goes on
    }
    // Opening the log does not create the missing folder.
    EXPECT_FALSE(QFile::exists(app.home.file("no such folder")));
    EXPECT_EQ(app.eventsWith("log:Cannot write the guide log").size(), 2);
}

TEST_F(GuideLogFile, ADiskThatFillsUpKeepsEveryEarlierRecordAndSaysSoOnce) {
    const QString path = app.home.file("full.dat");
    // The room fits the header, its newline and about three 60-byte records.
    const qint64 room = GuideLog::header().size() + 1 + 3 * 60; // the header and about three records
    // The factory puts FillingFile in place of the real file.
    app.ctx.guideLog->setFileFactory([room](const QString& p) { return std::make_unique<FillingFile>(p, room); });
    tickWriteToFile(path);
    ASSERT_EQ(box(), 2);
    QStringList written;
    for (int i = 0; i < 20; ++i) {
        app.clock.advanceMs(1000);
        app.ctx.guideComputation->calcguide(static_cast<float>(i) * 0.1f, 0);
        const QStringList lines = fileLines(path);
        // Each newly appeared record is remembered so that the file can be compared with what
        // showed up, in order.
        if (lines.size() > written.size() + 1) written << lines.back();
    }
    const QStringList lines = fileLines(path);
    ASSERT_GE(lines.size(), 3);
    EXPECT_LT(lines.size(), 21);
    EXPECT_EQ(lines.mid(1), written); // every record that made it is whole and in order
    for (const QString& line : lines.mid(1))
        EXPECT_EQ(line.split(u' ').size(), 9) << line.toStdString();
    // The write error is logged once and shown in the status bar with the device's text.
    EXPECT_EQ(app.eventsWith("log:Guide log write error").size(), 1);
    EXPECT_TRUE(app.ctx.form1.text("StatusBar1-4").contains("No space left on device"));
    EXPECT_EQ(box(), 2);                                 // still trying
    EXPECT_EQ(app.ctx.guideComputation->calls(), 20);    // guiding went on
}

} // namespace
