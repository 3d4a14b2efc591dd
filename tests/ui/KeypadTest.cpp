// The numeric keypad: its keys, the modal window EnterNumber runs, and the boxes that open it.

#include "app/widgets/MainWindow.h"
#include "support/AppFixture.h"
#include "support/Screenshot.h"
#include "ui/NumericKeypad.h"
#include "ui/widgets/KeypadWindow.h"

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace orrinel;
using orrinel::test::AppFixture;

namespace {

// Each KeypadText reads as text, caret, selection start (-1 for none) and selection length, as the
// case comments show. Example: for "800" with 2 characters selected from 1, the digit 2 replaces
// "00", leaving "82" with the caret after the 2 and no selection.
TEST(Keypad, DigitsReplaceTheSelectionOrGoInAtTheCaret) {
    struct Case {
        KeypadText before;
        int digit;
        KeypadText after;
    };
    const Case cases[] = {
        {{"800", 3, -1, 0}, 5, {"8005", 4, -1, 0}},  // caret at the end
        {{"800", 0, -1, 0}, 1, {"1800", 1, -1, 0}},  // caret at the start: nothing is cleared
        {{"800", 1, 1, 2}, 2, {"82", 2, -1, 0}},     // the selection "00" is replaced
        {{"800", 0, 0, 3}, 9, {"9", 1, -1, 0}},      // all selected
        {{"", 0, -1, 0}, 0, {"0", 1, -1, 0}},
        {{"12", 7, -1, 0}, 3, {"123", 3, -1, 0}},    // a caret beyond the text stays in it
    };
    for (const Case& c : cases)
        EXPECT_EQ(Numkey_Click(c.before, c.digit), c.after) << c.before.text.toStdString() << " + " << c.digit;
    EXPECT_EQ(CommandClear_Click().text, "");
}

TEST(Keypad, EnterWritesBackAndCancelLeavesTheBox) {
    AppFixture app;
    app.ctx.form1.setText("TextMovetime", "1000");
    // The scripted answer is what the keypad gives back. With an answer, EnterNumber writes it
    // into the named box and returns true; with nullopt it returns false and the box keeps its
    // text.
    app.prompts.script.answer("250");
    EXPECT_TRUE(EnterNumber(app.ctx.form1, "TextMovetime", "Slewtime", app.prompts));
    EXPECT_EQ(app.ctx.form1.text("TextMovetime"), "250");
    app.prompts.script.answer(std::nullopt);
    EXPECT_FALSE(EnterNumber(app.ctx.form1, "TextMovetime", "Slewtime", app.prompts));
    EXPECT_EQ(app.ctx.form1.text("TextMovetime"), "250");
    // With no answer the keypad is left with Enter at once: the text comes back unchanged.
    EXPECT_TRUE(EnterNumber(app.ctx.form1, "TextMovetime", "Slewtime", app.prompts));
    EXPECT_EQ(app.ctx.form1.text("TextMovetime"), "250");
}

// Presses the named keys of the keypad that is open modally, in order.
void pressWhenOpen(const QStringList& keys, QString* title = nullptr) {
    // singleShot(0) fires only once the event loop runs, which is inside the modal loop of
    // runKeypad, so this must be called before runKeypad. The ASSERTs return from the lambda only.
    // Escape is sent as a key press because it has no button.
    QTimer::singleShot(0, [keys, title] {
        auto* keypad = qobject_cast<KeypadWindow*>(QApplication::activeModalWidget());
        ASSERT_NE(keypad, nullptr);
        if (title) *title = keypad->windowTitle();
        if (title) test::keepScreenshot(keypad, "keypad.png");
        for (const QString& key : keys) {
            if (key == QLatin1String("Escape")) {
                QTest::keyClick(keypad, Qt::Key_Escape);
                continue;
            }
            auto* button = keypad->findChild<QPushButton*>(key);
            ASSERT_NE(button, nullptr) << key.toStdString();
            button->click();
        }
    });
}

TEST(Keypad, TheWindowEditsEightHundredIntoTwelveHundred) {
    AppFixture app;
    app.ctx.paths.SettingsFilePath = app.settingsFile();
    QString title;
    // Clear comes first, since the caret would otherwise stand after "800" and the digits would be
    // appended.
    pressWhenOpen({"CommandClear", "Numkey-1", "Numkey-2", "Numkey-0", "Numkey-0", "CommandEnter"}, &title);
    EXPECT_EQ(runKeypad(app.ctx, nullptr, "800", "Focallength Guidescope:"), std::optional<QString>("1200"));
    EXPECT_EQ(title, "Focallength Guidescope:");

    pressWhenOpen({"CommandEnter"});
    EXPECT_EQ(runKeypad(app.ctx, nullptr, "800", "t"), std::optional<QString>("800"));
    pressWhenOpen({"Numkey-5", "CommandEnter"}); // the caret stands after the text
    EXPECT_EQ(runKeypad(app.ctx, nullptr, "800", "t"), std::optional<QString>("8005"));
    pressWhenOpen({"Numkey-5", "CommandCancel"});
    EXPECT_EQ(runKeypad(app.ctx, nullptr, "800", "t"), std::nullopt);
    pressWhenOpen({"Numkey-5", "Escape"});
    EXPECT_EQ(runKeypad(app.ctx, nullptr, "800", "t"), std::nullopt);

    // The settings path was set at the start; after the keypad runs, the file holds a Form14
    // entry.
    QFile settings(app.settingsFile());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_TRUE(settings.readAll().contains("Form14="));
}

TEST(Keypad, KeysKeepTheSelectionOfText1) {
    KeypadWindow keypad;
    keypad.setText("1800");
    keypad.show();
    auto* text1 = keypad.findChild<QLineEdit*>("Text1");
    text1->setFocus();
    text1->setSelection(1, 1); // the "8"
    // The keys take no focus, so clicking one leaves Text1 focused with its selection, and the 2
    // replaces the selected 8.
    keypad.findChild<QPushButton*>("Numkey-2")->click();
    EXPECT_EQ(keypad.text(), "1200");
    EXPECT_EQ(keypad.findChild<QPushButton*>("Numkey-2")->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(keypad.findChild<QPushButton*>("CommandEnter")->isDefault());
}

TEST(Keypad, MainWindowBoxesOpenItOnADoubleClick) {
    AppFixture app;
    MainWindow window(app.ctx);
    window.startup(false);
    // Answers are used in order, one per double-click: "3" for TextStack, then "250" for
    // TextMovetime. Each opening is recorded as keypad: followed by the prompt label, and the box
    // shows the new value as well as form1.
    app.prompts.script.answer("3");
    app.prompts.script.answer("250");
    QTest::mouseDClick(window.findChild<QLineEdit*>("TextStack"), Qt::LeftButton);
    QTest::mouseDClick(window.findChild<QLineEdit*>("TextMovetime"), Qt::LeftButton);
    EXPECT_EQ(app.ctx.form1.text("TextStack"), "3");
    EXPECT_EQ(window.findChild<QLineEdit*>("TextStack")->text(), "3");
    EXPECT_EQ(app.ctx.form1.text("TextMovetime"), "250");
    EXPECT_EQ(app.eventsWith("keypad:"), QStringList({"keypad:Stack pictures", "keypad:Slewtime"}));
}

} // namespace
