// The options dialog's engine: what it shows on opening, its visibility rules, the checks of the
// numeric boxes, the exposure-time list, and Save (its order, its values, the reload, and what
// happens when the files cannot be written).

#include "settings/OptionsDialog.h"
#include "mount/MountConnection.h"
#include "platform/ProfileFile.h"
#include "settings/DslrTimeList.h"
#include "settings/IniTransaction.h"
#include "settings/OptionValidation.h"
#include "settings/PortChoices.h"
#include "settings/SettingsLoader.h"
#include "support/AppFixture.h"
#include "support/SimPlugin.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <gtest/gtest.h>

using namespace orrinel;
using orrinel::test::AppFixture;

namespace {

// The guard sets the default locale for its scope. It restores the C locale, not whatever default
// was set before it.
class LocaleGuard {
public:
    explicit LocaleGuard(const QLocale& l) { QLocale::setDefault(l); }
    ~LocaleGuard() { QLocale::setDefault(QLocale::c()); }
};

// A loaded default configuration, COM1 to COM4 usable, no optional library.
class Options : public ::testing::Test {
protected:
    // The probe answers true only for names added to libraries. Marking COM1 to COM4 as available
    // fills the serial lists with four entries.
    Options() {
        app.ctx.paths.SettingsFilePath = app.settingsFile();
        app.ctx.settingsLoader->setLibraryProbe([this](const QString& name) { return libraries.contains(name); });
        for (int n = 1; n <= 4; ++n)
            app.ctx.mount->ComPortAvailable[n] = true;
    }
    void write(const QString& name, const QByteArray& text) {
        QFile f(app.home.file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        ProfileFile::clearCache();
    }
    // A missing or unreadable file reads as empty, which tells the tests that nothing was written.
    QByteArray read(const QString& name) const {
        QFile f(app.home.file(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // "<missing>" as the default tells a key that is absent from a key stored empty.
    QString key(const QString& file, const QString& section, const QString& k) const {
        return ProfileFile::readString(section, k, QStringLiteral("<missing>"), 100, app.home.file(file));
    }
    // Each call reloads the list and the settings from the files and replaces any earlier dialog,
    // so files written between calls are picked up.
    OptionsDialog& open() {
        app.ctx.settingsLoader->LoadConfigurationList();
        app.ctx.settingsLoader->LoadSettings();
        dialog = std::make_unique<OptionsDialog>(app.ctx);
        dialog->setLibraryProbe([this](const QString& name) { return libraries.contains(name); });
        dialog->open();
        return *dialog;
    }
    ControlModel& ui() { return dialog->controls(); }
    // Names with a hyphen are option buttons and are always set checked; other names are check
    // boxes and are toggled. userChanged then runs the dialog's reactions, as a real click would.
    void click(const QString& name) {
        ui().setChecked(name, name.contains(u'-') ? true : !ui().isChecked(name));
        dialog->userChanged(name);
    }
    // Only the text changes here, with no userChanged call; validation and Save read the boxes
    // directly.
    void type(const QString& box, const QString& text) { ui().setText(box, text); }
    // The whole log line must match exactly, not just a part of it.
    bool logged(const QString& line) const { return app.events().contains(QStringLiteral("log:") + line); }

    AppFixture app;
    QStringList libraries;
    std::unique_ptr<OptionsDialog> dialog;
};

TEST_F(Options, OpeningShowsTheDefaultConfiguration) {
    open();
    const std::pair<const char*, const char*> boxes[] = {
        {"Guidescope", "800"},      {"PixelX", "5.6"},         {"PixelY", "5.6"},          {"MinErrorDE", "0"},
        {"MinerrorRA", "0"},        {"TextDelay", "50"},       {"TextLimit", "0"},         {"TextMaxExposure", "5"},
        {"MaxSlew", "1000"},        {"TextRAMoveTime", "5000"}, {"TextDEMoveTime", "5000"}, {"TextCalCycles", "1"},
        {"Textdither", "0"},        {"TextSpeedAscom", "20"},  {"TextSbigParallel", "0"},  {"TextSbigEthernet", "0.0.0.0"},
        {"TextAscomTelescope", ""},
    };
    for (const auto& [box, text] : boxes)
        EXPECT_EQ(ui().text(box), text) << box;
    const std::pair<const char*, int> groups[] = {
        {"OptionASCOMProto", 0}, {"OptionInterMove", 1}, {"Option4", 6},  {"Option3", 7},   {"Option6", 5},
        {"Option7", 4},          {"OptionCaptureMode", 0}, {"OptionWebcam", 0}, {"OptionDLSR", 0}, {"CamTimer", 1},
    };
    // SelectedOptionIndex gives the index of the checked member of a group of option buttons.
    for (const auto& [group, index] : groups)
        EXPECT_EQ(dialog->SelectedOptionIndex(group), index) << group;
    EXPECT_TRUE(ui().isChecked("Option4-6") && !ui().isChecked("Option4-0"));

    // The default interface 1 is the parallel port, so only its frame shows.
    EXPECT_TRUE(ui().isVisible(OptionsDialog::kFrameMovePort));
    for (const QString& hidden : {OptionsDialog::kFrameAscom, OptionsDialog::kFrameMasterMount,
                                  OptionsDialog::kFrameLX200, OptionsDialog::kFrameSBIG,
                                  OptionsDialog::kFrameDLSRTimes, QStringLiteral("TextSpeedAscom")})
        EXPECT_FALSE(ui().isVisible(hidden)) << hidden.toStdString();
    // The default address 888 (0x378) shows as the first of the four standard entries.
    EXPECT_EQ(ui().text("ComboLPTportTelescope"), "&H378 (LPT1)");
    EXPECT_EQ(ui().items("ComboLPTportTelescope").size(), 4);
    EXPECT_TRUE(ui().isChecked("Checkra") && ui().isChecked("Checkde") && ui().isChecked("Checkback"));
    EXPECT_TRUE(ui().isChecked("CheckRADESameTime") && ui().isChecked("CheckGuideimmediatelly"));
    EXPECT_FALSE(ui().isEnabled("OptionInterMove-0")); // no ASCOM platform here
    EXPECT_FALSE(ui().isVisible("OptionInterMove-5"));
    EXPECT_FALSE(ui().isVisible("OptionCaptureMode-3")); // no plug-in
    EXPECT_FALSE(ui().isEnabled("OptionCaptureMode-1"));
    EXPECT_FALSE(ui().isEnabled("OptionDLSR-4"));
    EXPECT_EQ(ui().items("ListDLSRTimes"),
              QStringList({"0060", "0120", "0300", "0600", "0900", "1200", "1800", "2400", "3600"}));
    // The second argument is what value() returns when nothing is selected.
    EXPECT_EQ(ui().value("ComboCFW", -1), 3);
    EXPECT_EQ(ui().value("ComboSBIGLinkType", -1), 3);
    // Serial lists offer the usable ports with their devices; LX200 on COM1, the shutter on COM1.
    EXPECT_EQ(ui().items("ComboLX200Port").value(2), "COM3 (/dev/ttyS2)");
    EXPECT_EQ(ui().value("ComboLX200Port", -1), 0);
    EXPECT_EQ(ui().value("ComboSERPortMasterMount", -1), -1); // COM0 is no port
}

TEST_F(Options, ParallelPortAddressesInBothNotations) {
    struct Case {
        int address;
        int selected;
        const char* shown;
    };
    // The four standard addresses select entries 0 to 3. Any other address is added as a fifth
    // entry, index 4, shown only in hex.
    for (const Case& c : {Case{888, 0, "&H378 (LPT1)"}, Case{632, 1, "&H278 (LPT2)"}, Case{956, 2, "&H3BC (LPT3)"},
                          Case{700, 3, "&H2BC (LPT4)"}, Case{1000, 4, "&H3E8"}, Case{0x3F8, 4, "&H3F8"}}) {
        const PortChoices list = setLPTs(c.address);
        EXPECT_EQ(list.selected, c.selected) << c.address;
        EXPECT_EQ(list.items.value(list.selected), c.shown) << c.address;
        // Reading the shown text back must give the address again.
        EXPECT_EQ(readLPTval(list.items.value(list.selected)), c.address) << c.address;
    }
    // readLPTval trims the text and reads "&H" hex in any case. It stops at the first non-digit
    // (12abc gives 12), rounds decimals (888.6 gives 889) and caps at 65535. Negative or
    // non-numeric text gives 0.
    const std::pair<const char*, int> typed[] = {
        {"1000", 1000}, {" &h3e8", 1000}, {"&H378 (LPT1)", 888}, {"888.6", 889}, {"12abc", 12},
        {"abc", 0},     {"", 0},          {"-5", 0},             {"&HFFFFF", 65535},
    };
    for (const auto& [text, address] : typed)
        EXPECT_EQ(readLPTval(text), address) << text;
    // The port number follows "COM". With a list index of -1 the result is 0 whatever the text
    // says.
    EXPECT_EQ(readcomval("COM12 (/dev/ttyUSB7)", 3), 12);
    EXPECT_EQ(readcomval("COM12", -1), 0);

    // Through the dialog: a stored 1000 shows as a fifth entry and is saved back as 1000.
    write("config1.ini", "[Guide]\nLPTPortMove=1000\n");
    open();
    // A stored 1000 is not a standard address, so it becomes a fifth entry and is selected.
    EXPECT_EQ(ui().items("ComboLPTportTelescope").size(), 5);
    EXPECT_EQ(ui().value("ComboLPTportTelescope", -1), 4);
    EXPECT_EQ(ui().text("ComboLPTportTelescope"), "&H3E8");
    ASSERT_TRUE(dialog->CommandSave_Click());
    EXPECT_EQ(key("config1.ini", "Guide", "LPTPortMove"), "1000");
    EXPECT_TRUE(logged("Storeing LPT:ComboLPTportTelescope Port:1000 Index:4"));
    EXPECT_EQ(app.ctx.settings.LPTPortMove, 1000);
}

TEST_F(Options, NumericBoxesRefuseTextsOutsideTheirRange) {
    struct Case {
        const char* box;
        const char* text;
        bool accepted;
    };
    // Guidescope accepts above 10 and up to 1000000. The ASCOM speed is rounded half to even and
    // must be 1 to 500, so 0.5 becomes 0 and is refused while 1.5 becomes 2. The Ethernet box
    // accepts any text here.
    const Case pointLocale[] = {
        {"Guidescope", "10", false},     {"Guidescope", "10.5", true},    {"Guidescope", "1000000", true},
        {"Guidescope", "1000001", false}, {"Guidescope", "abc", false},   {"Guidescope", "", false},
        // A lone comma is the decimal comma of another locale, as when reading settings files.
        {"Guidescope", "10,5", true},    {"TextSpeedAscom", "500", true}, {"TextSpeedAscom", "501", false},
        {"TextSpeedAscom", "0.5", false}, {"TextSpeedAscom", "1.5", true}, {"MaxSlew", "9", false},
        {"MaxSlew", "60000", true},      {"TextCalCycles", "0", false},   {"TextCalCycles", "10", true},
        {"TextRAMoveTime", "32001", false}, {"PixelX", "-0.1", false},    {"Textdither", "100", true},
        {"TextMaxExposure", "600.5", false}, {"MinerrorRA", "1000", true}, {"TextLimit", "1e3", true},
        {"TextSbigEthernet", "anything", true},
    };
    for (const Case& c : pointLocale)
        EXPECT_EQ(optionValueAccepted(c.box, c.text), c.accepted) << c.box << " " << c.text;

    // Under a German locale the comma is the decimal sign, and rounding and ranges stay the same.
    LocaleGuard german(QLocale(QLocale::German, QLocale::Germany));
    const Case commaLocale[] = {
        {"TextSpeedAscom", "0,5", false}, // rounds to 0
        {"TextSpeedAscom", "500", true},
        {"TextSpeedAscom", "501", false},
        {"Guidescope", "10,5", true},
        {"Guidescope", "10", false},
        {"PixelX", "7,4", true},
    };
    for (const Case& c : commaLocale)
        EXPECT_EQ(optionValueAccepted(c.box, c.text), c.accepted) << c.box << " " << c.text;

    // A refused box blocks Save, and nothing is written.
    open();
    // Choosing ASCOM with protocol 1 makes the speed box visible, so its value counts for Save.
    click("OptionInterMove-0");
    click("OptionASCOMProto-1");
    type("TextSpeedAscom", "0,5");
    EXPECT_FALSE(dialog->validate("TextSpeedAscom"));
    EXPECT_EQ(dialog->firstRefusedBox(), "TextSpeedAscom");
    EXPECT_FALSE(dialog->CommandSave_Click());
    EXPECT_FALSE(dialog->isClosed());
    // config1.ini was never created, so the empty read proves that nothing was saved.
    EXPECT_TRUE(read("config1.ini").isEmpty());
    type("TextSpeedAscom", "500");
    EXPECT_TRUE(dialog->CommandSave_Click());
    EXPECT_EQ(key("config1.ini", "Global", "ASCOMSpeed"), "500");
    EXPECT_EQ(key("config1.ini", "Guide", "Interface"), "0");

    // A box the user cannot see (the speed of MoveAxis while another interface is chosen, the
    // pixel size of a plug-in camera) never blocks Save, whatever the file held.
    write("config1.ini", "[Global]\nASCOMSpeed=0\nASCOMProtokoll=1\n");
    // The file holds a speed of 0, but the default interface hides the speed box, so nothing is
    // refused until ASCOM is chosen.
    open();
    EXPECT_EQ(ui().text("TextSpeedAscom"), "0");
    EXPECT_TRUE(dialog->firstRefusedBox().isEmpty());
    click("OptionInterMove-0");
    EXPECT_EQ(dialog->firstRefusedBox(), "TextSpeedAscom");
    click("OptionInterMove-1");
    // The plug-in capture mode hides the pixel frame, so an invalid pixel size there does not
    // block Save.
    click("OptionCaptureMode-3");
    type("PixelX", "-1");
    EXPECT_TRUE(dialog->CommandSave_Click());
}

TEST_F(Options, VisibilityRulesFollowTheChoices) {
    open();
    struct Frames {
        int choice;
        bool movePort, ascom, master, lx200;
    };
    // Each interface shows at most one of the four frames: ASCOM for 0, move port for 1, master
    // mount for 3 and LX200 for 4. Choices 2 and 6 show none of them.
    for (const Frames& f : {Frames{0, false, true, false, false}, Frames{1, true, false, false, false},
                            Frames{2, false, false, false, false}, Frames{3, false, false, true, false},
                            Frames{4, false, false, false, true}, Frames{6, false, false, false, false}}) {
        click(QStringLiteral("OptionInterMove-%1").arg(f.choice));
        EXPECT_EQ(ui().isVisible(OptionsDialog::kFrameMovePort), f.movePort) << f.choice;
        EXPECT_EQ(ui().isVisible(OptionsDialog::kFrameAscom), f.ascom) << f.choice;
        EXPECT_EQ(ui().isVisible(OptionsDialog::kFrameMasterMount), f.master) << f.choice;
        EXPECT_EQ(ui().isVisible(OptionsDialog::kFrameLX200), f.lx200) << f.choice;
    }
    click("OptionASCOMProto-1");
    EXPECT_TRUE(ui().isVisible("TextSpeedAscom") && ui().isVisible(OptionsDialog::kLabelSpeedAscom));

    // Long-exposure frames by driver and mode: the maximum exposure shows for the cooled camera
    // and the plug-in always, for a webcam only with a modification; the pixel size hides only
    // for the plug-in.
    struct Imager {
        int driver, webcam;
        bool webcamFrame, sbig, hint, scParallel, scSerial, maxExposure, pixel;
    };
    // The webcam choice is clicked only for drivers 0 and 1. Choice 1 shows the parallel frame and
    // choice 2 the serial frame, while choice 3 shows neither but still shows the hint and the
    // maximum exposure.
    for (const Imager& c : {Imager{0, 0, true, false, false, false, false, false, true},
                            Imager{0, 1, true, false, true, true, false, true, true},
                            Imager{1, 2, true, false, true, false, true, true, true},
                            Imager{0, 3, true, false, true, false, false, true, true},
                            Imager{2, 0, false, true, false, false, false, true, true},
                            Imager{3, 0, false, false, false, false, false, true, false}}) {
        click(QStringLiteral("OptionCaptureMode-%1").arg(c.driver));
        if (c.driver < 2) click(QStringLiteral("OptionWebcam-%1").arg(c.webcam));
        const QString at = QStringLiteral("driver %1 webcam %2").arg(c.driver).arg(c.webcam);
        EXPECT_EQ(ui().isVisible(OptionsDialog::kFrameWebcam), c.webcamFrame) << at.toStdString();
        EXPECT_EQ(ui().isVisible(OptionsDialog::kFrameSBIG), c.sbig) << at.toStdString();
        EXPECT_EQ(ui().isVisible(OptionsDialog::kLabelFramerate), c.hint) << at.toStdString();
        EXPECT_EQ(ui().isVisible(OptionsDialog::kFrameSCParallel), c.scParallel) << at.toStdString();
        EXPECT_EQ(ui().isVisible(OptionsDialog::kFrameSCSerial), c.scSerial) << at.toStdString();
        for (const QString& name : {QStringLiteral("TextMaxExposure"), OptionsDialog::kLabelMaxExposure,
                                    OptionsDialog::kLabelSec})
            EXPECT_EQ(ui().isVisible(name), c.maxExposure) << at.toStdString() << " " << name.toStdString();
        EXPECT_EQ(ui().isVisible(OptionsDialog::kFramePixel), c.pixel) << at.toStdString();
    }

    // The advanced check box shows the AMP and second frame boxes, logs its new state, and hides
    // them again when cleared.
    click("CheckWebcamAdvanced");
    EXPECT_TRUE(ui().isVisible(OptionsDialog::kFrameAMP) && ui().isVisible(OptionsDialog::kFrameFrame2));
    EXPECT_TRUE(logged("CheckWebcamAdvanced: 1"));
    click("CheckWebcamAdvanced");
    EXPECT_FALSE(ui().isVisible(OptionsDialog::kFrameFrame1));

    // Mode 1 shows the parallel frame and mode 3 the serial frame; every mode except 0 shows the
    // time list.
    for (int mode = 0; mode <= 4; ++mode) {
        click(QStringLiteral("OptionDLSR-%1").arg(mode));
        EXPECT_EQ(ui().isVisible(OptionsDialog::kFrameDLSRParallel), mode == 1) << mode;
        EXPECT_EQ(ui().isVisible(OptionsDialog::kFrameDLSRSerial), mode == 3) << mode;
        EXPECT_EQ(ui().isVisible(OptionsDialog::kFrameDLSRTimes), mode != 0) << mode;
    }

    // The combo change is logged under the name "Comboportguidecam", as it stands.
    ui().setValue("ComboLPTportguidecam", 2);
    dialog->userChanged("ComboLPTportguidecam");
    EXPECT_TRUE(logged("Comboportguidecam: 2"));
}

TEST_F(Options, ChoicesWithoutATransportStaySelectableAndSaySo) {
    open();
    // Choice 5 can still be selected and is logged as having no transport. Choices 2 and 1 below
    // log no such line.
    click("OptionInterMove-5");
    EXPECT_EQ(dialog->SelectedOptionIndex("OptionInterMove"), 5);
    EXPECT_TRUE(logged("Options: OptionInterMove 5 (Sbig) is not built into this version yet; "
                       "it is saved but drives nothing"));
    click("OptionInterMove-2");
    EXPECT_FALSE(logged("Options: OptionInterMove 2 (GPUSB (Shoestring)) is not built into this version yet; "
                        "it is saved but drives nothing"));
    click("OptionInterMove-1");
    EXPECT_FALSE(logged("Options: OptionInterMove 1 (Parallel Port) is not built into this version yet; "
                        "it is saved but drives nothing"));
    ASSERT_TRUE(dialog->CommandSave_Click());
    EXPECT_EQ(key("config1.ini", "Guide", "Interface"), "1");
}

TEST_F(Options, ClearingEnableDeClearsAndDisablesBacklash) {
    open();
    // Checkde starts checked, so this click clears it, which also clears and disables Checkback.
    // Checking it again enables backlash but leaves it unchecked.
    click("Checkde");
    EXPECT_FALSE(ui().isChecked("Checkback"));
    EXPECT_FALSE(ui().isEnabled("Checkback"));
    click("Checkde");
    EXPECT_TRUE(ui().isEnabled("Checkback"));
    EXPECT_FALSE(ui().isChecked("Checkback"));
    // A third click clears DE again, so both keys are saved as 0.
    click("Checkde");
    ASSERT_TRUE(dialog->CommandSave_Click());
    EXPECT_EQ(key("config1.ini", "Calibrate", "Backlash"), "0");
    EXPECT_EQ(key("config1.ini", "Calibrate", "EN_DE"), "0");

    // Opened with DE calibration off, backlash detection starts disabled.
    open();
    EXPECT_FALSE(ui().isEnabled("Checkback"));
}

TEST_F(Options, ChoosingTheCooledCameraForcesNoModifiedWebcam) {
    write("config1.ini", "[CAM]\nWEBCAM=1\n");
    open();
    EXPECT_EQ(dialog->SelectedOptionIndex("OptionWebcam"), 1);
    // The cooled camera driver resets the webcam choice to 0 and hides the webcam frame.
    click("OptionCaptureMode-2");
    EXPECT_EQ(dialog->SelectedOptionIndex("OptionWebcam"), 0);
    EXPECT_FALSE(ui().isVisible(OptionsDialog::kFrameWebcam));
    ASSERT_TRUE(dialog->CommandSave_Click());
    EXPECT_EQ(key("config1.ini", "CAM", "WEBCAM"), "0");
    EXPECT_EQ(key("config1.ini", "CAM", "CaptureDriver"), "2");
    // The running driver cannot change until the next start: the reload says so.
    EXPECT_EQ(app.prompts.script.messages(),
              QStringList({"Mode of capturing changed, please restart the program!"}));
    // The file now holds driver 2, but the loaded settings keep the running CaptureVideo driver.
    EXPECT_EQ(app.ctx.settings.CaptureDriver, CaptureVideo);
}

TEST_F(Options, ExposureTimeList) {
    struct Answer {
        std::optional<QString> typed;
        const char* added; // "" adds nothing
    };
    // add rounds half to even (44.5 gives 44, 45.5 gives 46) and zero-pads to four digits after
    // the sign, as in -0005. Values above 32767, text that is not a number, and a cancelled prompt
    // add nothing and return a negative row.
    const Answer answers[] = {
        {QStringLiteral("45"), "0045"},  {QStringLiteral("44.5"), "0044"}, {QStringLiteral("45.5"), "0046"},
        {QStringLiteral("12000"), "12000"}, {QStringLiteral("-5"), "-0005"}, {QStringLiteral("32767"), "32767"},
        {QStringLiteral("32768"), ""},   {QStringLiteral("abc"), ""},     {QStringLiteral(""), ""},
        {std::nullopt, ""},
    };
    for (const Answer& a : answers) {
        DslrTimeList list;
        const int row = list.add(a.typed);
        EXPECT_EQ(row >= 0 ? list.items().value(row) : QString(), QLatin1String(a.added))
            << a.typed.value_or("<cancelled>").toStdString();
    }
    EXPECT_EQ(DslrTimeList::format(60), "0060");

    // Through the dialog: the prompt, the sorted list, the deletion and the save.
    write("settings.ini", "[DLSR]\nTIME=3\nTIME_0=600\nTIME_1=300\nTIME_2=60\nTIME_3=999\n");
    open();
    EXPECT_EQ(ui().items("ListDLSRTimes"), QStringList({"0060", "0300", "0600"}));
    // Row 2 is 0600 in the sorted list.
    ui().setValue("ListDLSRTimes", 2);
    dialog->CommandDeleteTime_Click();
    EXPECT_EQ(ui().items("ListDLSRTimes"), QStringList({"0060", "0300"}));
    ui().setValue("ListDLSRTimes", -1);
    dialog->CommandDeleteTime_Click(); // nothing selected: nothing removed
    EXPECT_EQ(ui().items("ListDLSRTimes").size(), 2);

    // The scripted answer is what the input prompt returns, and the prompt's title and text are
    // recorded.
    app.prompts.script.answer("90");
    dialog->CommandAddDlsr_Click();
    const auto& input = app.prompts.script.records().back();
    EXPECT_EQ(input.kind, ScriptedPrompts::Kind::Input);
    EXPECT_EQ(input.title, "Exposuretime");
    EXPECT_EQ(input.text, "Enter Exposuretime in sec");
    EXPECT_EQ(ui().items("ListDLSRTimes"), QStringList({"0060", "0090", "0300"}));
    // The new time is inserted at its sorted place and selected.
    EXPECT_EQ(ui().value("ListDLSRTimes", -1), 1);
    ui().setValue("ListDLSRTimes", 1);
    dialog->CommandDeleteTime_Click();

    ASSERT_TRUE(dialog->CommandSave_Click());
    // Save writes the count and the remaining times as plain numbers without padding.
    EXPECT_EQ(key("settings.ini", "DLSR", "TIME"), "2");
    EXPECT_EQ(key("settings.ini", "DLSR", "TIME_0"), "60");
    EXPECT_EQ(key("settings.ini", "DLSR", "TIME_1"), "300");
    EXPECT_EQ(key("settings.ini", "DLSR", "TIME_3"), "999"); // left from the longer list, unread
}

TEST_F(Options, EthernetAddressIsSavedOnlyWhenItIsAnAddress) {
    write("config1.ini", "[SBIG]\nethernetAddress=167772162\n");
    open();
    // The stored integer is shown in dotted form, first byte first: 167772162 gives 10.0.0.2.
    EXPECT_EQ(ui().text("TextSbigEthernet"), "10.0.0.2");
    auto ethernetWrite = [this]() -> QString {
        for (const IniWrite& w : dialog->saveWrites())
            if (w.key == QLatin1String("ethernetAddress")) return w.value;
        return QStringLiteral("<not written>");
    };
    const std::pair<const char*, const char*> cases[] = {
        {"192.168.1.20", "-1062731500"}, {"10.0.0.2", "167772162"},     {" 127.0.0.1 ", "2130706433"},
        {"192.168.1", "<not written>"},  {"192.168.1.20.5", "<not written>"}, {"192.168.1.300", "<not written>"},
        {"a.b.c.d", "<not written>"},    {"", "<not written>"},
    };
    for (const auto& [typed, value] : cases) {
        type("TextSbigEthernet", typed);
        EXPECT_EQ(ethernetWrite(), value) << typed;
    }
    EXPECT_TRUE(logged("Options: Ethernet address \"192.168.1\" is not four numbers 0..255; the stored address "
                       "is kept"));
    type("TextSbigEthernet", "192.168.1");
    ASSERT_TRUE(dialog->CommandSave_Click());
    // The invalid text skips the key, so the stored address stays in the file and in the settings.
    EXPECT_EQ(key("config1.ini", "SBIG", "ethernetAddress"), "167772162");
    EXPECT_EQ(app.ctx.settings.ethernetAddress, 167772162);
}

TEST_F(Options, SaveWritesEveryKeyInItsOrderThenReloads) {
    open();
    const QString config = app.home.file("config1.ini");
    const QString settings = app.settingsFile();
    QStringList order;
    // saveWrites lists the planned writes without writing them; keys for the settings file get a
    // prefix here. Nine TIME entries follow because the default list has nine times.
    for (const IniWrite& w : dialog->saveWrites())
        order << (w.file == settings ? QStringLiteral("settings:") : QString()) + w.section + u'/' + w.key;
    EXPECT_EQ(order,
              QStringList({"Global/guidescope",
                           "Global/minerrorRA",
                           "Global/minerrorDE",
                           "Global/delayafterslew",
                           "Global/pixelX",
                           "Global/pixelY",
                           "Global/Alarm",
                           "Global/MaxExposureTime",
                           "Global/maxslewtime",
                           "Calibrate/EN_DE",
                           "Calibrate/EN_RA",
                           "Calibrate/Backlash",
                           "Calibrate/RATime",
                           "Calibrate/DETime",
                           "Calibrate/CalCycles",
                           "Global/MasterMountPort",
                           "Global/LX200Port",
                           "Global/CheckLX200MoveGuide",
                           "Global/ASCOMProtokoll",
                           "Global/ASCOMSpeed",
                           "Global/RADESameTime",
                           "Global/AdaptiveFilter",
                           "Global/CheckGuideimmediatelly",
                           "Guide/Interface",
                           "Guide/LPTPortMove",
                           "Guide/DEM",
                           "Guide/DEP",
                           "Guide/RAP",
                           "Guide/RAM",
                           "CAM/WEBCAM",
                           "CAM/SCLPTMODPORT",
                           "CAM/SCLPTMODADVANCED",
                           "CAM/SHUTTER",
                           "CAM/AMP",
                           "CAM/FRAME1",
                           "CAM/FRAME2",
                           "CAM/SCSERMODPORT",
                           "CAM/SHUTTERSER",
                           "CAM/SCSERMODSHUTTERINV",
                           "CAM/CaptureDriver",
                           "DLSR/DLSR",
                           "DLSR/LPTPortDLSR",
                           "DLSR/CAMTIMER",
                           "DLSR/DitherVal",
                           "DLSR/SERPortDLSR",
                           "DLSR/SERSHUTTERINV",
                           "DLSR/SERSHUTTERNum",
                           "settings:DLSR/TIME",
                           "settings:DLSR/TIME_0",
                           "settings:DLSR/TIME_1",
                           "settings:DLSR/TIME_2",
                           "settings:DLSR/TIME_3",
                           "settings:DLSR/TIME_4",
                           "settings:DLSR/TIME_5",
                           "settings:DLSR/TIME_6",
                           "settings:DLSR/TIME_7",
                           "settings:DLSR/TIME_8",
                           "SBIG/CFWNR",
                           "SBIG/LinkType",
                           "SBIG/ParallelPort",
                           "SBIG/ethernetAddress"}));

    // Edited values reach the file as the box texts (pixel sizes in nanometres) and come back
    // through the reload.
    type("Guidescope", "1234.5");
    // A pixel size is written in nanometres: 7.4 becomes 7400, and the untouched 5.6 becomes 5600.
    type("PixelX", "7.4");
    type("MaxSlew", "1500");
    click("OptionInterMove-6");
    click("Option7-3");
    ui().setValue("ComboLX200Port", 2);
    // Hex text typed into the combo is read as an address: &H3F8 is saved as 1016.
    type("ComboLPTportguidecam", "&H3F8");
    click("OptionSERShutterWebcam-1");
    app.events(); // (nothing to flush; the log is recorded as it happens)
    ASSERT_TRUE(dialog->CommandSave_Click());
    EXPECT_TRUE(dialog->isClosed());
    const std::pair<const char*, const char*> written[] = {
        {"guidescope", "1234.5"}, {"pixelX", "7400"}, {"pixelY", "5600"}, {"maxslewtime", "1500"},
        {"LX200Port", "3"},       {"MasterMountPort", "0"},
    };
    for (const auto& [k, v] : written)
        EXPECT_EQ(key("config1.ini", "Global", k), v) << k;
    EXPECT_EQ(key("config1.ini", "Guide", "Interface"), "6");
    EXPECT_EQ(key("config1.ini", "Guide", "RAM"), "3");
    EXPECT_EQ(key("config1.ini", "CAM", "SCLPTMODPORT"), "1016");
    EXPECT_EQ(key("config1.ini", "CAM", "SHUTTERSER"), "1");
    const GuideSettings& s = app.ctx.settings;
    EXPECT_FLOAT_EQ(s.guidescope, 1234.5f);
    EXPECT_FLOAT_EQ(s.pixelX, 7.4f);
    // The file holds 1500, and the reloaded setting holds 150.
    EXPECT_EQ(s.maxslewtime, 150);
    EXPECT_EQ(s.LX200Port, 3);
    EXPECT_EQ(s.RAMask, 8 + 32);
    EXPECT_TRUE(logged("Storeing com:ComboLX200Port Port:3 Index:2"));
    EXPECT_TRUE(logged("Storeing com:ComboSERPortMasterMount Port:0 Index:-1"));
    EXPECT_EQ(s.Interface, InterfacePlugin);
    // Save keeps the same configuration file path.
    EXPECT_EQ(config, app.ctx.paths.ConfigFilePath);
}

TEST_F(Options, SaveThatCannotWriteChangesNothing) {
    write("config1.ini", "[Global]\nguidescope=900\n");
    write("settings.ini", "[Setup]\nVersion=2.0.25\n");
    open();
    type("Guidescope", "1000");

    // settings.ini is written after the configuration file: when it fails, the configuration
    // file is put back byte for byte.
    QFile::remove(app.settingsFile());
    // The settings file is now a folder, so its write fails after config1.ini was written, and
    // config1.ini must be rolled back.
    ASSERT_TRUE(QDir().mkpath(app.settingsFile())); // a folder where the file should be
    const QByteArray before = read("config1.ini");
    EXPECT_FALSE(dialog->CommandSave_Click());
    EXPECT_FALSE(dialog->isClosed());
    EXPECT_EQ(read("config1.ini"), before);
    // The failed save does not reload, so memory keeps the old guidescope value.
    EXPECT_FLOAT_EQ(app.ctx.settings.guidescope, 900.0f);
    ASSERT_EQ(app.prompts.script.messages().size(), 1);
    EXPECT_TRUE(app.prompts.script.messages()[0].startsWith("The settings could not be saved:"));

    // The configuration file itself gone and replaced by a folder: nothing is written at all.
    ASSERT_TRUE(QDir().rmdir(app.settingsFile()));
    QFile::remove(app.home.file("config1.ini"));
    // With config1.ini a folder, the first write fails before the settings file is touched, so
    // that file is not created.
    ASSERT_TRUE(QDir().mkpath(app.home.file("config1.ini")));
    EXPECT_FALSE(dialog->CommandSave_Click());
    EXPECT_FALSE(QFileInfo::exists(app.settingsFile()));

    // Vanished between opening and Save: the file is written anew with the dialog's values.
    ASSERT_TRUE(QDir().rmdir(app.home.file("config1.ini")));
    // Once the folder is gone, Save creates config1.ini with the values still held by the dialog.
    EXPECT_TRUE(dialog->CommandSave_Click());
    EXPECT_EQ(key("config1.ini", "Global", "guidescope"), "1000");
    EXPECT_FLOAT_EQ(app.ctx.settings.guidescope, 1000.0f);
}

TEST_F(Options, PluginChoicesCarryThePluginsNames) {
    test::SimPlugin sim;
    ASSERT_TRUE(sim.load(app.ctx));
    // The simulator plug-in is loaded and the probe reports the interface library, so both plug-in
    // choices appear with the names the plug-in gives.
    libraries << QStringLiteral("interface.dll");
    open();
    EXPECT_TRUE(logged("Settings: interface found"));
    EXPECT_TRUE(logged("interface: is camera"));
    EXPECT_TRUE(logged("interface: is telescope"));
    EXPECT_TRUE(ui().isVisible("OptionCaptureMode-3"));
    EXPECT_EQ(ui().text("OptionCaptureMode-3"), "Orrinel simulator camera");
    EXPECT_FALSE(ui().toolTip("OptionCaptureMode-3").isEmpty());
    EXPECT_TRUE(ui().isVisible("OptionInterMove-6"));
    EXPECT_EQ(ui().text("OptionInterMove-6"), "Orrinel simulator mount");
}

TEST_F(Options, DoubleClickEditsABoxWithTheKeypad) {
    open();
    app.prompts.script.answer("1200");
    // The number pad opens with the box's current text and uses the caption as its title. An
    // answer replaces the box text.
    dialog->EnterNumber("Guidescope", "Focallength Guidescope:");
    EXPECT_EQ(ui().text("Guidescope"), "1200");
    const auto& pad = app.prompts.script.records().back();
    EXPECT_EQ(pad.kind, ScriptedPrompts::Kind::NumberPad);
    EXPECT_EQ(pad.title, "Focallength Guidescope:");
    EXPECT_EQ(pad.text, "800");
    app.prompts.script.answer(std::nullopt); // Cancel leaves the box as it was
    dialog->EnterNumber("Guidescope", "Focallength Guidescope:");
    EXPECT_EQ(ui().text("Guidescope"), "1200");
    // keypadLabel maps a box to the label whose caption the number pad uses.
    EXPECT_EQ(OptionsDialog::keypadLabel("PixelY"), "LabelPixelSize");
    EXPECT_EQ(OptionsDialog::keypadLabel("TextMaxExposure"), "Label17");
}

} // namespace

namespace {

TEST(IniTransaction, WritesOnlyWhatChangesAndAllOrNothing) {
    orrinel::test::TempHome home;
    const QString a = home.file("a.ini");
    const QString b = home.file("b.ini");
    {
        QFile f(a);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A comment line, CRLF line ends and spaces around "=" test whether an unchanged key
        // leaves the hand-written file byte for byte.
        f.write("; my notes\r\n[Global]\r\nguidescope = 800\r\n");
    }
    ProfileFile::clearCache();
    const QByteArray before = [&] {
        QFile f(a);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // The same value: the hand-written line stays as it is.
    ASSERT_TRUE(writeAllOrNothing({{a, "Global", "guidescope", "800"}}));
    QFile f(a);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    f.close();

    // A failure in the second file puts the first one back and creates nothing.
    ASSERT_TRUE(QDir().mkpath(b)); // a folder where the file should be
    QString why;
    // The third write fails on the folder, so both writes already done to a.ini are undone and a
    // reason is given.
    EXPECT_FALSE(writeAllOrNothing({{a, "Global", "guidescope", "900"}, {a, "Global", "pixelX", "7400"},
                                    {b, "DLSR", "TIME", "2"}},
                                   &why));
    EXPECT_FALSE(why.isEmpty());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    f.close();
    const QString c = home.file("c.ini");
    // c.ini is written first, but b fails, so c.ini is not left behind.
    EXPECT_FALSE(writeAllOrNothing({{c, "S", "k", "v"}, {b, "S", "k", "v"}}));
    EXPECT_FALSE(QFile::exists(c));
}

} // namespace
