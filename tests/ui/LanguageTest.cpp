/*
 * Checks translation. Lookups in language.lng fall back to the built-in text, and the file is read
 * as Windows-1252. Template mode writes each default that is asked for into template.lng. The file
 * also covers the rules for numeric captions and template exclusions, ApplyLanguage walking a
 * window, and how controls are classed. LanguageFiles points a Language at a temporary folder, and
 * writeLanguage clears the ProfileFile cache so the next lookup reads the new file.
 * ApplyLanguageTest adds TestWindow, which holds one control of each kind, and collects every
 * logger line so the missing-element messages can be compared.
 */
#include "UiTestApp.h"

#include "platform/ProfileFile.h"
#include "platform/Prompts.h"
#include "support/TempHome.h"
#include "ui/DebugLogger.h"
#include "ui/Language.h"
#include "ui/widgets/ApplyLanguage.h"

#include <QAction>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace orrinel;

namespace {

class LanguageFiles : public ::testing::Test {
protected:
    LanguageFiles() {
        // The base constructor runs before the members of a derived fixture, such as TestWindow,
        // are built, so the QApplication exists by then.
        test::uiApp(); // before any widget of a derived fixture
        language.setFolder(home.path());
    }
    void writeLanguage(const QByteArray& bytes) {
        QFile f(home.file("language.lng"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        ProfileFile::clearCache();
    }
    QString templateValue(const QString& section, const QString& key) const {
        // "<missing>" is the default, so it marks a key the template does not hold.
        return ProfileFile::readString(section, key, "<missing>", 300, home.file("template.lng"));
    }

    test::TempHome home;
    Language language;
};

TEST_F(LanguageFiles, LookupTakesTheTranslationAndKeepsTheDefaultOtherwise) {
    // With no language file yet, the default comes back unchanged.
    EXPECT_EQ(language.GetLanguageText("Commands", "hugeerror", "Warning: huge error"),
              "Warning: huge error");
    writeLanguage(
        "[Commands]\nhugeerror=Achtung: grosser Fehler\nStatus=\nclickstar=" + QByteArray(300, 'x') + "\n");
    // Section and key match whatever their case.
    EXPECT_EQ(language.GetLanguageText("commands", "HUGEERROR", "Warning: huge error"),
              "Achtung: grosser Fehler");
    EXPECT_EQ(language.GetLanguageText("Commands", "Status", "Status:"),
              "Status:"); // empty keeps the default
    EXPECT_EQ(language.GetLanguageText("Commands", "nokey", "Default"), "Default");
    // The 300-character value comes back cut to 249 characters.
    EXPECT_EQ(language.GetLanguageText("Commands", "clickstar", "d").size(), 249);
    // Outside template mode no template file is created.
    EXPECT_FALSE(QFile::exists(home.file("template.lng")));
}

TEST_F(LanguageFiles, WindowsFilesAreReadAsWindows1252) {
    // The two high bytes are not valid UTF-8; the expected string shows them read as Windows-1252
    // characters.
    writeLanguage("[Form1]\nmImage_CAP=Bild \xe4ndern \x80\n");
    EXPECT_EQ(language.readTranslation("Form1", "mImage_CAP", Language::kCaptionLimit),
              QString::fromUtf8("Bild ändern €"));
}

TEST_F(LanguageFiles, TemplateModeWritesEveryDefaultThatIsAskedFor) {
    language.setTemplateMode(true);
    writeLanguage("[Commands]\nhugeerror=Achtung\n");
    // In template mode the lookup still returns the translation, but the template gets the
    // built-in default, and a key never looked up is not written.
    EXPECT_EQ(language.GetLanguageText("Commands", "hugeerror", "Warning: huge error"), "Achtung");
    EXPECT_EQ(templateValue("Commands", "hugeerror"), "Warning: huge error");
    EXPECT_EQ(templateValue("Commands", "neverasked"), "<missing>");
}

TEST(LanguageRules, NumericCaptionsAndExclusions) {
    // Surrounding spaces, a sign, a decimal point and an exponent still count as numeric; a unit
    // suffix or a second point does not.
    for (const char* numeric : {"1000", "-2.5", " 3 ", "1e3", "0"})
        EXPECT_TRUE(isNumericCaption(numeric)) << numeric;
    for (const char* text : {"", "N", "+", "1000 ms", "Guide", "1.2.3"})
        EXPECT_FALSE(isNumericCaption(text)) << text;
    // mConfig-3 is excluded but mConfigurations is not, so the rule is not a plain mConfig prefix.
    // Option3 is excluded in Form2 only.
    EXPECT_TRUE(templateExcluded("Form1", "mConfig-3"));
    EXPECT_TRUE(templateExcluded("Form1", "ExLabel"));
    EXPECT_TRUE(templateExcluded("Form2", "Option3"));
    EXPECT_FALSE(templateExcluded("Form1", "Option3"));
    EXPECT_FALSE(templateExcluded("Form1", "mConfigurations"));
    EXPECT_FALSE(templateExcluded("Form5", "Label12"));
}

// A small window with one control of each kind.
class TestWindow : public QMainWindow {
public:
    // Form10 is a Qt::Tool window with its own object name, so the tests can check that a pass
    // over Form1 leaves its pause button alone. HScrollPic and StatusBar1 are the controls the
    // pass reports as missing.
    TestWindow() {
        setObjectName("Form1");
        setWindowTitle("Orrinel");
        auto* central = new QWidget(this);
        auto* layout = new QVBoxLayout(central);
        auto* frame = new QGroupBox("Exposuretime", central);
        frame->setObjectName("Frameexposure");
        layout->addWidget(frame);
        auto* inner = new QVBoxLayout(frame);
        guide = new QPushButton("Guide", frame);
        guide->setObjectName("CommandGUIDE");
        guide->setToolTip("Start guiding");
        inner->addWidget(guide);
        numeric = new QLabel("1000", frame);
        numeric->setObjectName("TextMovetime");
        // The label's caption is "1000", a numeric caption, which the pass keeps even though the
        // file has a TextMovetime_CAP entry.
        numeric->setProperty("controlKind", "label");
        inner->addWidget(numeric);
        exLabel = new QLabel("0.0 sec", frame);
        exLabel->setObjectName("ExLabel");
        inner->addWidget(exLabel);
        move = new QPushButton("N", central);
        move->setObjectName("Movement-0");
        layout->addWidget(move);
        slider = new QSlider(central);
        slider->setObjectName("SliderGain");
        slider->setToolTip("Gain");
        layout->addWidget(slider);
        auto* scroll = new QScrollBar(central);
        scroll->setObjectName("HScrollPic");
        layout->addWidget(scroll);
        tabs = new QTabWidget(central);
        tabs->setObjectName("SSTab1");
        tabs->addTab(new QWidget, "Mount");
        tabs->addTab(new QWidget, "Camera");
        layout->addWidget(tabs);
        auto* timer = new QTimer(this);
        timer->setObjectName("Timer1");
        setCentralWidget(central);
        statusBar()->setObjectName("StatusBar1");

        QMenu* conf = menuBar()->addMenu("Configuration");
        conf->setObjectName("mConf");
        config1 = conf->addAction("Configuration 1");
        config1->setObjectName("mConfig-1");
        QAction* setup = conf->addAction("Setup");
        setup->setObjectName("mSetup");
        conf->addSeparator()->setObjectName("mSep-1");

        toolWindow = new QWidget(this, Qt::Tool);
        toolWindow->setObjectName("Form10");
        auto* pause = new QPushButton("Start/Stop", toolWindow);
        pause->setObjectName("CommandPause");
        pauseButton = pause;
    }
    QPushButton* guide;
    QLabel* numeric;
    QLabel* exLabel;
    QPushButton* move;
    QSlider* slider;
    QTabWidget* tabs;
    QAction* config1;
    QWidget* toolWindow;
    QPushButton* pauseButton;
};

class ApplyLanguageTest : public LanguageFiles {
protected:
    ApplyLanguageTest() {
        // Subscribing in the constructor catches every line ApplyLanguage logs.
        log.subscribe([this](const QString& line) { lines << line; });
    }
    void apply() { ApplyLanguage(window, language, log, prompts); }

    TestWindow window;
    DebugLogger log;
    QStringList lines;
    ScriptedPrompts prompts;
};

TEST_F(ApplyLanguageTest, TranslatedCaptionsReplaceTheBuiltInOnesAndEmptyValuesKeepThem) {
    writeLanguage(
        "[Form1]\nForm1_CAP=Orrinel (deutsch)\nCommandGUIDE_CAP=Nachfuehren\nFrameexposure_CAP=\n"
        "Movement-0_CAP=Nord\nSliderGain_Tool=Verstaerkung\nSSTab1_TAB1=Kamera\nmConf_CAP=Konfiguration\n"
        "mConfig-1_CAP=Erste\nTextMovetime_CAP=999\nCommandPause_CAP=Pause\n");
    apply();
    EXPECT_EQ(window.windowTitle(), "Orrinel (deutsch)");
    EXPECT_EQ(window.guide->text(), "Nachfuehren");
    EXPECT_EQ(window.guide->toolTip(), "Start guiding"); // no _Tool key
    // Frameexposure_CAP is present but empty, so the frame keeps its title.
    EXPECT_EQ(window.findChild<QGroupBox*>("Frameexposure")->title(), "Exposuretime");
    EXPECT_EQ(window.move->text(), "Nord");
    EXPECT_EQ(window.slider->toolTip(), "Verstaerkung");
    // Tab 0 has no key and keeps its text; only SSTab1_TAB1 changes it.
    EXPECT_EQ(window.tabs->tabText(0), "Mount");
    EXPECT_EQ(window.tabs->tabText(1), "Kamera");
    EXPECT_EQ(window.tabs->currentIndex(), 1); // the pass leaves the last tab selected
    EXPECT_EQ(window.findChild<QMenu*>("mConf")->title(), "Konfiguration");
    EXPECT_EQ(window.config1->text(), "Erste");          // excluded from the template only
    EXPECT_EQ(window.numeric->text(), "1000");           // numbers are never translated
    EXPECT_EQ(window.pauseButton->text(), "Start/Stop"); // another window
    // Only HScrollPic and StatusBar1 are logged as missing. No prompt was shown, and no template
    // was written.
    EXPECT_EQ(lines, QStringList({"Missing form element:HScrollPic ,Form_name:Form1",
                                  "Missing form element:StatusBar1 ,Form_name:Form1"}))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(prompts.messages().isEmpty());
    EXPECT_FALSE(QFile::exists(home.file("template.lng")));
}

TEST_F(ApplyLanguageTest, TemplateModeWritesWhatWasShownExceptRunTimeTexts) {
    language.setTemplateMode(true);
    writeLanguage("[Form1]\nCommandGUIDE_CAP=Nachfuehren\n");
    apply();
    EXPECT_EQ(templateValue("Form1", "Form1_CAP"), "Orrinel");
    // The template records the built-in text even where a translation was applied, tooltips under
    // _Tool, and each tab under _TAB with its index.
    EXPECT_EQ(templateValue("Form1", "CommandGUIDE_CAP"), "Guide"); // the built-in text, not the translation
    EXPECT_EQ(templateValue("Form1", "CommandGUIDE_Tool"), "Start guiding");
    EXPECT_EQ(templateValue("Form1", "Frameexposure_CAP"), "Exposuretime");
    EXPECT_EQ(templateValue("Form1", "Movement-0_CAP"), "N");
    EXPECT_EQ(templateValue("Form1", "SliderGain_Tool"), "Gain");
    EXPECT_EQ(templateValue("Form1", "SSTab1_TAB0"), "Mount");
    EXPECT_EQ(templateValue("Form1", "SSTab1_TAB1"), "Camera");
    EXPECT_EQ(templateValue("Form1", "mConf_CAP"), "Configuration");
    EXPECT_EQ(templateValue("Form1", "mSetup_CAP"), "Setup");
    // Left out: the excluded menu entry, ExLabel, the numeric label, a caption for the slider that
    // has only a tooltip, the control of the other window, and the separator.
    EXPECT_EQ(templateValue("Form1", "mConfig-1_CAP"), "<missing>");
    EXPECT_EQ(templateValue("Form1", "ExLabel_CAP"), "<missing>");
    EXPECT_EQ(templateValue("Form1", "TextMovetime_CAP"), "<missing>");
    EXPECT_EQ(templateValue("Form1", "SliderGain_CAP"), "<missing>");
    EXPECT_EQ(templateValue("Form1", "CommandPause_CAP"), "<missing>");
    EXPECT_EQ(templateValue("Form1", "mSep-1_CAP"), "<missing>");
}

TEST_F(ApplyLanguageTest, GarbageLanguageFileKeepsEveryText) {
    // The explicit length keeps the leading NUL byte from ending the array. The data holds a
    // section without its closing bracket, a line with only "=", a key without "=", and a
    // 100000-character line, all before a well-formed entry.
    QByteArray garbage("\x00\xff\xfe[Form1\n=\nCommandGUIDE_CAP\n[Form1]\nCommandGUIDE_CAP", 52);
    garbage += QByteArray(100000, 'y');
    garbage += "\n[Form1]\nCommandGUIDE_CAP=Second\n";
    writeLanguage(garbage);
    apply();
    // Even the well-formed entry after the garbage is not used: the button keeps Guide, and no
    // message is shown.
    EXPECT_EQ(window.guide->text(), "Guide");
    EXPECT_TRUE(prompts.messages().isEmpty());
}

TEST(ControlKinds, ByQtClassAndDeclaredRole) {
    test::uiApp();
    QWidget parent;
    // Every object is parented to parent, which deletes them at the end. controlKindOf also takes
    // a QTimer, which is not a widget, and classes it as Skipped, as it does a horizontal line
    // frame.
    EXPECT_EQ(controlKindOf(new QPushButton(&parent)), ControlKind::Captioned);
    EXPECT_EQ(controlKindOf(new QSpinBox(&parent)), ControlKind::TooltipOnly);
    EXPECT_EQ(controlKindOf(new QScrollBar(&parent)), ControlKind::Other);
    EXPECT_EQ(controlKindOf(new QTimer(&parent)), ControlKind::Skipped);
    auto* line = new QFrame(&parent);
    line->setFrameShape(QFrame::HLine);
    EXPECT_EQ(controlKindOf(line), ControlKind::Skipped);
    auto* picture = new QLabel(&parent);
    picture->setProperty("controlKind", "picture");
    // The controlKind property moves a QLabel to TooltipOnly.
    EXPECT_EQ(controlKindOf(picture), ControlKind::TooltipOnly);
}

} // namespace
