/*
 * Checks the debug log. A text repeated within 60 s is written once and then reported as a count
 * once a minute. Subscribers get each message in the order they subscribed and may leave during a
 * call. The log window shows only messages sent while it is open and not paused, newest on top and
 * capped at kMaxLines. ShowStatus hides its status panel for an empty text. The logger tests set a
 * time source, so time moves only with the loop variable, and each widget test calls test::uiApp()
 * first so that a QApplication exists.
 */
#include "UiTestApp.h"

#include "support/AppFixture.h"
#include "ui/DebugLogger.h"
#include "ui/widgets/DebugLogWindow.h"

#include <QCloseEvent>
#include <QFile>
#include <gtest/gtest.h>

using namespace orrinel;

namespace {

// Worked numbers: the first text is sent 15000 times (0 to 149990 ms). One send is written, and
// the three reports count 5999 + 5999 + 2999, which adds up to 14998, so two sends appear in no
// line. The once-a-second text has the same shape over 150 sends: 1 + 59 + 59 + 29.
TEST(DebugLogRepeating, AFailureOnEveryTickIsWrittenOnceAndThenCountedOnceAMinute) {
    DebugLogger log;
    std::int64_t now = 0;
    log.setTimeSource([&] { return now; });
    QStringList lines;
    log.subscribe([&](const QString& l) { lines << l; });
    for (; now < 150000; now += 10) { // two and a half minutes of 10 ms ticks
        log.DebugLogRepeating("Plug-in call failed: cap_IsExposing");
        if (now % 1000 == 0) log.DebugLogRepeating("error starting Pic"); // another one, once a second
    }
    log.DebugLog("Form_QueryUnload...");
    // flushRepeats reports what is still pending, the 30 s from 120000 to 150000. The plain
    // DebugLog line is written at once, so it lands between the minute reports and these.
    log.flushRepeats();
    EXPECT_EQ(lines, QStringList({
                         "Plug-in call failed: cap_IsExposing",
                         "error starting Pic",
                         "Plug-in call failed: cap_IsExposing (and 5999 more times in the last 60 s)",
                         "error starting Pic (and 59 more times in the last 60 s)",
                         "Plug-in call failed: cap_IsExposing (and 5999 more times in the last 60 s)",
                         "error starting Pic (and 59 more times in the last 60 s)",
                         "Form_QueryUnload...",
                         "Plug-in call failed: cap_IsExposing (and 2999 more times in the last 30 s)",
                         "error starting Pic (and 29 more times in the last 30 s)",
                     }));

    // Memory stays bounded whatever the texts: the oldest is dropped, its count reported.
    RepeatFilter filter(60000);
    // "first" is written at 0 and counted at 5. Each of the kMaxTexts new texts is then written
    // once, and the count for "first" comes out as one more line, giving 1 + kMaxTexts + 1 lines.
    QStringList out = filter.pass("first", 0) + filter.pass("first", 5);
    for (int i = 0; i < RepeatFilter::kMaxTexts; ++i)
        out += filter.pass(QString::number(i), 10 + i);
    EXPECT_EQ(out.size(), 2 + RepeatFilter::kMaxTexts);
    EXPECT_TRUE(out.contains("first (and 1 more time in the last 1 s)"));
}

TEST(DebugLogWindow, ShowsMessagesOnlyWhileLoadedAndRunningNewestOnTop) {
    test::uiApp();
    DebugLogger log;
    log.DebugLog("before the window"); // lost: no window yet
    auto* window = new DebugLogWindow(log);
    window->show();
    // logFlag is 1 while the window runs. A message sent while it is 0 is dropped, not kept for
    // later, as the text after resuming shows.
    EXPECT_EQ(log.logFlag(), 1);
    log.DebugLog("first");
    log.DebugLog("second");
    EXPECT_EQ(window->text(), "second\nfirst\n");

    window->CommandPause_Click();
    EXPECT_EQ(log.logFlag(), 0);
    log.DebugLog("while paused");
    window->CommandPause_Click();
    log.DebugLog("resumed");
    EXPECT_EQ(window->text(), "resumed\nsecond\nfirst\n");

    window->close();
    EXPECT_EQ(log.logFlag(), 0);
    log.DebugLog("after close");
    EXPECT_FALSE(window->text().contains("after close"));
    delete window;
    log.DebugLog("after the window is gone"); // must not touch the deleted window
}

TEST(DebugLogWindow, KeepsOnlyTheNewestLines) {
    test::uiApp();
    DebugLogger log;
    DebugLogWindow window(log);
    window.show();
    const int total = DebugLogWindow::kMaxLines + 1500;
    for (int i = 0; i < total; ++i) {
        log.DebugLog(QStringLiteral("line %1").arg(i));
        if (i % 1000 == 0) QCoreApplication::processEvents(); // the box is filled between ticks
    }
    // With 1500 lines over the cap, the oldest 1500 are gone: the top line is total - 1 and the
    // bottom one is total - kMaxLines.
    EXPECT_EQ(window.lineCount(), DebugLogWindow::kMaxLines);
    const QStringList lines = window.text().split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.front(), QStringLiteral("line %1").arg(total - 1));
    EXPECT_EQ(lines.back(), QStringLiteral("line %1").arg(total - DebugLogWindow::kMaxLines));
}

TEST(DebugLogger, SubscribersSeeEveryMessageAndMayUnsubscribeWhileCalled) {
    DebugLogger log;
    QStringList seen;
    int id = 0;
    // id is captured by reference, so the callback sees the value subscribe returns here. It
    // unsubscribes only after recording "stop", so it still gets "stop", while the second
    // subscriber gets every message.
    id = log.subscribe([&](const QString& m) {
        seen << m;
        if (m == "stop") log.unsubscribe(id);
    });
    log.subscribe([&](const QString& m) { seen << "2:" + m; });
    log.DebugLog("a");
    log.DebugLog("stop");
    log.DebugLog("b");
    EXPECT_EQ(seen, QStringList({"a", "2:a", "stop", "2:stop", "2:b"}));
}

TEST(StatusLine, EmptyTextHidesThePanelAndTheNextShowsItTranslated) {
    test::AppFixture app;
    app.ctx.language.setFolder(app.home.path());
    QFile f(app.home.file("language.lng"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Commands]\nStatus=Zustand: \n");
    f.close();
    // The value "Zustand: " comes out as "Zustand:" joined straight to the status text, without
    // the trailing space.
    app.ctx.ShowStatus("guiding");
    EXPECT_EQ(app.ctx.form1.text("StatusBar1-4"), "Zustand:guiding");
    EXPECT_TRUE(app.ctx.form1.isVisible("StatusBar1-4"));
    // An empty status hides panel 4 and clears it; the next non-empty one shows the panel again
    // with the prefix.
    app.ctx.ShowStatus("");
    EXPECT_FALSE(app.ctx.form1.isVisible("StatusBar1-4"));
    EXPECT_EQ(app.ctx.form1.text("StatusBar1-4"), "");
    app.ctx.ShowStatus("idle");
    EXPECT_TRUE(app.ctx.form1.isVisible("StatusBar1-4"));
    EXPECT_EQ(app.ctx.form1.text("StatusBar1-4"), "Zustand:idle");
}

} // namespace
