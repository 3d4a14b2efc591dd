/*
 * Drives the options dialog's form. open() copies the loaded settings and a few config-file keys
 * into form2_ controls, then applies rules that show only the frames matching the selected mount
 * interface, ASCOM protocol, capture driver, webcam mode and DLSR mode. User clicks arrive through
 * userChanged, which routes a newly checked radio member to its group's handler so the matching
 * rule runs again. Radio groups are controls named "group-index", with group sizes in
 * optionGroups. Saving refuses while any reachable numeric box fails validation, then writes every
 * key as one all-or-nothing change and reloads the settings only on success.
 */
#include "settings/OptionsDialog.h"

#include "app/AppContext.h"
#include "camera/PluginLibrary.h"
#include "mount/MountConnection.h"
#include "platform/ProfileFile.h"
#include "platform/Prompts.h"
#include "platform/RegionalNumber.h"
#include "platform/SerialPorts.h"
#include "settings/ConfigReader.h"
#include "settings/DllAvailable.h"
#include "settings/EthernetAddress.h"
#include "settings/OptionValidation.h"
#include "settings/PortChoices.h"
#include "settings/SettingsLoader.h"
#include "settings/TransportsBuilt.h"
#include "ui/NumericKeypad.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace orrinel {
namespace {

// INI section names shared by the reads in open and the writes in saveWrites.
const QString kGlobal = QStringLiteral("Global");
const QString kCalibrate = QStringLiteral("Calibrate");
const QString kGuide = QStringLiteral("Guide");
const QString kCam = QStringLiteral("CAM");
const QString kDlsr = QStringLiteral("DLSR");
const QString kSbig = QStringLiteral("SBIG");

// Control name of one choice in a radio group, e.g. member("Option4", 3) gives "Option4-3";
// userChanged splits on the last dash to get both parts back.
QString member(const QString& group, int index) {
    return group + u'-' + QString::number(index);
}

// Formats with the user's regional decimal separator, so the text parses again through
// regionalToNumber in validation and save.
QString num(double value) {
    return numberToRegional(value);
}

// English names of the choices, for the debug log.
QString choiceName(const QString& group, int index) {
    static const QHash<QString, QStringList> names = {
        {QStringLiteral("OptionInterMove"),
         {QStringLiteral("Ascom"), QStringLiteral("Parallel Port"), QStringLiteral("GPUSB (Shoestring)"),
          QStringLiteral("Master Mount"), QStringLiteral("LX200"), QStringLiteral("Sbig"),
          QStringLiteral("plug-in")}},
        {QStringLiteral("OptionCaptureMode"),
         {QStringLiteral("VideoForWindows"), QStringLiteral("DirectX"), QStringLiteral("Sbig"),
          QStringLiteral("plug-in")}},
        {QStringLiteral("OptionWebcam"),
         {QStringLiteral("No modified webcam"), QStringLiteral("SC Modified webcam (Parallel Port)"),
          QStringLiteral("SC Modified webcam (Seriell Port)"), QStringLiteral("LX USB (Shoestring)")}},
        {QStringLiteral("OptionDLSR"),
         {QStringLiteral("Disable"), QStringLiteral("Parallel Port"), QStringLiteral("DSUSB (Shoestring)"),
          QStringLiteral("Serial Interface"), QStringLiteral("EOS USB bulb control")}},
    };
    // An unknown group or an index past the list gives an empty string, so the log line then shows
    // empty parentheses.
    return names.value(group).value(index);
}

} // namespace

// Each group's name and number of choices. selectOption and SelectedOptionIndex only act on groups
// listed here: a group left out selects nothing and always reads as 0.
const QList<OptionsDialog::OptionGroup>& OptionsDialog::optionGroups() {
    static const QList<OptionGroup> groups = {
        {"OptionInterMove", 7},  {"OptionASCOMProto", 2}, {"Option4", 8},
        {"Option3", 8},          {"Option6", 8},          {"Option7", 8},
        {"OptionDLSR", 5},       {"CamTimer", 8},         {"OptionSERShutterDLSR", 2},
        {"OptionCaptureMode", 4}, {"OptionWebcam", 4},    {"OptionSHut", 8},
        {"OptionAMP", 8},        {"OptionFRAME1", 8},     {"OptionFRAME2", 8},
        {"OptionSERShutterWebcam", 2},
    };
    return groups;
}

// firstRefusedBox checks the boxes in this order, so when several are refused, the one returned is
// the first in this list.
const QStringList& OptionsDialog::numericBoxes() {
    static const QStringList boxes = {
        QStringLiteral("TextSpeedAscom"),  QStringLiteral("TextRAMoveTime"), QStringLiteral("TextDEMoveTime"),
        QStringLiteral("TextCalCycles"),   QStringLiteral("Guidescope"),     QStringLiteral("MinErrorDE"),
        QStringLiteral("MinerrorRA"),      QStringLiteral("TextDelay"),      QStringLiteral("MaxSlew"),
        QStringLiteral("TextLimit"),       QStringLiteral("Textdither"),     QStringLiteral("TextMaxExposure"),
        QStringLiteral("PixelX"),          QStringLiteral("PixelY"),
    };
    return boxes;
}

// Name of the label control paired with each box; PixelX and PixelY share one, and a box not
// listed, such as TextSpeedAscom, gives an empty string.
QString OptionsDialog::keypadLabel(const QString& box) {
    static const QHash<QString, QString> labels = {
        {QStringLiteral("Guidescope"), QStringLiteral("LabelGuidescope")},
        {QStringLiteral("MinErrorDE"), QStringLiteral("LabelMinErrorDE")},
        {QStringLiteral("MinerrorRA"), QStringLiteral("LabelMinerrorRA")},
        {QStringLiteral("TextDelay"), QStringLiteral("LabelDelay")},
        {QStringLiteral("MaxSlew"), QStringLiteral("LabelMaxSlew")},
        {QStringLiteral("TextLimit"), QStringLiteral("LabelLimit")},
        {QStringLiteral("PixelX"), QStringLiteral("LabelPixelSize")},
        {QStringLiteral("PixelY"), QStringLiteral("LabelPixelSize")},
        {QStringLiteral("TextMaxExposure"), QStringLiteral("Label17")},
        {QStringLiteral("TextRAMoveTime"), QStringLiteral("LabelRAMoveTime")},
        {QStringLiteral("TextDEMoveTime"), QStringLiteral("LabelDEMoveTime")},
        {QStringLiteral("TextCalCycles"), QStringLiteral("LabelCalCycles")},
        {QStringLiteral("Textdither"), QStringLiteral("LabelDither")},
    };
    return labels.value(box);
}

// A position in this list is the value stored: open selects by the stored LinkType, and save
// writes the combo's index, so reordering changes what saved configurations mean.
const QStringList& OptionsDialog::sbigLinkTypes() {
    static const QStringList list = {QStringLiteral("LPT1"), QStringLiteral("LPT2"), QStringLiteral("LPT3"),
                                     QStringLiteral("USB"), QStringLiteral("Ethernet")};
    return list;
}

// As with the link types, the index is what CFWNR stores, so the order must stay fixed.
const QStringList& OptionsDialog::sbigFilterWheels() {
    static const QStringList list = {QStringLiteral("NONE"),  QStringLiteral("CFW2"),   QStringLiteral("CFW5"),
                                     QStringLiteral("CFW8"),  QStringLiteral("CFWL"),   QStringLiteral("CFW402"),
                                     QStringLiteral("AUTO"),  QStringLiteral("CFW6A"),  QStringLiteral("CFW10"),
                                     QStringLiteral("CFW10_SERIAL")};
    return list;
}

OptionsDialog::OptionsDialog(AppContext& ctx) : ctx_(ctx) {
    // Every library check in open and fillPluginChoices goes through this member.
    libraryAvailable_ = [this](const QString& name) { return DllAvailable(ctx_.log, name); };
}

// ---- Controls ----

void OptionsDialog::selectOption(const QString& group, int index) {
    for (const OptionGroup& g : optionGroups()) {
        if (group != QLatin1String(g.name)) continue;
        // An out-of-range stored index is only logged; the loop below then unchecks every member,
        // so the group reads back as 0. For example, a stored Interface of 9 against 7 choices
        // leaves none checked.
        if (index < 0 || index >= g.size)
            ctx_.DebugLog(QStringLiteral("Options: stored ") + group + QStringLiteral(" ") +
                          QString::number(index) + QStringLiteral(" has no choice"));
        for (int i = 0; i < g.size; ++i)
            form2_.setChecked(member(group, i), i == index);
        return;
    }
}

// Returns the first checked member. With nothing checked or an unknown group it returns 0, so 0
// means both "first choice" and "nothing selected".
int OptionsDialog::SelectedOptionIndex(const QString& group) const {
    for (const OptionGroup& g : optionGroups()) {
        if (group != QLatin1String(g.name)) continue;
        for (int i = 0; i < g.size; ++i)
            if (form2_.isChecked(member(group, i))) return i;
    }
    return 0;
}

void OptionsDialog::check(const QString& box, bool on) {
    form2_.setChecked(box, on);
}

void OptionsDialog::setList(const QString& name, const QStringList& items, int selected) {
    form2_.setItems(name, items);
    // A selection outside the list, such as the -1 that fillSerialLists passes for a port no
    // longer present, leaves no row selected, and items.value gives an empty text.
    form2_.setValue(name, selected >= 0 && selected < items.size() ? selected : -1);
    form2_.setText(name, items.value(selected));
}

// ---- Opening ----

void OptionsDialog::open() {
    const GuideSettings& s = ctx_.settings;
    const ConfigReader config(ctx_.paths.ConfigFilePath, ctx_.log);
    // Reset on each open; only CommandSave_Click and CommandClose_Click set it again.
    closed_ = false;

    fillPluginChoices();
    // The Sbig mount choice is always hidden, though selectOption below still checks it when the
    // stored Interface names it.
    form2_.setVisible(member(QStringLiteral("OptionInterMove"), InterfaceSbig), false);

    form2_.setText(QStringLiteral("Guidescope"), num(s.guidescope));
    form2_.setText(QStringLiteral("PixelX"), num(s.pixelX));
    form2_.setText(QStringLiteral("PixelY"), num(s.pixelY));
    form2_.setText(QStringLiteral("MinErrorDE"), num(s.minerrorDE));
    form2_.setText(QStringLiteral("MinerrorRA"), num(s.minerrorRA));
    form2_.setText(QStringLiteral("TextDelay"), num(s.delayafterslew));
    form2_.setText(QStringLiteral("TextLimit"), num(s.Alarm));
    form2_.setText(QStringLiteral("TextMaxExposure"),
                   num(config.readNum(kGlobal, QStringLiteral("MaxExposureTime"), 5)));
    // Shown as ten times the settings value, widened first so the multiply cannot overflow an int:
    // a stored 30 shows as 300.
    form2_.setText(QStringLiteral("MaxSlew"), QString::number(static_cast<long long>(s.maxslewtime) * 10));
    form2_.setText(QStringLiteral("TextRAMoveTime"), QString::number(s.RATime));
    form2_.setText(QStringLiteral("TextDEMoveTime"), QString::number(s.DETime));
    form2_.setText(QStringLiteral("TextCalCycles"), QString::number(s.CalCycles));
    check(QStringLiteral("Checkback"), s.Backlash);
    check(QStringLiteral("Checkra"), s.EN_RA);
    check(QStringLiteral("Checkde"), s.EN_DE);
    // Runs after Checkde is loaded so the backlash box matches it: a stored Backlash 1 with EN_DE
    // 0 shows unchecked and disabled.
    Checkde_Click();

    const PortChoices mountPort = setLPTs(s.LPTPortMove);
    setList(QStringLiteral("ComboLPTportTelescope"), mountPort.items, mountPort.selected);
    selectOption(QStringLiteral("OptionASCOMProto"), s.ASCOMProtokoll);
    selectOption(QStringLiteral("OptionInterMove"), s.Interface);
    selectOption(QStringLiteral("Option4"), s.DEP);
    selectOption(QStringLiteral("Option3"), s.DEM);
    selectOption(QStringLiteral("Option6"), s.RAP);
    selectOption(QStringLiteral("Option7"), s.RAM);
    // The ASCOM choice can be clicked only when the mount reports ASCOM as available.
    form2_.setEnabled(member(QStringLiteral("OptionInterMove"), InterfaceAscom), ctx_.mount->AscomAvailable);
    check(QStringLiteral("CheckLX200MoveGuide"), s.CheckLX200MoveGuide);
    // The stored speed is multiplied by 3600 and rounded half to even for display: 0.005 shows as
    // 18.
    form2_.setText(QStringLiteral("TextSpeedAscom"), QString::number(roundHalfEven(s.ASCOMSpeed * 3600.0)));
    // The rules read the checked options, so they run only after all the selectOption calls above.
    applyInterfaceRule();
    applyProtocolRule();

    form2_.setText(QStringLiteral("TextAscomTelescope"),
                   config.readText(QStringLiteral("ASCOM"), QStringLiteral("Scope"), QString(), 30));
    check(QStringLiteral("CheckRADESameTime"), s.RADESameTime);
    check(QStringLiteral("CheckAdaptiveFiltering"), s.AdaptiveFilter);
    check(QStringLiteral("CheckGuideimmediatelly"), s.CheckGuideimmediatelly);

    const PortChoices scPort = setLPTs(s.SCLPTMODPORT);
    setList(QStringLiteral("ComboLPTportguidecam"), scPort.items, scPort.selected);
    selectOption(QStringLiteral("OptionCaptureMode"), s.CaptureDriver);
    selectOption(QStringLiteral("OptionWebcam"), s.WEBCAM);
    selectOption(QStringLiteral("OptionSHut"), s.SHUTTER);
    selectOption(QStringLiteral("OptionAMP"), s.AMP);
    selectOption(QStringLiteral("OptionFRAME1"), s.FRAME1);
    selectOption(QStringLiteral("OptionFRAME2"), s.FRAME2);
    // For a cooled or plug-in driver this forces OptionWebcam back to 0, overriding the stored
    // WEBCAM loaded just before.
    applyCaptureRule();
    // The stored integers are compared with 1, so any other value shows unchecked.
    check(QStringLiteral("CheckWebcamAdvanced"), s.SCLPTMODADVANCED == 1);
    applyAdvancedRule();
    selectOption(QStringLiteral("OptionSERShutterWebcam"), s.SHUTTERSER);
    check(QStringLiteral("CheckSERShutterInverWebcam"), s.SCSERMODSHUTTERINV == 1);

    const PortChoices shutterPort = setLPTs(s.LPTPortDLSR);
    setList(QStringLiteral("ComboLPTportDLSR"), shutterPort.items, shutterPort.selected);
    selectOption(QStringLiteral("OptionDLSR"), s.DLSR);
    applyDlsrRule();
    check(QStringLiteral("CheckSERShutterInvertDLSR"), s.SERSHUTTERINV == 1);
    selectOption(QStringLiteral("OptionSERShutterDLSR"), s.SERSHUTTERNum);
    selectOption(QStringLiteral("CamTimer"), s.CAMTIMER);
    form2_.setText(QStringLiteral("Textdither"), QString::number(s.DitherVal));

    times_.load(ctx_.paths.SettingsFilePath);
    // The list is refilled from the times just loaded, with no row selected.
    showTimes(-1);

    fillSerialLists();

    // Choices whose library is missing stay visible but cannot be picked; index 4 of OptionDLSR is
    // the EOS USB bulb control.
    if (!libraryAvailable_(QStringLiteral("Videocapturelib.dll")))
        form2_.setEnabled(member(QStringLiteral("OptionCaptureMode"), CaptureDirectX), false);
    if (!libraryAvailable_(QStringLiteral("EOSCamera.dll")))
        form2_.setEnabled(member(QStringLiteral("OptionDLSR"), 4), false);

    // Stored indexes outside these lists leave the combo without a selection.
    setList(QStringLiteral("ComboCFW"), sbigFilterWheels(), s.CFWNR);
    setList(QStringLiteral("ComboSBIGLinkType"), sbigLinkTypes(), s.LinkType);
    form2_.setText(QStringLiteral("TextSbigParallel"), QString::number(s.ParallelPort));
    // Shown as text; saveWrites packs it back and keeps the stored address when the text does not
    // parse.
    form2_.setText(QStringLiteral("TextSbigEthernet"), unpackEthernetAddress(s.ethernetAddress));
}

void OptionsDialog::fillPluginChoices() {
    const QString camera = member(QStringLiteral("OptionCaptureMode"), CapturePlugin);
    const QString mount = member(QStringLiteral("OptionInterMove"), InterfacePlugin);
    // Without interface.dll, both plug-in choices are hidden and the plugin is never queried.
    if (!libraryAvailable_(QStringLiteral("interface.dll"))) {
        form2_.setVisible(camera, false);
        form2_.setVisible(mount, false);
        return;
    }
    ctx_.DebugLog(QStringLiteral("Settings: interface found"));
    PluginLibrary& plugin = *ctx_.plugin;
    // Each plug-in choice is shown only when the plugin reports that role, with the plugin's name
    // as caption and its info as tooltip.
    if (plugin.cap_IsCamDriver()) {
        ctx_.DebugLog(QStringLiteral("interface: is camera"));
        form2_.setText(camera, plugin.cap_GetName());
        form2_.setToolTip(camera, plugin.cap_GetInfo());
        form2_.setVisible(camera, true);
    } else {
        ctx_.DebugLog(QStringLiteral("interface: is NOT camera"));
        form2_.setVisible(camera, false);
    }
    if (plugin.tele_IsTeleDriver()) {
        ctx_.DebugLog(QStringLiteral("interface: is telescope"));
        form2_.setText(mount, plugin.tele_GetName());
        form2_.setToolTip(mount, plugin.tele_GetInfo());
        form2_.setVisible(mount, true);
    } else {
        form2_.setVisible(mount, false);
    }
}

void OptionsDialog::fillSerialLists() {
    QStringList ports;
    QList<int> numbers;
    // Only available ports enter the lists. numbers runs parallel to ports, so indexOf maps a
    // stored port number to its row: with ports 1, 3 and 4 available, a stored 3 selects row 1,
    // and a stored 2 selects nothing.
    for (int n = 1; n <= kComPortCount; ++n) {
        if (!ctx_.mount->ComPortAvailable[n]) continue;
        ports << comEntryText(n, comPortDevice(n, ctx_.paths.SettingsFilePath));
        numbers << n;
    }
    const GuideSettings& s = ctx_.settings;
    const std::pair<const char*, int> lists[] = {
        {"ComboSERportDLSR", s.SERPortDLSR},
        {"ComboSERportguidecam", s.SCSERMODPORT},
        {"ComboSERPortMasterMount", s.MasterMountPort},
        {"ComboLX200Port", s.LX200Port},
    };
    for (const auto& [name, port] : lists)
        setList(QLatin1String(name), ports, static_cast<int>(numbers.indexOf(port)));
}

void OptionsDialog::showTimes(int selected) {
    // The whole list is rebuilt from times_ each time, then the given row, or none for -1, is
    // selected.
    form2_.setItems(QStringLiteral("ListDLSRTimes"), times_.items());
    form2_.setValue(QStringLiteral("ListDLSRTimes"), selected);
}

// ---- Visibility rules ----

void OptionsDialog::applyInterfaceRule() {
    const int choice = SelectedOptionIndex(QStringLiteral("OptionInterMove"));
    // Each of these four interfaces has its own frame; any other choice hides all four.
    form2_.setVisible(kFrameMovePort, choice == InterfaceParallel);
    form2_.setVisible(kFrameAscom, choice == InterfaceAscom);
    form2_.setVisible(kFrameMasterMount, choice == InterfaceMasterMount);
    form2_.setVisible(kFrameLX200, choice == InterfaceLx200);
}

void OptionsDialog::applyProtocolRule() {
    // The speed box is shown only for protocol index 1; reachable also ties it to the ASCOM frame.
    const bool moveAxis = SelectedOptionIndex(QStringLiteral("OptionASCOMProto")) == 1;
    form2_.setVisible(QStringLiteral("TextSpeedAscom"), moveAxis);
    form2_.setVisible(kLabelSpeedAscom, moveAxis);
}

void OptionsDialog::applyCaptureRule() {
    const int driver = SelectedOptionIndex(QStringLiteral("OptionCaptureMode"));
    form2_.setVisible(kFrameSBIG, driver == CaptureCooled);
    // A cooled or plug-in driver has no webcam mode, so the mode is forced to 0 and its frame
    // hidden; the webcam rule then runs again because the mode may have just changed.
    if (driver == CaptureCooled || driver == CapturePlugin) {
        selectOption(QStringLiteral("OptionWebcam"), 0);
        form2_.setVisible(kFrameWebcam, false);
    } else {
        form2_.setVisible(kFrameWebcam, true);
    }
    applyWebcamRule();
}

void OptionsDialog::applyWebcamRule() {
    const int mode = SelectedOptionIndex(QStringLiteral("OptionWebcam"));
    const int driver = SelectedOptionIndex(QStringLiteral("OptionCaptureMode"));
    form2_.setVisible(kLabelFramerate, mode != 0);
    form2_.setVisible(kFrameSCParallel, mode == 1);
    form2_.setVisible(kFrameSCSerial, mode == 2);
    // The maximum exposure box shows for a cooled or plug-in driver, or for any long-exposure
    // webcam mode.
    const bool maxExposure = driver == CaptureCooled || driver == CapturePlugin || mode != 0;
    for (const QString& name : {QStringLiteral("TextMaxExposure"), kLabelMaxExposure, kLabelSec})
        form2_.setVisible(name, maxExposure);
    // Hidden for the plug-in driver; reachable reads this frame to skip validating PixelX and
    // PixelY.
    form2_.setVisible(kFramePixel, driver != CapturePlugin);
}

void OptionsDialog::applyAdvancedRule() {
    const bool advanced = isChecked(QStringLiteral("CheckWebcamAdvanced"));
    for (const QString& frame : {kFrameAMP, kFrameFrame1, kFrameFrame2})
        form2_.setVisible(frame, advanced);
    ctx_.DebugLog(QStringLiteral("CheckWebcamAdvanced: ") + QString::number(advanced ? 1 : 0));
}

void OptionsDialog::applyDlsrRule() {
    // Mode 1 shows the parallel frame, mode 3 the serial one, and every mode except 0 shows the
    // exposure times.
    const int mode = SelectedOptionIndex(QStringLiteral("OptionDLSR"));
    form2_.setVisible(kFrameDLSRParallel, mode == 1);
    form2_.setVisible(kFrameDLSRSerial, mode == 3);
    form2_.setVisible(kFrameDLSRTimes, mode != 0);
}

// ---- User actions ----

void OptionsDialog::userChanged(const QString& name) {
    const qsizetype dash = name.lastIndexOf(u'-');
    // Names with a dash after the first character are radio members; everything else is a checkbox
    // or combo handled below.
    if (dash > 0) {
        // Switching one radio member reports both the old and the new one; only the newly checked
        // member is acted on, so each click is handled once.
        if (!form2_.isChecked(name)) return; // the option that was set off
        const QString group = name.left(dash);
        const int index = name.mid(dash + 1).toInt();
        if (group == QLatin1String("OptionInterMove")) return OptionInterMove_Click(index);
        if (group == QLatin1String("OptionASCOMProto")) return OptionASCOMProto_Click(index);
        if (group == QLatin1String("OptionCaptureMode")) return OptionCaptureMode_Click(index);
        if (group == QLatin1String("OptionWebcam")) return OptionWebcam_Click(index);
        if (group == QLatin1String("OptionDLSR")) return OptionDLSR_Click(index);
        // Groups without their own handler are re-selected only, which keeps exactly one member
        // checked.
        return selectOption(group, index);
    }
    if (name == QLatin1String("Checkde")) return Checkde_Click();
    if (name == QLatin1String("CheckWebcamAdvanced")) return CheckWebcamAdvanced_Click();
    if (name == QLatin1String("ComboLPTportguidecam")) return ComboLPTportguidecam_Click();
}

void OptionsDialog::logChoiceWithoutTransport(const QString& group, int index, bool built) {
    // Logs only when the choice has no transport built, so a working choice adds nothing to the
    // log.
    if (built) return;
    ctx_.DebugLog(QStringLiteral("Options: ") + group + u' ' + QString::number(index) + QStringLiteral(" (") +
                  choiceName(group, index) +
                  QStringLiteral(") is not built into this version yet; it is saved but drives nothing"));
}

void OptionsDialog::OptionInterMove_Click(int index) {
    selectOption(QStringLiteral("OptionInterMove"), index);
    applyInterfaceRule();
    logChoiceWithoutTransport(QStringLiteral("OptionInterMove"), index, mountInterfaceBuilt(index));
}

void OptionsDialog::OptionASCOMProto_Click(int index) {
    selectOption(QStringLiteral("OptionASCOMProto"), index);
    applyProtocolRule();
}

void OptionsDialog::OptionCaptureMode_Click(int index) {
    selectOption(QStringLiteral("OptionCaptureMode"), index);
    applyCaptureRule();
    logChoiceWithoutTransport(QStringLiteral("OptionCaptureMode"), index, captureDriverBuilt(index));
}

void OptionsDialog::OptionWebcam_Click(int index) {
    selectOption(QStringLiteral("OptionWebcam"), index);
    applyWebcamRule();
    logChoiceWithoutTransport(QStringLiteral("OptionWebcam"), index, longExposureBuilt(index));
}

void OptionsDialog::OptionDLSR_Click(int index) {
    selectOption(QStringLiteral("OptionDLSR"), index);
    applyDlsrRule();
    logChoiceWithoutTransport(QStringLiteral("OptionDLSR"), index, shutterControlBuilt(index));
}

void OptionsDialog::Checkde_Click() {
    const QString backlash = QStringLiteral("Checkback");
    // Turning DE off also clears and locks backlash, so a save made after that writes Backlash 0.
    if (isChecked(QStringLiteral("Checkde"))) {
        form2_.setEnabled(backlash, true);
    } else {
        check(backlash, false);
        form2_.setEnabled(backlash, false);
    }
}

void OptionsDialog::CheckWebcamAdvanced_Click() {
    applyAdvancedRule();
}

void OptionsDialog::ComboLPTportguidecam_Click() {
    // Only logs the new row; the port is read at save time by readLPTval.
    ctx_.DebugLog(QStringLiteral("Comboportguidecam: ") +
                  QString::number(form2_.value(QStringLiteral("ComboLPTportguidecam"), -1)));
}

void OptionsDialog::CommandAscomSetup_Click() {
    MountConnection& mount = *ctx_.mount;
    // Read with a larger limit than the display in open so the chooser starts from the full stored
    // name.
    const QString current =
        ConfigReader(ctx_.paths.ConfigFilePath, ctx_.log).readText(QStringLiteral("ASCOM"), QStringLiteral("Scope"),
                                                                    QString(), 256); // never a cut address
    // Without a chooser the button does nothing but log.
    if (!mount.ascomChooser) {
        ctx_.DebugLog(QStringLiteral("Options: the ASCOM chooser is not built into this version yet"));
        return;
    }
    int error = 0;
    const QString chosen = mount.ascomChooser(current, &error);
    if (error != 0) {
        ctx_.DebugLog(QStringLiteral("Ascomerror:") + QString::number(error));
        ctx_.prompts.message(ctx_.GetLanguageText(QStringLiteral("Commands"), QStringLiteral("Telescopeunconnected"),
                                                  QStringLiteral("ERROR! Is the Teleskop conneced?")) +
                             QStringLiteral("(Num:") + (error >= 0 ? QStringLiteral(" ") : QString()) +
                             QString::number(error) + u')');
        return;
    }
    // An empty result leaves the stored telescope and the box as they are.
    if (chosen.isEmpty()) return;
    // Written at once, outside the save transaction, so the choice stays stored even if the dialog
    // is then closed without saving; the box is updated only after the write succeeds.
    if (!ProfileFile::writeString(QStringLiteral("ASCOM"), QStringLiteral("Scope"), chosen,
                                  ctx_.paths.ConfigFilePath)) {
        ctx_.DebugLog(QStringLiteral("Cannot store the ASCOM telescope: ") + ProfileFile::lastWriteError());
        ctx_.prompts.message(QStringLiteral("The chosen telescope could not be stored:\r\n") +
                                 ProfileFile::lastWriteError(),
                             QStringLiteral("Orrinel"));
        return;
    }
    form2_.setText(QStringLiteral("TextAscomTelescope"), chosen);
    ctx_.DebugLog(QStringLiteral("AScom Teleskop selected:") + chosen);
}

void OptionsDialog::CommandAddDlsr_Click() {
    const int row = times_.add(
        ctx_.prompts.input(QStringLiteral("Enter Exposuretime in sec"), QStringLiteral("Exposuretime"),
                           QStringLiteral("300")));
    // A negative row means no entry was added, and the list is left as it is.
    if (row >= 0) showTimes(row);
}

void OptionsDialog::CommandDeleteTime_Click() {
    const int row = form2_.value(QStringLiteral("ListDLSRTimes"), -1);
    if (!times_.removeAt(row)) return;
    // Keeps the same row selected, or the new last one: deleting row 2 of three selects row 1, and
    // deleting the only entry selects none (-1).
    showTimes(std::min(row, static_cast<int>(times_.seconds().size()) - 1));
}

void OptionsDialog::EnterNumber(const QString& box, const QString& title) {
    orrinel::EnterNumber(form2_, box, title, ctx_.prompts);
}

// ---- Validation ----

bool OptionsDialog::validate(const QString& box) const {
    // Tests the box's current text, so a box left empty is refused whenever it has a range.
    return optionValueAccepted(box, form2_.text(box));
}

bool OptionsDialog::reachable(const QString& box) const {
    // A hidden box is never validated, because the user cannot reach it to correct it.
    if (!form2_.isVisible(box)) return false;
    // These boxes are also gated by the frames the rules hide, kFrameAscom and kFramePixel, not
    // only by their own visibility.
    if (box == QLatin1String("TextSpeedAscom")) return form2_.isVisible(kFrameAscom);
    if (box == QLatin1String("PixelX") || box == QLatin1String("PixelY")) return form2_.isVisible(kFramePixel);
    return true;
}

QString OptionsDialog::firstRefusedBox() const {
    // A box the user cannot see cannot be corrected: like a box never left, it is not checked.
    for (const QString& box : numericBoxes())
        if (reachable(box) && !validate(box)) return box;
    return QString();
}

// ---- Save ----

int OptionsDialog::readLPTval(const QString& list) {
    // The port comes from the combo's text, not its index; the index is only logged.
    const int port = orrinel::readLPTval(form2_.text(list));
    ctx_.DebugLog(QStringLiteral("Storeing LPT:") + list + QStringLiteral(" Port:") + QString::number(port) +
                  QStringLiteral(" Index:") + QString::number(form2_.value(list, -1)));
    return port;
}

int OptionsDialog::readcomval(const QString& list) {
    const int index = form2_.value(list, -1);
    // Passes both the selected item's text and its row; with no selection the row is -1 and the
    // text empty.
    const int port = orrinel::readcomval(form2_.items(list).value(index), index);
    ctx_.DebugLog(QStringLiteral("Storeing com:") + list + QStringLiteral(" Port:") + QString::number(port) +
                  QStringLiteral(" Index:") + QString::number(index));
    return port;
}

// Builds the whole save as one ordered list for writeAllOrNothing. Every key goes to the config
// file, except the exposure times, which times_ builds for the settings file path.
QList<IniWrite> OptionsDialog::saveWrites() {
    const QString config = ctx_.paths.ConfigFilePath;
    QList<IniWrite> w;
    auto put = [&](const QString& section, const char* key, const QString& value) {
        w.append({config, section, QLatin1String(key), value});
    };
    // Checkboxes are stored as 1 or 0.
    auto flag = [this](const char* box) { return QString::number(isChecked(QLatin1String(box)) ? 1 : 0); };
    // Radio groups are stored as the checked index, 0 when none is checked.
    auto option = [this](const char* group) { return QString::number(SelectedOptionIndex(QLatin1String(group))); };
    auto times1000 = [this](const char* box) {
        // Pixel sizes are stored times 1000: "5,6" under a decimal comma is saved as 5600, and
        // text that does not parse is saved as 0.
        return numberToRegional(regionalToNumber(text(QLatin1String(box))).value_or(0) * 1000.0);
    };

    // Boxes are stored as typed. A box hidden at save time was not validated, so its text is saved
    // as it stands.
    put(kGlobal, "guidescope", text(QStringLiteral("Guidescope")));
    put(kGlobal, "minerrorRA", text(QStringLiteral("MinerrorRA")));
    put(kGlobal, "minerrorDE", text(QStringLiteral("MinErrorDE")));
    put(kGlobal, "delayafterslew", text(QStringLiteral("TextDelay")));
    put(kGlobal, "pixelX", times1000("PixelX"));
    put(kGlobal, "pixelY", times1000("PixelY"));
    put(kGlobal, "Alarm", text(QStringLiteral("TextLimit")));
    put(kGlobal, "MaxExposureTime", text(QStringLiteral("TextMaxExposure")));
    put(kGlobal, "maxslewtime", text(QStringLiteral("MaxSlew")));

    put(kCalibrate, "EN_DE", flag("Checkde"));
    put(kCalibrate, "EN_RA", flag("Checkra"));
    put(kCalibrate, "Backlash", flag("Checkback"));
    put(kCalibrate, "RATime", text(QStringLiteral("TextRAMoveTime")));
    put(kCalibrate, "DETime", text(QStringLiteral("TextDEMoveTime")));
    put(kCalibrate, "CalCycles", text(QStringLiteral("TextCalCycles")));

    put(kGlobal, "MasterMountPort", QString::number(readcomval(QStringLiteral("ComboSERPortMasterMount"))));
    put(kGlobal, "LX200Port", QString::number(readcomval(QStringLiteral("ComboLX200Port"))));
    put(kGlobal, "CheckLX200MoveGuide", flag("CheckLX200MoveGuide"));
    put(kGlobal, "ASCOMProtokoll", option("OptionASCOMProto"));
    // The speed box is rounded half to even before it is stored, and text that does not parse is
    // stored as 0.
    put(kGlobal, "ASCOMSpeed",
        QString::number(roundHalfEven(regionalToNumber(text(QStringLiteral("TextSpeedAscom"))).value_or(0))));
    put(kGlobal, "RADESameTime", flag("CheckRADESameTime"));
    put(kGlobal, "AdaptiveFilter", flag("CheckAdaptiveFiltering"));
    put(kGlobal, "CheckGuideimmediatelly", flag("CheckGuideimmediatelly"));

    put(kGuide, "Interface", option("OptionInterMove"));
    put(kGuide, "LPTPortMove", QString::number(readLPTval(QStringLiteral("ComboLPTportTelescope"))));
    put(kGuide, "DEM", option("Option3"));
    put(kGuide, "DEP", option("Option4"));
    put(kGuide, "RAP", option("Option6"));
    put(kGuide, "RAM", option("Option7"));

    put(kCam, "WEBCAM", option("OptionWebcam"));
    put(kCam, "SCLPTMODPORT", QString::number(readLPTval(QStringLiteral("ComboLPTportguidecam"))));
    put(kCam, "SCLPTMODADVANCED", flag("CheckWebcamAdvanced"));
    put(kCam, "SHUTTER", option("OptionSHut"));
    put(kCam, "AMP", option("OptionAMP"));
    put(kCam, "FRAME1", option("OptionFRAME1"));
    put(kCam, "FRAME2", option("OptionFRAME2"));
    put(kCam, "SCSERMODPORT", QString::number(readcomval(QStringLiteral("ComboSERportguidecam"))));
    put(kCam, "SHUTTERSER", option("OptionSERShutterWebcam"));
    put(kCam, "SCSERMODSHUTTERINV", flag("CheckSERShutterInverWebcam"));
    put(kCam, "CaptureDriver", option("OptionCaptureMode"));

    put(kDlsr, "DLSR", option("OptionDLSR"));
    put(kDlsr, "LPTPortDLSR", QString::number(readLPTval(QStringLiteral("ComboLPTportDLSR"))));
    put(kDlsr, "CAMTIMER", option("CamTimer"));
    put(kDlsr, "DitherVal", text(QStringLiteral("Textdither")));
    put(kDlsr, "SERPortDLSR", QString::number(readcomval(QStringLiteral("ComboSERportDLSR"))));
    put(kDlsr, "SERSHUTTERINV", flag("CheckSERShutterInvertDLSR"));
    put(kDlsr, "SERSHUTTERNum", option("OptionSERShutterDLSR"));

    w.append(times_.saveWrites(ctx_.paths.SettingsFilePath));

    // The combo's row is stored, -1 when nothing is selected.
    put(kSbig, "CFWNR", QString::number(form2_.value(QStringLiteral("ComboCFW"), -1)));
    put(kSbig, "LinkType", QString::number(form2_.value(QStringLiteral("ComboSBIGLinkType"), -1)));
    put(kSbig, "ParallelPort", text(QStringLiteral("TextSbigParallel")));
    const QString ethernet = text(QStringLiteral("TextSbigEthernet"));
    // An address that does not parse adds no write at all, so the value already in the file stays.
    if (const std::optional<std::int32_t> packed = packEthernetAddress(ethernet))
        put(kSbig, "ethernetAddress", QString::number(*packed));
    else
        ctx_.DebugLog(QStringLiteral("Options: Ethernet address \"") + ethernet +
                      QStringLiteral("\" is not four numbers 0..255; the stored address is kept"));
    return w;
}

bool OptionsDialog::CommandSave_Click() {
    // A refused box blocks the save with no message, matching what happens when focus leaves a
    // box.
    if (!firstRefusedBox().isEmpty()) return false;
    QString why;
    // On failure, each file already written is restored by writeAllOrNothing, and the dialog stays
    // open.
    if (!writeAllOrNothing(saveWrites(), &why)) {
        ctx_.DebugLog(QStringLiteral("Options not saved: ") + why);
        ctx_.prompts.message(QStringLiteral("The settings could not be saved:\r\n") + why +
                                 QStringLiteral("\r\nNothing was changed; the dialog stays open."),
                             QStringLiteral("Orrinel"));
        return false;
    }
    // The settings are reloaded from the files just written, so the rest of the program sees the
    // saved values only after a complete write.
    ctx_.settingsLoader->LoadSettings();
    closed_ = true;
    return true;
}

void OptionsDialog::CommandClose_Click() {
    // Closes without writing anything; changes made in the form are dropped.
    closed_ = true;
}

} // namespace orrinel
