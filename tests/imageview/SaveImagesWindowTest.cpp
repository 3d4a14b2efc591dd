// The format window of image saving as a widget: opened by the menu entry, OK goes to the engine.

#include "app/widgets/MainWindow.h"
#include "imageview/ImageSaver.h"
#include "imageview/widgets/SaveImagesWindow.h"
#include "support/AppFixture.h"
#include "support/Screenshot.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

using namespace orrinel;
using namespace orrinel::test;

namespace {

// The menu entry opens Form12 with six format options, the first one checked. Choosing TIF and a
// file name, then pressing OK, stores the format and base path, checks the entry and closes the
// window.
TEST(SaveImagesWindow, MenuEntryOpensItAndOkSwitchesSavingOn) {
    AppFixture fx;
    fx.ctx.paths.SettingsFilePath = fx.settingsFile();
    MainWindow main(fx.ctx);
    main.show();
    QAction* entry = main.findChild<QAction*>("MenueSavePics");
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    QApplication::processEvents();

    auto* window = main.findChild<SaveImagesWindow*>("Form12");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Save images");
    EXPECT_FALSE(entry->isChecked()); // not before a name is chosen
    const QStringList captions = {"JPG (very good)", "JPG (good)", "JPG (medium)", "JPG (small)", "TIF", "Fits (16bit)"};
    for (int i = 0; i < 6; ++i) {
        auto* option = window->findChild<QRadioButton*>(QStringLiteral("OptionStoreas-%1").arg(i));
        ASSERT_NE(option, nullptr) << i;
        EXPECT_EQ(option->text(), captions[i]);
        EXPECT_EQ(option->isChecked(), i == 0);
    }
    // reject() is the path that Escape takes; the window must stay open.
    window->reject(); // Escape does not close it
    EXPECT_TRUE(window->isVisible());
    keepScreenshot(window, "form12-save-images.png");

    window->findChild<QRadioButton*>("OptionStoreas-4")->click();
    // The scripted prompt supplies star.tif. The stored base path drops the extension, giving
    // "star".
    fx.prompts.script.answer(fx.home.file("star.tif"));
    window->findChild<QPushButton*>("CommandOk")->click();
    // The window is deleted later, so posted deferred deletions are flushed before checking that
    // it is gone.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(fx.ctx.g.SaveFormat, 4);
    EXPECT_EQ(fx.ctx.imageSaver->SaveBasePath(), fx.home.file("star"));
    EXPECT_TRUE(entry->isChecked());
    EXPECT_EQ(main.findChild<SaveImagesWindow*>("Form12"), nullptr);

    entry->trigger(); // checked: off at once, no window
    QApplication::processEvents();
    EXPECT_FALSE(entry->isChecked());
    EXPECT_EQ(main.findChild<SaveImagesWindow*>("Form12"), nullptr);
}

} // namespace
