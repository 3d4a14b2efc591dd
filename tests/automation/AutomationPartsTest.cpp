// The small units of the automation server: settling, dither targets, the second guide log,
// prompts answered for a client.

#include "ProtocolReference.h"
#include "automation/DitherMath.h"
#include "automation/GuideLogCompat.h"
#include "automation/SettleJudge.h"
#include "platform/PromptGate.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace orrinel;

namespace {

// Each case gets a fresh judge that needs 1.5 px held for 5 s, with a 20 s timeout, and starts at
// time 0. For the out-of-range case, the 2.0 px frame at 4 s restarts the count, so the next
// in-range frame at 5 s starts it again. Then 9 s is only 4 s in and not done, while 10 s is 5 s
// in and done.
TEST(SettleJudge, SettlesAfterTheTimeInRangeAndFailsAtTheTimeout) {
    // A distance of nullopt stands for a frame without a star. The status is only compared when
    // done is expected.
    struct Frame {
        double t;
        std::optional<double> distance;
        bool done;
        int status;
    };
    struct Case {
        const char* name;
        std::vector<Frame> frames;
    };
    // 1.5 px for 5 s within 20 s.
    const std::vector<Case> cases = {
        {"in range from the start", {{1, 1.0, false, 0}, {3, 1.2, false, 0}, {6, 0.4, true, 0}}},
        {"a frame out of range starts the count again",
         {{1, 1.0, false, 0},
          {4, 2.0, false, 0},
          {5, 1.0, false, 0},
          {9, 1.0, false, 0},
          {10, 1.0, true, 0}}},
        {"a lost star starts the count again and is dropped",
         {{1, 1.0, false, 0}, {4, std::nullopt, false, 0}, {5, 1.0, false, 0}, {10, 1.4, true, 0}}},
        {"never settles: timeout", {{1, 3.0, false, 0}, {10, 3.0, false, 0}, {20, 3.0, true, 1}}},
    };
    // After its last frame, each case expects the judge to be inactive. It also expects
    // totalFrames to count every frame fed, the lost-star frame included.
    for (const Case& c : cases) {
        SettleJudge judge;
        judge.begin(SettleParams{1.5, 5, 20}, 0.0);
        SettleFrame last;
        // In the timeout case, 3.0 px never counts as in range. The frame at 20 s reaches the
        // timeout and ends with status 1, not 0.
        for (const Frame& f : c.frames) {
            last = judge.frame(f.distance, f.t);
            EXPECT_EQ(last.done, f.done) << c.name << " at " << f.t;
            if (f.done) {
                EXPECT_EQ(last.status, f.status) << c.name;
            }
        }
        EXPECT_FALSE(judge.active()) << c.name;
        EXPECT_EQ(last.totalFrames, static_cast<int>(c.frames.size())) << c.name;
    }
    // This judge starts at 100 s, so the time it reports is relative to begin: 102 minus 100 gives
    // 2.0. The nullopt frame shows up as one dropped frame, while the frame with a distance
    // reports starLocked.
    SettleJudge judge;
    judge.begin(SettleParams{1.5, 5, 20}, 100.0);
    judge.frame(std::nullopt, 101.0);
    const SettleFrame f = judge.frame(2.0, 102.0);
    EXPECT_EQ(f.droppedFrames, 1);
    EXPECT_DOUBLE_EQ(f.time, 2.0);
    EXPECT_TRUE(f.starLocked);
    // abort ends settling at once with status 1, and the given text becomes the error.
    const SettleFrame stopped = judge.abort("guiding stopped");
    EXPECT_EQ(stopped.status, 1);
    EXPECT_EQ(stopped.error, "guiding stopped");
}

// Each pair r1, r2 spans the range from 0 to just below 1, so the extremes of the two values are
// tried. Going by the checks, the list holds a lock position of 100,100, an amount of 4, a flag
// for RA-only, an angle, a 320 by 240 frame, and r1 and r2.
TEST(DitherMath, StaysWithinTheAmountAndInsideTheFrame) {
    for (double r1 : {0.0, 0.25, 0.5, 0.999})
        for (double r2 : {0.0, 0.7, 0.999}) {
            const DitherTarget t = ditherTarget({100, 100, 4.0, false, 0, 320, 240, r1, r2});
            EXPECT_LE(std::abs(t.x - 100), 4.0);
            EXPECT_LE(std::abs(t.y - 100), 4.0);
            // RA only: along the camera angle's line, at most the amount away.
            const DitherTarget ra = ditherTarget({100, 100, 4.0, true, 90, 320, 240, r1, r2});
            EXPECT_NEAR(ra.x, 100, 1e-4);
            EXPECT_LE(std::abs(ra.y - 100), 4.0);
        }
    // The point 3,238 lies near the left and bottom edges of the 320 by 240 frame. The result is
    // expected at exactly 5 from the left edge and 5 from the bottom edge (240 minus 235),
    // whatever the amount of 10 would give.
    const DitherTarget corner = ditherTarget({3, 238, 10.0, false, 0, 320, 240, 0.0, 0.999});
    EXPECT_FLOAT_EQ(corner.x, 5);
    EXPECT_FLOAT_EQ(corner.y, 235);
}

// ev adds the Event key to the given fields. read gives an empty string when the file cannot be
// opened. clock is fed to each log through its now hook, so every timestamp and file name is set
// by the test; it starts one minute before midnight.
class GuideLogCompatTest : public ::testing::Test {
protected:
    QJsonObject ev(const QString& name, QJsonObject fields = {}) {
        fields.insert("Event", name);
        return fields;
    }
    QString read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    test::TempHome home;
    QDateTime clock{QDate(2026, 3, 14), QTime(23, 59, 0)};
};

// The events go through a calibration section and then a guiding section. The setupLines hook
// supplies the text written right under the calibration header.
TEST_F(GuideLogCompatTest, WritesTheSectionsInTheGuideLogFormatFlushedPerLine) {
    GuideLogCompat log(home.file("logs"), "1.2.3");
    log.now = [this] { return clock; };
    log.setupLines = [] {
        return QStringList{"Pixel scale = 3.22 arc-sec/px, Binning = 1, Focal length = 240 mm"};
    };
    log.event(ev("StartCalibration", {{"Mount", "Mount"}}));
    log.event(ev("Calibrating", {{"dir", "North"},
                                 {"step", 1},
                                 {"dx", 0.5},
                                 {"dy", 12.25},
                                 {"dist", 12.26},
                                 {"pos", QJsonArray{160.5, 132.25}}}));
    log.event(ev("CalibrationComplete", {{"Mount", "Mount"}}));
    log.event(ev("StartGuiding"));
    const QJsonObject step{{"Frame", 1},
                           {"Time", 0.5},
                           {"Mount", "Mount"},
                           {"dx", 0.125},
                           {"dy", -0.25},
                           {"RADistanceRaw", 0.1},
                           {"DECDistanceRaw", -0.2},
                           {"RADistanceGuide", 0.05},
                           {"DECDistanceGuide", -0.1},
                           {"RADuration", 120},
                           {"RADirection", "East"},
                           {"DECDuration", 0},
                           {"DECDirection", "North"},
                           {"StarMass", 12345.6},
                           {"SNR", 25.5},
                           {"HFD", 2.1},
                           {"AvgDist", 0.3},
                           {"ErrorCode", 0}};
    log.event(ev("GuideStep", step));
    // Flushed: the file holds the line while it is still open.
    const QString path = log.path();
    // The row shows the formatting rules. Distances get three decimals, and East is written as E.
    // A DEC duration of 0 leaves the DEC direction and the next columns empty. StarMass 12345.6 is
    // rounded to 12346, and SNR gets two decimals.
    EXPECT_TRUE(read(path).contains(
        "1,0.500,\"Mount\",0.125,-0.250,0.100,-0.200,0.050,-0.100,120,E,0,,,,12346,25.50,0\n"))
        << read(path).toStdString();
    // Two minutes later the clock has passed midnight. The path must still be the same file, named
    // after the day the night began.
    clock = clock.addSecs(120); // past midnight: the same night's file
    log.event(ev("StarLost", {{"Frame", 2},
                              {"Time", 1.0},
                              {"StarMass", 0.0},
                              {"SNR", 0.0},
                              {"AvgDist", 0.3},
                              {"ErrorCode", 1},
                              {"Status", "Star lost"}}));
    log.event(ev("GuidingDithered", {{"dx", 1.5}, {"dy", -2.0}}));
    log.event(ev("LockPositionSet", {{"X", 161.5}, {"Y", 130.0}}));
    log.event(ev("SettleBegin"));
    log.event(ev("SettleDone", {{"Status", 0}, {"TotalFrames", 4}, {"DroppedFrames", 0}}));
    log.event(ev("GuidingStopped"));
    EXPECT_EQ(log.path(), path);
    EXPECT_TRUE(path.endsWith("orrinel-guidelog-2026-03-14.txt"));

    const QStringList lines = read(path).split('\n');
    // Gives the index of the first line with that prefix, or -1.
    auto at = [&](const QString& prefix) {
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].startsWith(prefix)) return i;
        return -1;
    };
    EXPECT_TRUE(
        lines[0].startsWith("Orrinel version 1.2.3, Log version 2.5. Log enabled at 2026-03-14 23:59:00"));
    const int calBegin = at("Calibration Begins at 2026-03-14 23:59:00"),
              guideBegin = at("Guiding Begins at ");
    ASSERT_GE(calBegin, 0);
    EXPECT_EQ(lines[calBegin + 1], "Pixel scale = 3.22 arc-sec/px, Binning = 1, Focal length = 240 mm");
    EXPECT_EQ(lines[calBegin + 2], test::protocol::kCalibrationColumns.join(','));
    EXPECT_EQ(lines[calBegin + 3], "North,1,0.500,12.250,160.500,132.250,12.260");
    EXPECT_EQ(lines[calBegin + 4], "Calibration complete, mount = Mount.");
    ASSERT_GE(guideBegin, calBegin);
    EXPECT_EQ(lines[guideBegin + 2], test::protocol::kGuideColumns.join(','));
    const int drop = at("2,1.000,\"DROP\"");
    ASSERT_GE(drop, 0);
    // A drop row carries one field more than the header, which holds the quoted status text.
    EXPECT_EQ(lines[drop].split(',').size(), test::protocol::kGuideColumns.size() + 1); // + the description
    EXPECT_TRUE(lines[drop].endsWith(",1,\"Star lost\""));
    EXPECT_GE(at("INFO: DITHER by 1.500, -2.000, new lock pos = 161.500, 130.000"), drop);
    EXPECT_GE(at("INFO: SETTLING STATE CHANGE, Settling started"), drop);
    EXPECT_GE(at("INFO: SETTLING STATE CHANGE, Settling complete"), drop);
    // The file ends in a newline, so split leaves an empty last entry. That is why the end line is
    // at size minus 2. It carries the advanced clock.
    EXPECT_EQ(at("Guiding Ends at 2026-03-15 00:01:00"), lines.size() - 2);
}

// A time of 5:00 maps to the previous day's file and 12:00 to its own day's file, so the night's
// date changes somewhere between those hours.
TEST_F(GuideLogCompatTest, OneFilePerNightPrunedLikeTheDebugLogs) {
    EXPECT_EQ(GuideLogCompat::fileNameFor(QDateTime(QDate(2026, 3, 15), QTime(5, 0))),
              "orrinel-guidelog-2026-03-14.txt");
    EXPECT_EQ(GuideLogCompat::fileNameFor(QDateTime(QDate(2026, 3, 15), QTime(12, 0))),
              "orrinel-guidelog-2026-03-15.txt");

    const QString folder = home.file("logs");
    QDir().mkpath(folder);
    // Creates a file and backdates its modification time by daysOld relative to the fixture clock.
    const auto touch = [&](const QString& name, int daysOld) {
        QFile f(QDir(folder).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x\n");
        f.flush(); // written before the time is set, so closing does not change it
        f.setFileTime(clock.addDays(-daysOld), QFileDevice::FileModificationTime);
    };
    // Of these, only the 60-day-old guide log is expected to be gone after the first event. The
    // 10-day-old one stays, and so does a 60-day-old file whose name does not match.
    touch("orrinel-guidelog-2026-01-01.txt", 60);
    touch("orrinel-guidelog-2026-03-01.txt", 10);
    touch("my-notes-2026-01-01.txt", 60);
    GuideLogCompat log(folder, "1.0");
    log.now = [this] { return clock; };
    log.event(QJsonObject{{"Event", "StartGuiding"}});
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
              (QStringList{"my-notes-2026-01-01.txt", "orrinel-guidelog-2026-03-01.txt",
                           "orrinel-guidelog-2026-03-14.txt"}));

    // Two runs of the program the same night share the file.
    log.close();
    GuideLogCompat again(folder, "1.0");
    again.now = [this] { return clock; };
    again.event(QJsonObject{{"Event", "StartGuiding"}});
    again.close();
    EXPECT_EQ(read(QDir(folder).filePath("orrinel-guidelog-2026-03-14.txt")).count("Guiding Begins at"), 2);
}

// A plain file sits at the folder path, so the log cannot create its folder there. Five events are
// expected to raise onFailure only once.
TEST_F(GuideLogCompatTest, AnUnwritableFolderIsReportedOnceAndNothingElseHappens) {
    QFile blocker(home.file("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    GuideLogCompat log(home.file("blocked"), "1.0");
    QStringList failures;
    log.onFailure = [&](const QString& why) { failures << why; };
    for (int i = 0; i < 5; ++i)
        log.event(QJsonObject{{"Event", "StartGuiding"}});
    EXPECT_EQ(failures.size(), 1);
}

// Before setDriving, the question reaches the scripted person, whose answer is false. Once
// driving, the gate answers instead. A question gives its default (true), unless setImpliedAnswer
// overrides it to No. A message goes only to onMessage, a save dialog gives an empty name, and
// input gives its default text. Each of these five calls is reported through onAnswered.
TEST(PromptGate, PassesPromptsOnOrAnswersThemForTheClientAndSaysSo) {
    ScriptedPrompts person;
    PromptGate gate(person);
    QStringList answered, alerts;
    gate.onAnswered = [&](const QString& l) { answered << l; };
    gate.onMessage = [&](const QString& t) { alerts << t; };
    person.answer(false);
    EXPECT_FALSE(gate.question("Automatic star search?", "Orrinel", true));
    EXPECT_EQ(person.records().size(), 1u);

    gate.setDriving(true);
    EXPECT_TRUE(gate.question("Automatic star search?", "Orrinel", true));
    gate.setImpliedAnswer("Overwrite?", false);
    EXPECT_FALSE(gate.question("Overwrite?", "Orrinel", true));
    gate.message("Error in RA move.", "Orrinel");
    EXPECT_EQ(gate.saveFileName("Save File", "/", "*.dat"), QString());
    EXPECT_EQ(gate.input("Value", "Orrinel", "12"), std::optional<QString>("12"));
    EXPECT_EQ(person.records().size(), 1u); // nothing more reached the person
    EXPECT_EQ(alerts, QStringList{"Error in RA move."});
    ASSERT_EQ(answered.size(), 5);
    EXPECT_EQ(answered[0], "Automation answered question \"Automatic star search?\": Yes");
    EXPECT_EQ(answered[1], "Automation answered question \"Overwrite?\": No");
}

} // namespace
