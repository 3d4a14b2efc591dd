/*
 * Builds the main window's widgets, menus and status bar, giving each an object name, and turns
 * every user action into a call on the engine by that name. The constructor builds the parts, ties
 * the widgets to ctx.form1 through a ControlBinder, and then connects every named QAction. A
 * triggered action goes first to onAction, which dispatches to Program or a subsystem, and then to
 * binder_->apply, so the check mark shows the model's state. A change of the "Timer1" entry in the
 * model starts or stops the 10 ms timer that drives Program::Timer1_Timer. Closing goes through
 * Program, and only quit() lets a close event through.
 */
#include "app/widgets/MainWindow.h"

#include "app/AppContext.h"
#include "calibration/CalibrationResult.h"
#include "calibration/CalibrationRun.h"
#include "calibration/widgets/CalibrationWindow.h"
#include "camera/CameraMenu.h"
#include "camera/CooledCamera.h"
#include "camera/ExposureControl.h"
#include "guiding/FrameCycle.h"
#include "guiding/GuideControl.h"
#include "guiding/widgets/GuideWindows.h"
#include "imageview/ImageSaver.h"
#include "imageview/PictureView.h"
#include "imageview/widgets/SaveImagesWindow.h"
#include "imageview/widgets/PictureWidget.h"
#include "mount/MountConnection.h"
#include "sequencer/widgets/CameraTimerWindow.h"
#include "settings/ConfigurationsDialog.h"
#include "settings/widgets/ConfigurationsWindow.h"
#include "settings/widgets/OptionsWindow.h"
#include "tools/DriftAlignment.h"
#include "tools/FocusAssistant.h"
#include "tools/widgets/ToolWindows.h"
#include "ui/NumericKeypad.h"
#include "mount/widgets/MoveControls.h"
#include "ui/widgets/ApplyLanguage.h"
#include "ui/widgets/ControlBinder.h"
#include "ui/widgets/DebugLogWindow.h"
#include "ui/widgets/DoubleClick.h"
#include "ui/widgets/LogFolder.h"
#include "ui/widgets/SplashWindow.h"
#include "ui/widgets/WindowPlacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QUrl>
#include <QVBoxLayout>

namespace orrinel {
namespace {

// The object name is the key that findChild, onAction, onUserChanged and the binder all use, so a
// name typed here must match those lookups exactly.
QPushButton* button(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

QGroupBox* frame(QWidget* parent, const char* name, const QString& caption) {
    auto* f = new QGroupBox(caption, parent);
    f->setObjectName(QLatin1String(name));
    return f;
}

// Every entry gets a name, so the constructor's loop connects every entry to onAction; checkable
// entries are the ones whose mark the binder sets.
QAction* entry(QMenu* menu, const char* name, const QString& caption, bool checkable = false) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    a->setCheckable(checkable);
    return a;
}

// The menu's own action gets the name plus "-action", so the constructor's loop connects it too;
// no branch of onAction matches such a name, so choosing it only reaches binder_->apply.
QMenu* menu(QMenuBar* bar, const char* name, const QString& caption) {
    QMenu* m = bar->addMenu(caption);
    m->setObjectName(QLatin1String(name));
    m->menuAction()->setObjectName(QLatin1String(name) + QStringLiteral("-action"));
    return m;
}

} // namespace

// ctx_ is declared before program_ and so is bound first; program_ gets this window as its
// MainView.
MainWindow::MainWindow(AppContext& ctx, QWidget* parent)
    : QMainWindow(parent), ctx_(ctx), program_(ctx, *this) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Orrinel"));
    buildControls();
    buildMenus();
    buildStatusBar();
    // The binder is created only after buildControls, buildMenus and buildStatusBar have made
    // every named widget.
    binder_ = new ControlBinder(this, &ctx_.form1);
    connect(&ctx_.form1, &ControlModel::changed, this, &MainWindow::onModelChanged);
    connect(binder_, &ControlBinder::userChanged, this, &MainWindow::onUserChanged);
    // This loop sees only the actions that exist at this point, so it must stay after buildMenus;
    // unnamed actions, such as most separators, are skipped.
    for (QAction* action : findChildren<QAction*>()) {
        if (action->objectName().isEmpty()) continue;
        connect(action, &QAction::triggered, this, [this, action] {
            onAction(action->objectName());
            binder_->apply(action->objectName()); // the engine decides the check mark
        });
    }
    // The name looked up here must be the one set in buildControls, or findChild finds no button
    // to connect.
    connect(findChild<QPushButton*>(QStringLiteral("Darkframe")), &QPushButton::clicked, this,
            [this] { ctx_.frameCycle->Darkframe_Click(); });
    bindMoveControls(*this, ctx_);
    // A text box would take Ctrl+A (select all) for itself; the menus' shortcuts come first here.
    for (QLineEdit* box : findChildren<QLineEdit*>())
        box->installEventFilter(this);
    connect(findChild<QPushButton*>(QStringLiteral("CommandGUIDE")), &QPushButton::clicked, this,
            [this] { ctx_.guideControl->CommandGUIDE_Click(); });
    new GuideWindows(ctx_, this); // the guide, selection and adaptive-filter windows
    connect(findChild<QPushButton*>(QStringLiteral("Commandfocus")), &QPushButton::clicked, this,
            [this] { ctx_.focus->Commandfocus_Click(); });
    new ToolWindows(ctx_, this); // the drift-alignment and focus windows
    connect(findChild<QPushButton*>(QStringLiteral("CommandCalibrate")), &QPushButton::clicked, this,
            [this] { ctx_.calibration->CommandCalibrate_Click(); });
    new CalibrationWindows(ctx_, this); // the calibration result window
    new SaveImagesWindows(ctx_, this); // the format window of image saving
    // The timer is only configured here; it stays stopped until the model enables "Timer1" (see
    // onModelChanged).
    timer1_.setTimerType(Qt::PreciseTimer);
    timer1_.setInterval(10);
    connect(&timer1_, &QTimer::timeout, this, [this] { program_.Timer1_Timer(); });
    resize(1000, 720);
}

MainWindow::~MainWindow() = default;

void MainWindow::buildControls() {
    auto* central = new QWidget(this);
    auto* row = new QHBoxLayout(central);
    auto* column = new QVBoxLayout();
    row->addLayout(column);

    auto* framecontrol = frame(central, "Framecontrol", QString());
    auto* fc = new QVBoxLayout(framecontrol);
    fc->addWidget(button(framecontrol, "Darkframe", QStringLiteral("Darkframe")));
    fc->addWidget(button(framecontrol, "Commandfocus", QStringLiteral("Focus")));
    auto* calibrate = button(framecontrol, "CommandCalibrate", QStringLiteral("Calibrate"));
    // Calibrate and Guide start disabled; the engine enables them through the model.
    calibrate->setEnabled(false);
    fc->addWidget(calibrate);
    auto* guide = button(framecontrol, "CommandGUIDE", QStringLiteral("Guide"));
    guide->setEnabled(false);
    fc->addWidget(guide);
    column->addWidget(framecontrol);

    auto* exposure = frame(central, "Frameexposure", QStringLiteral("Exposuretime"));
    auto* fe = new QVBoxLayout(exposure);
    auto* slider = new QSlider(Qt::Horizontal, exposure);
    slider->setObjectName(QStringLiteral("Exposuretime"));
    // The exposure slider holds steps 0 to 20, not seconds; ExLabel shows the time the engine
    // derives from the step.
    slider->setRange(0, 20);
    fe->addWidget(slider);
    auto* exLabel = new QLabel(QStringLiteral("0.0 sec"), exposure);
    exLabel->setObjectName(QStringLiteral("ExLabel"));
    fe->addWidget(exLabel);
    auto* progress = new QProgressBar(exposure);
    progress->setObjectName(QStringLiteral("ProgressPic"));
    progress->setTextVisible(false);
    progress->setRange(0, 100);
    progress->setValue(0);
    fe->addWidget(progress);
    column->addWidget(exposure);

    auto* binning = frame(central, "FrameBinning", QStringLiteral("Binning"));
    auto* binningList = new QComboBox(binning);
    binningList->setObjectName(QStringLiteral("ComboBinning"));
    (new QVBoxLayout(binning))->addWidget(binningList);
    // The binning, gain, move and focus frames start hidden.
    binning->setVisible(false);
    column->addWidget(binning);

    auto* gainFrame = frame(central, "FrameGain", QStringLiteral("Gain"));
    auto* gain = new QSlider(Qt::Horizontal, gainFrame);
    gain->setObjectName(QStringLiteral("SliderGain"));
    gain->setRange(0, 255);
    (new QVBoxLayout(gainFrame))->addWidget(gain);
    gainFrame->setVisible(false);
    column->addWidget(gainFrame);

    auto* stack = frame(central, "FrameStack", QStringLiteral("Stack pictures"));
    auto* fs = new QHBoxLayout(stack);
    auto* text = new QLineEdit(QStringLiteral("0"), stack);
    text->setObjectName(QStringLiteral("TextStack"));
    // The stack count is shown read-only; it changes through the spin box or the keypad opened by
    // a double-click.
    text->setReadOnly(true);
    fs->addWidget(text);
    auto* updown = new QSpinBox(stack);
    updown->setObjectName(QStringLiteral("UpDownStack"));
    updown->setRange(0, 10);
    updown->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    updown->setFixedWidth(40);
    fs->addWidget(updown);
    column->addWidget(stack);

    auto* move = frame(central, "Framemove", QStringLiteral("Connection"));
    auto* fm = new QGridLayout(move);
    const char* dirs[] = {"N", "S", "E", "W"};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QPushButton(QLatin1String(dirs[i]), move);
        b->setObjectName(QStringLiteral("Movement-%1").arg(i));
        // Row i/2 and column i%2 place N at (0,0), S at (0,1), E at (1,0) and W at (1,1); the move
        // time takes row 2 across both columns.
        fm->addWidget(b, i / 2, i % 2);
    }
    auto* movetime = new QLineEdit(QStringLiteral("1000"), move);
    movetime->setObjectName(QStringLiteral("TextMovetime"));
    movetime->setToolTip(QStringLiteral("Moving time in ms"));
    fm->addWidget(movetime, 2, 0, 1, 2);
    move->setVisible(false);
    column->addWidget(move);

    auto* focus = frame(central, "FrameFocus", QStringLiteral("Focus"));
    auto* ff = new QHBoxLayout(focus);
    ff->addWidget(button(focus, "CommandFocusP", QStringLiteral("+")));
    ff->addWidget(button(focus, "CommandFocusN", QStringLiteral("-")));
    auto* focustime = new QLineEdit(QStringLiteral("1000"), focus);
    focustime->setObjectName(QStringLiteral("TextFocusTime"));
    ff->addWidget(focustime);
    focus->setVisible(false);
    column->addWidget(focus);
    column->addStretch();

    auto* framePic = frame(central, "FramePic", QString());
    auto* grid = new QGridLayout(framePic);
    auto* picture = new PictureWidget(*ctx_.pictureView, framePic);
    grid->addWidget(picture, 0, 0);
    auto* vscroll = new QScrollBar(Qt::Vertical, framePic);
    vscroll->setObjectName(QStringLiteral("VScrollPic"));
    vscroll->setRange(0, 100);
    vscroll->setPageStep(20);
    // A hidden scroll bar keeps its space, so the picture does not change size when the engine
    // shows or hides the bars.
    QSizePolicy keep = vscroll->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    vscroll->setSizePolicy(keep);
    grid->addWidget(vscroll, 0, 1);
    auto* hscroll = new QScrollBar(Qt::Horizontal, framePic);
    hscroll->setObjectName(QStringLiteral("HScrollPic"));
    hscroll->setRange(0, 100);
    hscroll->setPageStep(20);
    keep = hscroll->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    hscroll->setSizePolicy(keep);
    grid->addWidget(hscroll, 1, 0);
    // The dummy label is created hidden under the name Picturedummy.
    auto* dummy = new QLabel(framePic);
    dummy->setObjectName(QStringLiteral("Picturedummy"));
    dummy->setVisible(false);
    row->addWidget(framePic, 1);

    setCentralWidget(central);

    // Numeric boxes open the keypad on a double-click, titled as their frame or as the move time.
    onDoubleClick(text, [this, stack] { EnterNumber(ctx_.form1, QStringLiteral("TextStack"), stack->title(), ctx_.prompts); });
    onDoubleClick(movetime,
                  [this] { EnterNumber(ctx_.form1, QStringLiteral("TextMovetime"), QStringLiteral("Slewtime"), ctx_.prompts); });
    onDoubleClick(focustime, [this] {
        EnterNumber(ctx_.form1, QStringLiteral("TextFocusTime"), QStringLiteral("Focus time"), ctx_.prompts);
    });
}

void MainWindow::buildMenus() {
    QMenuBar* bar = menuBar();
    QMenu* file = menu(bar, "mFile", QStringLiteral("File"));
    entry(file, "mexit", QStringLiteral("EXIT"));

    QMenu* camera = menu(bar, "mCamera", QStringLiteral("Camera"));
    // mControl-0 to mControl-4 are hidden entries with empty captions, kept so that the numbers
    // after "mControl-" run on to the visible entries.
    for (int i = 0; i <= 4; ++i)
        entry(camera, QStringLiteral("mControl-%1").arg(i).toLatin1().constData(), QString())
            ->setVisible(false);
    entry(camera, "mControl-5", QStringLiteral("Start Webcam"));
    // The separator is named mControl-9, so the connecting loop does not skip it.
    camera->addSeparator()->setObjectName(QStringLiteral("mControl-9"));
    entry(camera, "mControl-10", QStringLiteral("Display"))->setEnabled(false);
    entry(camera, "mControl-20", QStringLiteral("Format"))->setEnabled(false);
    entry(camera, "mControl-30", QStringLiteral("Options"))->setEnabled(false);
    entry(camera, "mControl-40", QStringLiteral("Kompression"))->setEnabled(false);
    entry(camera, "mControl-50", QStringLiteral("Overlay"))->setEnabled(false);
    entry(camera, "mSetSubframearea", QStringLiteral("Set Subframe area"));
    entry(camera, "mCooling", QStringLiteral("Cooling"));
    // Checkable: onAction passes the click to ImageSaver, and binder_->apply then sets the mark
    // from the model.
    entry(camera, "MenueSavePics", QStringLiteral("Sauver images"), true);

    QMenu* general = menu(bar, "mGeneral", QStringLiteral("General"));
    entry(general, "mSetup", QStringLiteral("Setup"));
    entry(general, "mVectors", QStringLiteral("Vectors"));
    entry(general, "mConfigurations", QStringLiteral("Configurations"));

    QMenu* telescope = menu(bar, "mTelescope", QStringLiteral("Telescope"));
    entry(telescope, "mAscomConnect", QStringLiteral("Connect"), true);
    entry(telescope, "mTeleSetup", QStringLiteral("Setup"));
    entry(telescope, "menueInvRA", QStringLiteral("Inv. A.D"), true);
    entry(telescope, "menueInvDE", QStringLiteral("Inv. DEC"), true);

    QMenu* conf = menu(bar, "mConf", QStringLiteral("Configuration"));
    // Entries mConfig-1 to mConfig-5: onAction takes the number after the 8-character prefix, so
    // "mConfig-3" gives 3.
    for (int n = 1; n <= 5; ++n)
        entry(conf, QStringLiteral("mConfig-%1").arg(n).toLatin1().constData(),
              QStringLiteral("Configuration %1").arg(n), true);

    // The CameraTimer action sits straight on the menu bar; its name, with its capital I, is the
    // one onAction compares.
    bar->addAction(QStringLiteral("CameraTimer"))->setObjectName(QStringLiteral("mCamTImer"));

    QMenu* image = menu(bar, "mImage", QStringLiteral("Image"));
    // Ctrl+B and Ctrl+A would be taken by a focused text box without eventFilter below.
    entry(image, "menueZoomOut", QStringLiteral("Zoom -  "))
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+B")));
    entry(image, "menueZoomIn", QStringLiteral("Zoom + "))
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
    entry(image, "menuautozoom", QStringLiteral("Zoom automatique "));
    // Autobright starts checked; onAction flips the model's value on each click.
    entry(image, "Autobright", QStringLiteral("Luminosité auto"), true)->setChecked(true);

    // The Filter menu exists but its menu-bar entry is hidden.
    menu(bar, "mnufilter", QStringLiteral("Filter"))->menuAction()->setVisible(false);

    QMenu* advanced = menu(bar, "menueAdvanced", QStringLiteral(" Avancé "));
    entry(advanced, "MenueDrift", QStringLiteral("Mise en station"));
    entry(advanced, "menueCrosshair", QStringLiteral("Réticule "), true);

    QMenu* help = menu(bar, "mHelp", QStringLiteral("Help"));
    entry(help, "mhilfe", QStringLiteral("Help"))->setShortcut(QKeySequence(Qt::Key_F1));
    entry(help, "mabout", QStringLiteral("About"));
    // This entry has its own handler; the general loop also connects it, but onAction has no
    // branch for it.
    connect(entry(help, "mLogFolder", QStringLiteral("Open log folder")), &QAction::triggered, this,
            [this] { openLogFolder(ctx_.log, ctx_.paths.programFolder); });
}

void MainWindow::buildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    const QString texts[] = {QStringLiteral("Telescope: DISCONNECTED"), QStringLiteral("Camera:"),
                             QStringLiteral("Temperature:"), QStringLiteral("Status:")};
    // Panels are named StatusBar1-1 to StatusBar1-4; only the fourth (Status) gets stretch 1 and
    // takes the spare width.
    for (int i = 0; i < 4; ++i) {
        auto* panel = new QLabel(texts[i], bar);
        panel->setObjectName(QStringLiteral("StatusBar1-%1").arg(i + 1));
        panel->setFrameShape(QFrame::StyledPanel);
        bar->addWidget(panel, i == 3 ? 1 : 0);
    }
}

// The whole model is pushed into the widgets before Program's start-up runs.
void MainWindow::startup(bool commandLineLog) {
    binder_->applyAll();
    program_.startup(commandLineLog);
}

// The first matching name handles the action and returns; unknown names do nothing. The void(...)
// casts discard the dialog functions' results.
void MainWindow::onAction(const QString& name) {
    if (name == QStringLiteral("mexit")) return program_.mexit_Click();
    if (name == QStringLiteral("mhilfe")) return program_.mhilfe_Click();
    if (name == QStringLiteral("mabout")) return program_.mabout_Click();
    if (name == QStringLiteral("mCamTImer")) return program_.mCamTImer_Click();
    if (name == QStringLiteral("mSetup")) return void(showOptionsDialog(ctx_, this));
    if (name == QStringLiteral("mConfigurations")) return void(showConfigurationsWindow(ctx_, this));
    if (name == QStringLiteral("mVectors")) return ctx_.calibrationResult->mVectors_Click();
    // "mConfig-" is 8 characters, so mid(8) leaves the number.
    if (name.startsWith(QStringLiteral("mConfig-"))) return mConfig_Click(ctx_, name.mid(8).toInt());
    if (name == QStringLiteral("menueZoomIn")) return ctx_.pictureView->menueZoomIn_Click();
    if (name == QStringLiteral("menueZoomOut")) return ctx_.pictureView->menueZoomOut_Click();
    if (name == QStringLiteral("menueCrosshair")) return ctx_.pictureView->menueCrosshair_Click();
    if (name == QStringLiteral("mSetSubframearea")) return ctx_.pictureView->mSetSubframearea_Click();
    // "mControl-" is 9 characters: "mControl-10" gives mid(9) = "10", so 10.
    if (name.startsWith(QStringLiteral("mControl-"))) return mControl_Click(ctx_, name.mid(9).toInt());
    if (name == QStringLiteral("mAscomConnect")) return ctx_.mount->mAscomConnect_Click();
    if (name == QStringLiteral("mCooling")) return ctx_.cooledCamera->mCooling_Click();
    if (name == QStringLiteral("MenueDrift")) return ctx_.drift->MenueDrift_Click();
    if (name == QStringLiteral("mTeleSetup")) return ctx_.mount->mTeleSetup_Click();
    if (name == QStringLiteral("MenueSavePics")) return ctx_.imageSaver->MenueSavePics_Click();
    // Only the model is toggled here; the binder_->apply call after onAction shows the new mark.
    if (name == QStringLiteral("Autobright")) return ctx_.form1.setChecked(name, !ctx_.form1.isChecked(name));
}

// Only changes the user makes reach this method, through the binder's userChanged signal; names
// not listed are ignored.
void MainWindow::onUserChanged(const QString& name) {
    if (name == QStringLiteral("Exposuretime")) return ctx_.exposure->Exposuretime_Change();
    if (name == QStringLiteral("SliderGain")) return ctx_.exposure->SliderGain_Change();
    if (name == QStringLiteral("UpDownStack")) return ctx_.frameCycle->UpDownStack_Change();
    if (name == QStringLiteral("HScrollPic") || name == QStringLiteral("VScrollPic"))
        return ctx_.pictureView->scrollChanged();
}

// Only the "Timer1" entry matters here; the engine switches the main tick by enabling or disabling
// that entry in ctx.form1.
void MainWindow::onModelChanged(const QString& name) {
    if (name == QStringLiteral("Timer1")) {
        if (ctx_.form1.isEnabled(name, false))
            timer1_.start();
        else
            timer1_.stop();
    }
}

// The log window is created once and then only shown and raised; QPointer becomes null if the
// window is destroyed, and the next call creates a new one.
void MainWindow::showDebugLog() {
    if (!debugLog_) debugLog_ = new DebugLogWindow(ctx_.log, this);
    debugLog_->show();
    debugLog_->raise();
}

// Uses the same platform names that main treats as a run without a display.
void MainWindow::showSplash() {
    // Without a display nobody could see it or press a key: start-up goes straight on.
    const QString platform = QGuiApplication::platformName();
    if (platform == QStringLiteral("offscreen") || platform == QStringLiteral("minimal")) return;
    runSplash(ctx_);
}
void MainWindow::applyLanguage() {
    ApplyLanguage(*this, ctx_.language, ctx_.log, ctx_.prompts);
}

void MainWindow::restoreWindowPlacement() {
    RestoreWindowPlacement(*this, ctx_.paths.SettingsFilePath, ctx_.log);
}

void MainWindow::storeWindowPlacement() {
    StoreWindowPlacement(*this, ctx_.paths.SettingsFilePath, ctx_.log);
}

// A help page that cannot be opened is only written to the debug log; the user sees no message.
void MainWindow::openHelp(const QString& helpFile) {
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(helpFile)))
        ctx_.DebugLog(QStringLiteral("Cannot open the help page ") + helpFile);
}

// Only frmAbout and Form5 are known; any other name does nothing.
void MainWindow::showToolWindow(const QString& name) {
    if (name == QStringLiteral("frmAbout")) showAbout(this);
    if (name == QStringLiteral("Form5")) openCameraTimer(ctx_, this);
}

QString MainWindow::windowCaption() const {
    return windowTitle();
}

// quitting_ is set before the event loop exits, so a close event that comes during shutdown is
// accepted; stopping timer1_ prevents any further tick.
void MainWindow::quit() {
    quitting_ = true;
    timer1_.stop();
    QApplication::exit(0);
}

// A close request goes to Program once, unless a close is already under way. If Program finishes
// straight away and calls quit(), quitting_ is already true here and the event is accepted;
// otherwise it is ignored and the window stays open until quit().
void MainWindow::closeEvent(QCloseEvent* event) {
    if (!quitting_ && !program_.closing()) program_.closeRequested();
    // A camera still exposing finishes first; quit() ends the program afterwards.
    if (quitting_)
        event->accept();
    else
        event->ignore();
}

// Only ShortcutOverride events from widgets in this window are looked at; the key combination is
// compared with every action's shortcut.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
        for (const QAction* action : findChildren<QAction*>()) {
            // Only enabled actions with a shortcut count: Ctrl+A in a text box matches menueZoomIn
            // and becomes Zoom +, not select-all.
            if (!action->shortcut().isEmpty() && action->shortcut() == pressed && action->isEnabled()) {
                event->ignore(); // not the box's: the shortcut map triggers the menu entry
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// The base class handles the resize first, so Program sees the new size.
void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    program_.resized();
}

} // namespace orrinel
