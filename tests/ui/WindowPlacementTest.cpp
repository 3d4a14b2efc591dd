/*
 * Checks window placement. keepOnScreens pulls a rectangle back onto the given screens and shrinks
 * it to fit. StoreWindowPlacement and RestoreWindowPlacement write a window's edges to
 * settings.ini in twips, keyed by its object name, and read them back through the current
 * twips-per-pixel factor. The restore tests feed the file rescaled, absurd and unreadable numbers,
 * and check that the window stays on the primary screen and no larger. The Placement fixture gives
 * each test a fresh folder and a Form6 widget at 200, 150, 400 by 300.
 */
#include "UiTestApp.h"

#include "platform/ProfileFile.h"
#include "support/TempHome.h"
#include "ui/DebugLogger.h"
#include "ui/widgets/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>
#include <gtest/gtest.h>

using namespace orrinel;

namespace {

TEST(WindowPlacement, RectanglesOffEveryScreenComeBackVisible) {
    const QRect left(0, 0, 1920, 1080);
    const QRect right(1920, 0, 2560, 1440);
    struct Case {
        const char* what;
        QRect rect;
        QList<QRect> screens;
        QRect expected;
    };
    // Worked numbers: with only the 1920-wide screen, an 800-wide window at x 2500 moves to 1920 -
    // 800 = 1120. On the 1440-high right screen, a 600-high window at y 1430 moves up to 1440 -
    // 600 = 840. A rectangle larger than the screen is cut to the screen's size, and one whose
    // left edge is still on a screen (x 1800) stays where it is.
    const Case cases[] = {
        {"inside", {100, 100, 800, 600}, {left}, {100, 100, 800, 600}},
        {"title partly visible", {1800, 50, 800, 600}, {left}, {1800, 50, 800, 600}},
        {"second monitor gone", {2500, 200, 800, 600}, {left}, {1120, 200, 800, 600}},
        {"second monitor present", {2500, 200, 800, 600}, {left, right}, {2500, 200, 800, 600}},
        {"above the screen", {100, -900, 800, 600}, {left}, {100, 0, 800, 600}},
        {"larger than the screen", {-5000, -5000, 3000, 2000}, {left}, {0, 0, 1920, 1080}},
        {"title below the right one", {3000, 1430, 800, 600}, {left, right}, {3000, 840, 800, 600}},
        {"far wider than the screen, title across it",
         {-6666666, 100, 13333332, 600},
         {left},
         {0, 100, 1920, 600}},
        {"taller than the right one", {2000, 10, 800, 5000}, {left, right}, {2000, 0, 800, 1440}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keepOnScreens(c.rect, c.screens, left), c.expected) << c.what;
}

class Placement : public ::testing::Test {
protected:
    Placement() {
        test::uiApp();
        window.setObjectName("Form6");
        window.setGeometry(200, 150, 400, 300);
    }
    QString file() const { return home.file("settings.ini"); }
    test::TempHome home;
    DebugLogger log;
    QWidget window;
};

TEST_F(Placement, NoStoredPositionKeepsTheDesignedOneAndWritesNothing) {
    // Without stored values the window keeps its geometry, and no settings file is created.
    RestoreWindowPlacement(window, file(), log);
    EXPECT_EQ(window.geometry(), QRect(200, 150, 400, 300));
    EXPECT_FALSE(QFile::exists(file()));
}

TEST_F(Placement, StoresTwipsAndRestoresThroughTheCurrentFactor) {
    QStringList lines;
    log.subscribe([&](const QString& l) { lines << l; });
    const double tx = twipsPerPixelX(window), ty = twipsPerPixelY(window);
    // The left and top edges and the right and bottom ones (200 + 400 = 600, 150 + 300 = 450) are
    // stored in twips, each in its own section under the key Form6. The log line carries the
    // stored left and top.
    StoreWindowPlacement(window, file(), log);
    EXPECT_EQ(ProfileFile::readInt("WindowX1", "Form6", -1, file()), std::lround(200 * tx));
    EXPECT_EQ(ProfileFile::readInt("WindowY1", "Form6", -1, file()), std::lround(150 * ty));
    EXPECT_EQ(ProfileFile::readInt("WindowX2", "Form6", -1, file()), std::lround(600 * tx));
    EXPECT_EQ(ProfileFile::readInt("WindowY2", "Form6", -1, file()), std::lround(450 * ty));
    EXPECT_EQ(lines, QStringList{QStringLiteral("Form6 store pos: 1, %1, %2")
                                     .arg(std::lround(200 * tx))
                                     .arg(std::lround(150 * ty))});

    QWidget other;
    other.setObjectName("Form6");
    other.setGeometry(0, 0, 100, 100);
    // A second widget with the same object name gets the stored geometry back.
    RestoreWindowPlacement(other, file(), log);
    EXPECT_EQ(other.geometry(), QRect(200, 150, 400, 300));

    // A file written at another scaling: one inch from the left, three inches wide.
    ASSERT_TRUE(ProfileFile::writeString("WindowX1", "Form6", "1440", file()));
    ASSERT_TRUE(ProfileFile::writeString("WindowX2", "Form6", "5760", file()));
    // Left 1440 and right 5760 twips give a width of 4320 twips. At 15 twips per pixel, for
    // example, that restores a left edge of 96 and a width of 288.
    RestoreWindowPlacement(other, file(), log);
    EXPECT_EQ(other.geometry().left(), std::lround(1440 / tx));
    EXPECT_EQ(other.geometry().width(), std::lround(4320 / tx));
}

// Legal but absurd numbers in settings.ini never make a window larger than its screen (painting
// such a window crashed every start) nor overflow the arithmetic.
TEST_F(Placement, AbsurdStoredEdgesComeBackOnTheScreenAndNoLarger) {
    struct Case {
        const char* left;
        const char* top;
        const char* right;
        const char* bottom;
    };
    const Case cases[] = {
        {"-99999999", "100", "99999999", "600"},
        {"-1e308", "-1e308", "1e308", "1e308"},
        {"1e308", "1e308", "-1e308", "-1e308"},
        {"0", "0", "999999999", "999999999"},
    };
    // The cases include edges far off the screen, right and bottom before left and top, and values
    // at the limit of a double.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        ASSERT_TRUE(ProfileFile::writeString("WindowX1", "Form6", c.left, file()));
        ASSERT_TRUE(ProfileFile::writeString("WindowY1", "Form6", c.top, file()));
        ASSERT_TRUE(ProfileFile::writeString("WindowX2", "Form6", c.right, file()));
        ASSERT_TRUE(ProfileFile::writeString("WindowY2", "Form6", c.bottom, file()));
        window.setGeometry(200, 150, 400, 300);
        RestoreWindowPlacement(window, file(), log);
        EXPECT_LE(window.width(), screen.width());
        EXPECT_LE(window.height(), screen.height());
        EXPECT_GT(window.width(), 0);
        EXPECT_TRUE(screen.contains(window.geometry().topLeft()))
            << window.geometry().x() << "," << window.geometry().y();
    }
}

// An unreadable left and a huge negative right still leave a positive width. The top edge was
// never written to this fresh file, so it stays at 150.
TEST_F(Placement, GarbageValuesKeepTheDesignedEdges) {
    ASSERT_TRUE(ProfileFile::writeString("WindowX1", "Form6", "abc", file()));
    ASSERT_TRUE(ProfileFile::writeString("WindowX2", "Form6", "-99999999999", file()));
    RestoreWindowPlacement(window, file(), log);
    EXPECT_GT(window.width(), 0);
    EXPECT_EQ(window.geometry().top(), 150);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.intersects(window.geometry()));
}

} // namespace
