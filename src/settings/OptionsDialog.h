#pragma once
// The options dialog (Form2, "Optionen"): every setting of the active configuration a user is
// meant to change, on four tabs, with Save and Close. This is its engine; the window
// (settings/widgets/OptionsWindow) shows `controls()` and hands every user action here.
//
//   OptionsDialog dialog(ctx);
//   dialog.open();                         // fills the controls from GuideSettings and the files
//   dialog.userChanged("OptionCaptureMode-2");   // the user picked an option, ticked a box, ...
//   if (!dialog.validate("Guidescope")) ...      // leaving a numeric box: refused, focus stays
//   dialog.CommandSave_Click();            // writes the keys in order, then LoadSettings
//
// The dialog never writes GuideSettings: Save writes the configuration file (and the exposure
// list of settings.ini) and reloads them with LoadSettings. Edits live only in the controls.
//
// Control names are the dialog's (language and placement keys derive from them); members of an
// option group are "name-index" ("OptionInterMove-1", "Option4-6" for bit D6 of DE+). The frames
// the visibility rules show and hide are named in the kFrame... constants below.
//
// Where the classic dialog would write nonsense, ours keeps the old value: an Ethernet address
// that is not four numbers 0..255 leaves the stored one as it is (with a debug line), and a Save
// whose files cannot be written leaves every file as it was, says why and keeps the dialog open.

#include "settings/DslrTimeList.h"
#include "settings/IniTransaction.h"
#include "ui/ControlModel.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace orrinel {

class AppContext;

class OptionsDialog {
public:
    // Frames (and a few labels) the visibility rules act on.
    static inline const QString kFrameMovePort = QStringLiteral("FrameMovePort");
    static inline const QString kFrameAscom = QStringLiteral("FrameAscom");
    static inline const QString kFrameMasterMount = QStringLiteral("FrameMasterMount");
    static inline const QString kFrameLX200 = QStringLiteral("FrameLX200");
    static inline const QString kLabelSpeedAscom = QStringLiteral("LabelSpeedAscom");
    static inline const QString kFrameSBIG = QStringLiteral("FrameSBIG");
    static inline const QString kFrameWebcam = QStringLiteral("FrameWebcam");
    static inline const QString kLabelFramerate = QStringLiteral("LabelFramerate");
    static inline const QString kFrameSCParallel = QStringLiteral("FrameSCParallel");
    static inline const QString kFrameSCSerial = QStringLiteral("FrameSCSerial");
    static inline const QString kLabelMaxExposure = QStringLiteral("Label17");
    static inline const QString kLabelSec = QStringLiteral("Labelsec");
    static inline const QString kFramePixel = QStringLiteral("FramePixel");
    static inline const QString kFrameAMP = QStringLiteral("FrameAMP");
    static inline const QString kFrameFrame1 = QStringLiteral("FrameFrame1");
    static inline const QString kFrameFrame2 = QStringLiteral("FrameFrame2");
    static inline const QString kFrameDLSRParallel = QStringLiteral("FrameDLSRParallel");
    static inline const QString kFrameDLSRSerial = QStringLiteral("FrameDLSRSerial");
    static inline const QString kFrameDLSRTimes = QStringLiteral("FrameDLSRTimes");

    // Option groups and their sizes.
    struct OptionGroup {
        const char* name;
        int size;
    };
    static const QList<OptionGroup>& optionGroups();
    // The numeric boxes: each is checked when the focus leaves it and opens the keypad on a
    // double-click, titled with the caption of the label given here.
    static const QStringList& numericBoxes();
    static QString keypadLabel(const QString& box);
    // The fixed entries of the SBIG lists.
    static const QStringList& sbigLinkTypes();
    static const QStringList& sbigFilterWheels();

    explicit OptionsDialog(AppContext& ctx);

    ControlModel& controls() { return form2_; }
    const ControlModel& controls() const { return form2_; }
    const DslrTimeList& dslrTimes() const { return times_; }

    // Which optional libraries are there (DllAvailable by default; tests answer from a list).
    void setLibraryProbe(std::function<bool(const QString&)> probe) { libraryAvailable_ = std::move(probe); }

    // Fills every control (the window restores its placement and translates its texts first).
    void open();

    // A control the user changed; the model already holds the new state.
    void userChanged(const QString& name);
    void OptionInterMove_Click(int index);
    void OptionASCOMProto_Click(int index);
    void OptionCaptureMode_Click(int index);
    void OptionWebcam_Click(int index);
    void OptionDLSR_Click(int index);
    void Checkde_Click();
    void CheckWebcamAdvanced_Click();
    void ComboLPTportguidecam_Click();
    void CommandAscomSetup_Click();
    void CommandAddDlsr_Click();
    // "Delete Time", and Backspace in the list: removes the selected entry.
    void CommandDeleteTime_Click();
    // A double-click on a numeric box: the keypad edits its text.
    void EnterNumber(const QString& box, const QString& title);

    // The check made when the focus leaves a box: false refuses the text (the focus stays).
    bool validate(const QString& box) const;
    // The first numeric box whose text is refused, "" when all are accepted.
    QString firstRefusedBox() const;

    // The keys Save writes, in its order (the port readers leave their debug lines).
    QList<IniWrite> saveWrites();
    // Save: false when a box refuses its text or a file cannot be written (nothing is written
    // then, and the dialog stays open); otherwise the keys are written, LoadSettings runs and the
    // dialog is closed.
    bool CommandSave_Click();
    // Close: nothing is written.
    void CommandClose_Click();
    bool isClosed() const { return closed_; }

    // The index of the set option of a group, 0 when none is set.
    int SelectedOptionIndex(const QString& group) const;

private:
    void selectOption(const QString& group, int index);
    void check(const QString& box, bool on);
    bool isChecked(const QString& box) const { return form2_.isChecked(box); }
    void setList(const QString& name, const QStringList& items, int selected);
    void fillPluginChoices();
    void fillSerialLists();
    void applyInterfaceRule();
    void applyProtocolRule();
    void applyCaptureRule();
    void applyWebcamRule();
    void applyAdvancedRule();
    void applyDlsrRule();
    void showTimes(int selected);
    void logChoiceWithoutTransport(const QString& group, int index, bool built);
    int readLPTval(const QString& list);
    int readcomval(const QString& list);
    QString text(const QString& box) const { return form2_.text(box).trimmed(); }

    AppContext& ctx_;
    ControlModel form2_;
    DslrTimeList times_;
    std::function<bool(const QString&)> libraryAvailable_;
    bool closed_ = false;
};

} // namespace orrinel
