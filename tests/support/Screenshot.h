#pragma once
// Keeps a picture of a window for people to look at: with ORRINEL_SCREENSHOT_DIR set, the window
// is saved there as NAME (a PNG). Run the test under Xvfb with QT_QPA_PLATFORM=xcb for real
// fonts, and with QT_SCALE_FACTOR=1.5 to see a high-resolution screen.

#include <QApplication>
#include <QDir>
#include <QString>
#include <QWidget>
#include <gtest/gtest.h>

namespace orrinel::test {

inline void keepScreenshot(QWidget* window, const QString& name) {
    const QString dir = qEnvironmentVariable("ORRINEL_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    QApplication::processEvents();
    EXPECT_TRUE(window->grab().save(QDir(dir).filePath(name))) << name.toStdString();
}

} // namespace orrinel::test
