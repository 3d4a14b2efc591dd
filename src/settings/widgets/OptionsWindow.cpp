/*
 * Builds the non-modal options window ("Form2") with four tabs: telescope, guiding scope, DLSR and
 * guiding imager. Small helpers create every control under an object name, and the engine, an
 * OptionsDialog, holds the values and the actions. A ControlBinder links the named widgets to the
 * engine's controls and passes each user change to engine_.userChanged by name. This window
 * filters events of the numeric boxes and of the DLSR time list. A double-click asks for a number
 * through the engine, Delete or Backspace removes a time, and leaving a box that fails validation
 * brings the focus back to it. Save first checks for a refused box; then, as with Close, Escape
 * and a desktop close, it ends in a single pass through finish(), which stores the window
 * placement.
 */
#include "settings/widgets/OptionsWindow.h"

#include "app/AppContext.h"
#include "ui/widgets/ApplyLanguage.h"
#include "ui/widgets/ControlBinder.h"
#include "ui/widgets/DesignedPlacement.h"
#include "ui/widgets/WindowPlacement.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace orrinel {
namespace {

// These helpers only create a widget under its parent and give it an object name (and a tooltip
// where given); placing it in a layout is left to the caller, and the constructor later finds some
// controls by these names with findChild.
QGroupBox* frame(QWidget* parent, const QString& name, const QString& caption) {
    auto* f = new QGroupBox(caption, parent);
    f->setObjectName(name);
    return f;
}

QLabel* label(QWidget* parent, const QString& name, const QString& caption) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(name);
    return l;
}

// An empty tip leaves the box without a tooltip. Only boxes listed in numericBoxes get a width
// cap; for example, if "0" is 7 px wide, the cap is 7 * 12 + 16 = 100 px, while other boxes keep
// their natural width.
QLineEdit* box(QWidget* parent, const QString& name, const QString& tip = QString()) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setToolTip(tip);
    // Numbers need a dozen characters; the SBIG address and the telescope name need more.
    if (OptionsDialog::numericBoxes().contains(name))
        e->setMaximumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("0")) * 12 + 16);
    return e;
}

QCheckBox* checkBox(QWidget* parent, const QString& name, const QString& caption, const QString& tip = QString()) {
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(name);
    c->setToolTip(tip);
    return c;
}

QPushButton* button(QWidget* parent, const QString& name, const QString& caption, const QString& tip = QString()) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setToolTip(tip);
    // With autoDefault off, only the Save button, which is the default, answers Return; a focused
    // helper button does not.
    b->setAutoDefault(false);
    return b;
}

// An editable combo accepts typed text, such as a port address that is not listed; NoInsert keeps
// that text out of the list, and AdjustToContents sizes the combo to its longest entry.
QComboBox* combo(QWidget* parent, const QString& name, bool editable, const QString& tip = QString()) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(editable);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setToolTip(tip);
    c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return c;
}

// An option group: one option button per caption, named "group-index", laid out in `layout`.
void options(QWidget* parent, QBoxLayout* layout, const QString& group, const QStringList& captions,
             const QString& tip = QString()) {
    for (int i = 0; i < captions.size(); ++i) {
        auto* o = new QRadioButton(captions[i], parent);
        // The suffix is the position in captions; for example, the seventh caption of the
        // interface group becomes "OptionInterMove-6".
        o->setObjectName(group + u'-' + QString::number(i));
        o->setToolTip(tip);
        layout->addWidget(o);
    }
}

// A bit selector: a frame with the eight option buttons "D0" to "D7" of a parallel port's data bits.
QGroupBox* bits(QWidget* parent, const QString& frameName, const QString& caption, const QString& group,
                const QString& tip = QString()) {
    QGroupBox* f = frame(parent, frameName, caption);
    f->setToolTip(tip);
    auto* grid = new QGridLayout(f);
    // Two rows of four: row bit / 4 and column bit % 4, so D6 goes to row 1, column 2, and is
    // named "<group>-6".
    for (int bit = 0; bit < 8; ++bit) {
        auto* o = new QRadioButton(QStringLiteral("D%1").arg(bit), f);
        o->setObjectName(group + u'-' + QString::number(bit));
        o->setToolTip(tip);
        grid->addWidget(o, bit / 4, bit % 4);
    }
    return f;
}

// "Caption: [box] unit" rows of a form.
void row(QGridLayout* grid, int r, QLabel* caption, QWidget* field, QLabel* unit = nullptr) {
    grid->addWidget(caption, r, 0);
    grid->addWidget(field, r, 1);
    // Rows without a unit leave column 2 empty.
    if (unit) grid->addWidget(unit, r, 2);
}

QWidget* column(QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* v = new QVBoxLayout(w);
    // Zero margins keep both columns flush with the edges of the tab page.
    v->setContentsMargins(0, 0, 0, 0);
    return w;
}

} // namespace

OptionsWindow::OptionsWindow(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx), engine_(ctx) {
    // showOptionsDialog looks for this object name to reuse an open window.
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Optionen"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setAttribute(Qt::WA_DeleteOnClose);
    // Non-modal, so the main window stays usable while the options are open.
    setModal(false);

    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("TabOptions"));
    layout->addWidget(tabs_);
    const char* captions[] = {"Telescope ", "Guiding Scope", "DLSR Settings", "Guiding Imager"};
    QWidget* pages[4];
    // Each page is parented to the tab widget; the builders below fill them in tab order, so index
    // 1 is the guiding scope page.
    for (int i = 0; i < 4; ++i) {
        pages[i] = new QWidget(tabs_);
        tabs_->addTab(pages[i], QLatin1String(captions[i]));
    }
    // The builders must run before the findChild lookups further down, because those buttons,
    // boxes and the time list exist only once the builders have created them.
    buildTelescopeTab(pages[0]);
    buildGuidingScopeTab(pages[1]);
    buildDlsrTab(pages[2]);
    buildImagerTab(pages[3]);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    QPushButton* saveButton = button(this, QStringLiteral("CommandSave"), QStringLiteral("Save"),
                                     QStringLiteral("Save all data"));
    // Return saves; the Close button carries the tooltip "Abort".
    saveButton->setDefault(true);
    QPushButton* closeButton = button(this, QStringLiteral("CommandClose"), QStringLiteral("Close"),
                                      QStringLiteral("Abort"));
    buttons->addWidget(saveButton);
    buttons->addWidget(closeButton);
    layout->addLayout(buttons);
    // save() refuses to write while a box fails validation; see save().
    connect(saveButton, &QPushButton::clicked, this, &OptionsWindow::save);
    // Close lets the engine run its close action, then closes without saving.
    connect(closeButton, &QPushButton::clicked, this, [this] {
        engine_.CommandClose_Click();
        finish();
    });

    // These buttons are found by name because the builders do not return them; each click goes
    // straight to the engine action of the same name.
    connect(findChild<QPushButton*>(QStringLiteral("CommandAscomSetup")), &QPushButton::clicked, this,
            [this] { engine_.CommandAscomSetup_Click(); });
    connect(findChild<QPushButton*>(QStringLiteral("CommandAddDlsr")), &QPushButton::clicked, this,
            [this] { engine_.CommandAddDlsr_Click(); });
    connect(findChild<QPushButton*>(QStringLiteral("CommandDeleteTime")), &QPushButton::clicked, this,
            [this] { engine_.CommandDeleteTime_Click(); });
    // Every box named in numericBoxes, and the DLSR time list, sends its events through
    // eventFilter below; each of these names must exist as a child, otherwise the lookup yields
    // null.
    for (const QString& name : OptionsDialog::numericBoxes())
        findChild<QLineEdit*>(name)->installEventFilter(this);
    findChild<QListWidget*>(QStringLiteral("ListDLSRTimes"))->installEventFilter(this);

    // Created after every control exists; each user edit reaches the engine under the control's
    // object name.
    binder_ = new ControlBinder(this, &engine_.controls());
    connect(binder_, &ControlBinder::userChanged, this, [this](const QString& name) { engine_.userChanged(name); });
}

void OptionsWindow::buildTelescopeTab(QWidget* page) {
    // Two columns; the right one gets stretch 1 and so takes any extra width.
    auto* h = new QHBoxLayout(page);
    QWidget* left = column(page);
    QWidget* right = column(page);
    h->addWidget(left);
    h->addWidget(right, 1);
    // column() always gives its widget a QVBoxLayout, so the static_cast holds.
    auto* lv = static_cast<QVBoxLayout*>(left->layout());
    auto* rv = static_cast<QVBoxLayout*>(right->layout());

    QGroupBox* interface = frame(left, QStringLiteral("FrameInterface"), QStringLiteral("Guide interface"));
    auto* iv = new QVBoxLayout(interface);
    // Seven interface options, "OptionInterMove-0" to "OptionInterMove-6", in caption order.
    options(interface, iv, QStringLiteral("OptionInterMove"),
            {QStringLiteral("Ascom"), QStringLiteral("Parallel Port"), QStringLiteral("GPUSB (Shoestring)"),
             QStringLiteral("Master Mount"), QStringLiteral("LX200"), QStringLiteral("Sbig"),
             QStringLiteral("Plug-in")});
    lv->addWidget(interface);
    lv->addWidget(checkBox(left, QStringLiteral("CheckRADESameTime"),
                           QStringLiteral("Do RA and DEC corrections at the same time"),
                           QStringLiteral("If this feature is deactivated, Corrections in RA and DEC will be done "
                                          "sequentially not in parallel")));

    QGroupBox* calibration = frame(left, QStringLiteral("FrameCalibration"), QStringLiteral("Calibration options"));
    auto* cg = new QGridLayout(calibration);
    row(cg, 0, label(calibration, QStringLiteral("LabelRAMoveTime"), QStringLiteral("Time RA move:")),
        box(calibration, QStringLiteral("TextRAMoveTime"), QStringLiteral("Enter time for moving in RA direction")),
        label(calibration, QStringLiteral("Labelms-0"), QStringLiteral("ms")));
    row(cg, 1, label(calibration, QStringLiteral("LabelDEMoveTime"), QStringLiteral("Time DE move:")),
        box(calibration, QStringLiteral("TextDEMoveTime"), QStringLiteral("Enter time for moving in DEC direction")),
        label(calibration, QStringLiteral("Labelms-1"), QStringLiteral("ms")));
    row(cg, 2, label(calibration, QStringLiteral("LabelCalCycles"), QStringLiteral("Number of calibration cycles:")),
        box(calibration, QStringLiteral("TextCalCycles")));
    cg->addWidget(checkBox(calibration, QStringLiteral("Checkra"), QStringLiteral("Enable RA")), 3, 0, 1, 3);
    cg->addWidget(checkBox(calibration, QStringLiteral("Checkde"), QStringLiteral("Enable DE")), 4, 0, 1, 3);
    cg->addWidget(checkBox(calibration, QStringLiteral("Checkback"), QStringLiteral("Enable DE Backlash Detection")),
                  5, 0, 1, 3);
    lv->addWidget(calibration);
    lv->addStretch();

    // Frames named through OptionsDialog constants share one spelling between the window and the
    // engine.
    QGroupBox* ascom = frame(right, OptionsDialog::kFrameAscom, QStringLiteral("Ascom settings"));
    auto* ag = new QGridLayout(ascom);
    ag->addWidget(button(ascom, QStringLiteral("CommandAscomSetup"), QStringLiteral("Setup")), 0, 0);
    QLineEdit* scope = box(ascom, QStringLiteral("TextAscomTelescope"));
    // The telescope name is only shown here; it cannot be typed.
    scope->setReadOnly(true);
    ag->addWidget(scope, 0, 1, 1, 2);
    const QString protoTip =
        QStringLiteral("Pulseguide is default. If pulseguide is not working, than try MoveAxis.");
    QGroupBox* proto = frame(ascom, QStringLiteral("FrameAscomProto"), QStringLiteral("Protocole ASCOM"));
    proto->setToolTip(protoTip);
    // PulseGuide is "OptionASCOMProto-0" and MoveAxis is "OptionASCOMProto-1"; the frame and each
    // button carry the same tooltip.
    options(proto, new QHBoxLayout(proto), QStringLiteral("OptionASCOMProto"),
            {QStringLiteral("PulseGuide"), QStringLiteral("MoveAxis")}, protoTip);
    ag->addWidget(proto, 1, 0, 1, 3);
    row(ag, 2, label(ascom, OptionsDialog::kLabelSpeedAscom, QStringLiteral("Speed [asec/sec]:")),
        box(ascom, QStringLiteral("TextSpeedAscom")));
    rv->addWidget(ascom);

    QGroupBox* movePort = frame(right, OptionsDialog::kFrameMovePort, QStringLiteral("Move Port"));
    auto* mv = new QGridLayout(movePort);
    // The port address combo is editable, so an unlisted address can be typed.
    QGroupBox* lpt = frame(movePort, QStringLiteral("FrameLPTMove"), QStringLiteral("LPT Port Adress"));
    (new QVBoxLayout(lpt))
        ->addWidget(combo(lpt, QStringLiteral("ComboLPTportTelescope"), true,
                          QStringLiteral("Select port of modification")));
    mv->addWidget(lpt, 0, 0, 1, 2);
    // Four bit selectors, with groups Option4, Option3, Option6 and Option7 for DE+, DE-, RA+ and
    // RA-; for example, "Option6-2" selects D2 for RA+.
    mv->addWidget(bits(movePort, QStringLiteral("FrameDEP"), QStringLiteral("DE+"), QStringLiteral("Option4")), 1, 0);
    mv->addWidget(bits(movePort, QStringLiteral("FrameDEM"), QStringLiteral("DE-"), QStringLiteral("Option3")), 1, 1);
    mv->addWidget(bits(movePort, QStringLiteral("FrameRAP"), QStringLiteral("RA+"), QStringLiteral("Option6")), 2, 0);
    mv->addWidget(bits(movePort, QStringLiteral("FrameRAM"), QStringLiteral("RA-"), QStringLiteral("Option7")), 2, 1);
    rv->addWidget(movePort);

    QGroupBox* master = frame(right, OptionsDialog::kFrameMasterMount, QStringLiteral("Master Mount Settings"));
    auto* mg = new QGridLayout(master);
    // Serial port combos are not editable, so only listed ports can be picked.
    row(mg, 0, label(master, QStringLiteral("LabelMasterMountPort"), QStringLiteral("Serial Port:")),
        combo(master, QStringLiteral("ComboSERPortMasterMount"), false));
    rv->addWidget(master);

    QGroupBox* lx200 = frame(right, OptionsDialog::kFrameLX200, QStringLiteral("Settings LX200"));
    auto* xg = new QGridLayout(lx200);
    row(xg, 0, label(lx200, QStringLiteral("LabelLX200Port"), QStringLiteral("Serial Port:")),
        combo(lx200, QStringLiteral("ComboLX200Port"), false));
    xg->addWidget(checkBox(lx200, QStringLiteral("CheckLX200MoveGuide"), QStringLiteral("Use LX200 Move Guide commands")),
                  1, 0, 1, 2);
    rv->addWidget(lx200);
    rv->addStretch();
}

void OptionsWindow::buildGuidingScopeTab(QWidget* page) {
    auto* v = new QVBoxLayout(page);
    auto* grid = new QGridLayout();
    // Six rows of caption, box and unit; all values are typed as numbers in the units shown beside
    // them.
    row(grid, 0, label(page, QStringLiteral("LabelGuidescope"), QStringLiteral("Focallength Guidescope:")),
        box(page, QStringLiteral("Guidescope"), QStringLiteral("Enter the focal length of the guiding scope")),
        label(page, QStringLiteral("Labelmm"), QStringLiteral("mm")));
    row(grid, 1, label(page, QStringLiteral("LabelMinErrorDE"), QStringLiteral("Max error uncorrected DE:")),
        box(page, QStringLiteral("MinErrorDE"), QStringLiteral("Enter the maximum error without doing corrections")),
        label(page, QStringLiteral("Labelasec-0"), QStringLiteral("asec")));
    row(grid, 2, label(page, QStringLiteral("LabelMinerrorRA"), QStringLiteral("Max error uncorrected RA:")),
        box(page, QStringLiteral("MinerrorRA")), label(page, QStringLiteral("Labelasec-1"), QStringLiteral("asec")));
    row(grid, 3, label(page, QStringLiteral("LabelDelay"), QStringLiteral("Delay after Slew:")),
        box(page, QStringLiteral("TextDelay"), QStringLiteral("Delaytime after a slew")),
        label(page, QStringLiteral("Labelms-2"), QStringLiteral("ms")));
    row(grid, 4, label(page, QStringLiteral("LabelMaxSlew"), QStringLiteral("Max. Slewtime:")),
        box(page, QStringLiteral("MaxSlew"), QStringLiteral("Maximum slew time")),
        label(page, QStringLiteral("Labelms-3"), QStringLiteral("ms")));
    row(grid, 5, label(page, QStringLiteral("LabelLimit"), QStringLiteral("Alarm if error more then:")),
        box(page, QStringLiteral("TextLimit"), QStringLiteral("If this value exeeds alarm will be generated (0=disable)")),
        label(page, QStringLiteral("Labelasec-2"), QStringLiteral("asec")));
    // Extra width goes to the empty column 3, so captions, boxes and units keep their natural
    // widths.
    grid->setColumnStretch(3, 1);
    v->addLayout(grid);
    v->addWidget(checkBox(page, QStringLiteral("CheckGuideimmediatelly"), QStringLiteral("Start Guiding immediatelly")));
    v->addWidget(checkBox(page, QStringLiteral("CheckAdaptiveFiltering"), QStringLiteral("Enable adaptive filtering"),
                          QStringLiteral("Experimental feature")));
    v->addStretch();
}

void OptionsWindow::buildDlsrTab(QWidget* page) {
    auto* h = new QHBoxLayout(page);
    QWidget* left = column(page);
    QWidget* right = column(page);
    h->addWidget(left);
    h->addWidget(right, 1);
    auto* lv = static_cast<QVBoxLayout*>(left->layout());
    auto* rv = static_cast<QVBoxLayout*>(right->layout());

    QGroupBox* selection = frame(left, QStringLiteral("FrameDLSR"), QStringLiteral("DLSR selection"));
    // Five choices, "OptionDLSR-0" (Disable) to "OptionDLSR-4".
    options(selection, new QVBoxLayout(selection), QStringLiteral("OptionDLSR"),
            {QStringLiteral("Disable"), QStringLiteral("Parallel Port"), QStringLiteral("DSUSB (Shoestring)"),
             QStringLiteral("Serial Interface"), QStringLiteral("EOS USB bulb control")});
    lv->addWidget(selection);
    auto* dither = new QGridLayout();
    row(dither, 0, label(left, QStringLiteral("LabelDither"), QStringLiteral("Radius of dithering:")),
        box(left, QStringLiteral("Textdither"), QStringLiteral("Enter auto dither radius. 0=off")),
        label(left, QStringLiteral("Labelpixel"), QStringLiteral("pixel")));
    lv->addLayout(dither);
    lv->addStretch();

    const QString portTip = QStringLiteral("Select port of modification");
    QGroupBox* parallel =
        frame(right, OptionsDialog::kFrameDLSRParallel, QStringLiteral("Parallelport settings of pirmary Imager"));
    auto* pv = new QVBoxLayout(parallel);
    pv->addWidget(combo(parallel, QStringLiteral("ComboLPTportDLSR"), true, portTip));
    // The timer bit selector sits inside the parallel frame, under the port combo, as "CamTimer-0"
    // to "CamTimer-7".
    pv->addWidget(bits(parallel, QStringLiteral("FrameCamTimer"), QStringLiteral("Timer"), QStringLiteral("CamTimer"),
                       QStringLiteral("Select the port bit for the EOS timer (optional)")));
    rv->addWidget(parallel);

    QGroupBox* serial =
        frame(right, OptionsDialog::kFrameDLSRSerial, QStringLiteral("Serialport settings of primary Imager"));
    auto* sv = new QVBoxLayout(serial);
    sv->addWidget(combo(serial, QStringLiteral("ComboSERportDLSR"), false, portTip));
    QGroupBox* shutter = frame(serial, QStringLiteral("FrameSERShutterDLSR"), QStringLiteral("Shutter"));
    // DTR is "-0" and RTS is "-1" of "OptionSERShutterDLSR".
    options(shutter, new QHBoxLayout(shutter), QStringLiteral("OptionSERShutterDLSR"),
            {QStringLiteral("DTR"), QStringLiteral("RTS")});
    sv->addWidget(shutter);
    sv->addWidget(checkBox(serial, QStringLiteral("CheckSERShutterInvertDLSR"), QStringLiteral("Invert")));
    rv->addWidget(serial);

    QGroupBox* times = frame(right, OptionsDialog::kFrameDLSRTimes, QStringLiteral("DLSR Exposure times"));
    auto* tg = new QGridLayout(times);
    auto* list = new QListWidget(times);
    list->setObjectName(QStringLiteral("ListDLSRTimes"));
    // Single selection, so Delete Time and the Delete key act on one entry; the list spans three
    // grid rows beside the two buttons.
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    tg->addWidget(list, 0, 0, 3, 1);
    tg->addWidget(button(times, QStringLiteral("CommandAddDlsr"), QStringLiteral("Add Time")), 0, 1);
    tg->addWidget(button(times, QStringLiteral("CommandDeleteTime"), QStringLiteral("Delete Time")), 1, 1);
    rv->addWidget(times);
    rv->addStretch();
}

void OptionsWindow::buildImagerTab(QWidget* page) {
    auto* h = new QHBoxLayout(page);
    QWidget* left = column(page);
    QWidget* right = column(page);
    h->addWidget(left);
    h->addWidget(right, 1);
    auto* lv = static_cast<QVBoxLayout*>(left->layout());
    auto* rv = static_cast<QVBoxLayout*>(right->layout());

    QGroupBox* driver = frame(left, QStringLiteral("FrameCaptureMode"), QStringLiteral("Select Videodriver"));
    // Four capture modes, "OptionCaptureMode-0" to "OptionCaptureMode-3", in caption order.
    options(driver, new QVBoxLayout(driver), QStringLiteral("OptionCaptureMode"),
            {QStringLiteral("VideoForWindows"), QStringLiteral("DirectX"), QStringLiteral("Sbig"),
             QStringLiteral("Plug-in")});
    lv->addWidget(driver);

    QGroupBox* sbig = frame(left, OptionsDialog::kFrameSBIG, QStringLiteral("Réglages SBIG"));
    auto* sg = new QGridLayout(sbig);
    row(sg, 0, label(sbig, QStringLiteral("LabelSBIGLinkType"), QStringLiteral("  Liaison:")),
        combo(sbig, QStringLiteral("ComboSBIGLinkType"), false));
    row(sg, 1, label(sbig, QStringLiteral("LabelSbigParallel"), QStringLiteral("Adr.Port parall.:")),
        box(sbig, QStringLiteral("TextSbigParallel")));
    row(sg, 2, label(sbig, QStringLiteral("LabelSbigEthernet"), QStringLiteral("   Adr. Ethernet:")),
        box(sbig, QStringLiteral("TextSbigEthernet")));
    row(sg, 3, label(sbig, QStringLiteral("LabelCFW"), QStringLiteral("Type CWF:")),
        combo(sbig, QStringLiteral("ComboCFW"), false));
    lv->addWidget(sbig);

    auto* exposure = new QGridLayout();
    row(exposure, 0, label(left, OptionsDialog::kLabelMaxExposure, QStringLiteral("Maximum exposure time:")),
        box(left, QStringLiteral("TextMaxExposure")), label(left, OptionsDialog::kLabelSec, QStringLiteral("sec")));
    lv->addLayout(exposure);

    // A frame without a caption; its first row carries the "CCD Pixel Size:" label across all four
    // columns instead.
    QGroupBox* pixel = frame(left, OptionsDialog::kFramePixel, QString());
    auto* pg = new QGridLayout(pixel);
    pg->addWidget(label(pixel, QStringLiteral("LabelPixelSize"), QStringLiteral("CCD Pixel Size:")), 0, 0, 1, 4);
    row(pg, 1, label(pixel, QStringLiteral("LabelPixelX"), QStringLiteral("X:")),
        box(pixel, QStringLiteral("PixelX"), QStringLiteral("Enter the width of a CCD pixel")),
        label(pixel, QStringLiteral("Labelum-0"), QStringLiteral("um")));
    row(pg, 2, label(pixel, QStringLiteral("LabelPixelY"), QStringLiteral("Y:")),
        box(pixel, QStringLiteral("PixelY"), QStringLiteral("Enter the hight of a CCD pixel")),
        label(pixel, QStringLiteral("Labelum-1"), QStringLiteral("um")));
    lv->addWidget(pixel);
    lv->addStretch();

    QGroupBox* webcam = frame(right, OptionsDialog::kFrameWebcam, QStringLiteral("Select Longexposure Mode"));
    auto* wv = new QVBoxLayout(webcam);
    // Four long-exposure modes, "OptionWebcam-0" (no modification) to "OptionWebcam-3", followed
    // by a red frame-rate hint.
    options(webcam, wv, QStringLiteral("OptionWebcam"),
            {QStringLiteral("No modified webcam"), QStringLiteral("SC Modified webcam (Parallel Port)"),
             QStringLiteral("SC Modified webcam (Seriell Port)"), QStringLiteral("LX USB (Shoestring)")});
    QLabel* hint = label(webcam, OptionsDialog::kLabelFramerate, QStringLiteral("Select a low Framerate! (5 Frames/sec)"));
    hint->setStyleSheet(QStringLiteral("color: #ff0000;"));
    wv->addWidget(hint);
    rv->addWidget(webcam);

    const QString portTip = QStringLiteral("Select port of modification");
    const QString bitTip = QStringLiteral("Select the LPT port bit for SC modified webcams (optional)");
    QGroupBox* parallel =
        frame(right, OptionsDialog::kFrameSCParallel, QStringLiteral("LPT SC settings of guide Imager"));
    // Row 0 holds the port combo and the advanced checkbox; below them, the four bit selectors
    // form a 2 x 2 grid.
    auto* pv = new QGridLayout(parallel);
    pv->addWidget(combo(parallel, QStringLiteral("ComboLPTportguidecam"), true, portTip), 0, 0);
    pv->addWidget(checkBox(parallel, QStringLiteral("CheckWebcamAdvanced"), QStringLiteral("Advanced options")), 0, 1);
    pv->addWidget(bits(parallel, QStringLiteral("FrameShutter"), QStringLiteral("Shutter"), QStringLiteral("OptionSHut"),
                       bitTip),
                  1, 0);
    pv->addWidget(bits(parallel, OptionsDialog::kFrameAMP, QStringLiteral("AMP"), QStringLiteral("OptionAMP"), bitTip),
                  1, 1);
    pv->addWidget(
        bits(parallel, OptionsDialog::kFrameFrame1, QStringLiteral("Frame1"), QStringLiteral("OptionFRAME1"), bitTip),
        2, 0);
    pv->addWidget(
        bits(parallel, OptionsDialog::kFrameFrame2, QStringLiteral("Frame2"), QStringLiteral("OptionFRAME2"), bitTip),
        2, 1);
    rv->addWidget(parallel);

    QGroupBox* serial =
        frame(right, OptionsDialog::kFrameSCSerial, QStringLiteral("RS232 SC settings of guide Imager"));
    auto* sv = new QVBoxLayout(serial);
    sv->addWidget(combo(serial, QStringLiteral("ComboSERportguidecam"), false, portTip));
    QGroupBox* shutter = frame(serial, QStringLiteral("FrameSERShutterWebcam"), QStringLiteral("Shutter"));
    // DTR is "-0" and RTS is "-1" of "OptionSERShutterWebcam".
    options(shutter, new QHBoxLayout(shutter), QStringLiteral("OptionSERShutterWebcam"),
            {QStringLiteral("DTR"), QStringLiteral("RTS")});
    sv->addWidget(shutter);
    sv->addWidget(checkBox(serial, QStringLiteral("CheckSERShutterInverWebcam"), QStringLiteral("Invert")));
    rv->addWidget(serial);
    rv->addStretch();
}

void OptionsWindow::load() {
    // The language is applied before the engine fills the controls; applyAll must follow open so
    // that the widgets receive the loaded values.
    ApplyLanguage(*this, ctx_.language, ctx_.log, ctx_.prompts);
    engine_.open();
    binder_->applyAll();
    // Sized for the frames the settings show, then put where the user left it.
    placeAsDesigned(*this, parentWidget());
    RestoreWindowPlacement(*this, ctx_.paths.SettingsFilePath, ctx_.log);
}

bool OptionsWindow::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // Only widgets are handled; any other object's events pass through untouched.
    if (!widget) return false;
    const QString name = widget->objectName();
    // The time list handles only Delete and Backspace, which delete the selected time and are
    // consumed so the list does not act on them; all of its other events pass through.
    if (name == QLatin1String("ListDLSRTimes")) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
                engine_.CommandDeleteTime_Click();
                return true;
            }
        }
        return false;
    }
    // Every other filtered widget is a numeric box. A double-click asks for a number through the
    // engine, captioned with the text of the label that keypadLabel names, or with an empty
    // caption when no such label exists. The event is consumed, so the box does not also select a
    // word.
    if (event->type() == QEvent::MouseButtonDblClick) {
        const auto* caption = findChild<QLabel*>(OptionsDialog::keypadLabel(name));
        engine_.EnterNumber(name, caption ? caption->text() : QString());
        return true;
    }
    // No check runs once the window has finished. A refused box gets its focus back through a
    // zero-delay timer, after the focus move in progress has completed; the timer is bound to the
    // box, so the call is dropped if the box is gone by then. Returning false lets the box handle
    // its own focus-out as usual.
    if (event->type() == QEvent::FocusOut && !finished_) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Only a move to another control of this window checks the box, not a switch to
        // another window or a menu.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && !engine_.validate(name))
            QTimer::singleShot(0, widget, [this, widget] { refuse(widget); });
    }
    return false;
}

void OptionsWindow::refuse(QWidget* widget) {
    if (finished_) return;
    // Switches to the tab that holds the widget, so that the refocused box is visible; for
    // example, a box on the guiding scope page selects index 1.
    for (int i = 0; i < tabs_->count(); ++i)
        if (tabs_->widget(i)->isAncestorOf(widget)) tabs_->setCurrentIndex(i);
    widget->setFocus(Qt::OtherFocusReason);
    // Selecting all lets the next keystroke replace the refused entry.
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) edit->selectAll();
}

void OptionsWindow::save() {
    // An empty name means every box passes; otherwise the first refused box gets the focus and
    // nothing is saved, even when no line edit of that name is found.
    const QString refused = engine_.firstRefusedBox();
    if (!refused.isEmpty()) {
        if (auto* widget = findChild<QLineEdit*>(refused)) refuse(widget);
        return;
    }
    // The window closes only when the engine reports that it saved.
    if (engine_.CommandSave_Click()) finish();
}

void OptionsWindow::finish() {
    if (finished_) return;
    // Set before QDialog::reject, so a closeEvent raised by the close does not run Close a second
    // time.
    finished_ = true;
    StoreWindowPlacement(*this, ctx_.paths.SettingsFilePath, ctx_.log);
    QDialog::reject(); // closes; the window is deleted with the close
}

// Escape counts as the Close button.
void OptionsWindow::reject() {
    engine_.CommandClose_Click();
    finish();
}

void OptionsWindow::closeEvent(QCloseEvent* event) {
    // Only the two buttons (and Escape) close the dialog; a close request of the desktop is Close.
    if (!finished_) {
        engine_.CommandClose_Click();
        finished_ = true;
        // Stores the placement here because finish() is not called on this path.
        StoreWindowPlacement(*this, ctx_.paths.SettingsFilePath, ctx_.log);
    }
    event->accept();
}

OptionsWindow* showOptionsDialog(AppContext& ctx, QWidget* parent) {
    // Only a direct child of the parent named "Form2" is reused and brought to the front; without
    // a parent, every call creates a new window.
    if (parent)
        if (auto* open = parent->findChild<OptionsWindow*>(QStringLiteral("Form2"), Qt::FindDirectChildrenOnly)) {
            open->raise();
            open->activateWindow();
            return open;
        }
    auto* window = new OptionsWindow(ctx, parent);
    window->load();
    window->show();
    return window;
}

} // namespace orrinel

