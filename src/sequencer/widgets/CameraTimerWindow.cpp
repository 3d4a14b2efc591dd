/*
 * A Qt window for the camera timer engine: it builds widgets named as in form5, lets a
 * ControlBinder tie them to the engine's ControlModel, and runs real QTimers while the model
 * enables Timer1 or TimerMirror. Clicks, the mirror check box and focus leaving the two seconds
 * boxes are passed to the engine. Form_Unload runs once, on close or else in the destructor, and
 * the window placement is stored at the same moment.
 */
#include "sequencer/widgets/CameraTimerWindow.h"

#include "app/AppContext.h"
#include "ui/widgets/ApplyLanguage.h"
#include "ui/widgets/ControlBinder.h"
#include "ui/widgets/WindowPlacement.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace orrinel {
namespace {

QLabel* label(QWidget* parent, const QString& name, const QString& caption) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(name);
    return l;
}

} // namespace

// The engine is made first so build() and the binder can use its model; WA_DeleteOnClose deletes
// the window after a close, so the destructor then finds unloaded_ set.
CameraTimerWindow::CameraTimerWindow(AppContext& ctx, ShutterDevices devices, QWidget* parent)
    : QWidget(parent, Qt::Window), ctx_(ctx), engine_(std::make_unique<CameraTimer>(ctx, std::move(devices))) {
    setObjectName(form5::kForm5);
    setWindowTitle(QStringLiteral("Camera Timer"));
    setAttribute(Qt::WA_DeleteOnClose);
    build();
    binder_ = new ControlBinder(this, &engine_->form5());
    connect(&engine_->form5(), &ControlModel::changed, this, &CameraTimerWindow::onModelChanged);
    // Of the user's edits only the mirror check box reaches the engine at once; other edits reach
    // only the model.
    connect(binder_, &ControlBinder::userChanged, this, [this](const QString& name) {
        if (name == form5::kCheckMirrorLockup) engine_->CheckMirrorLockup_Click();
    });
    // Neither timer starts here; onModelChanged starts and stops them as the engine enables or
    // disables their model entries.
    timer1_.setInterval(200);
    timer1_.setTimerType(Qt::PreciseTimer);
    connect(&timer1_, &QTimer::timeout, this, [this] { engine_->Timer1_Timer(); });
    // One shot of 1 s, matching the mirror press the engine schedules.
    mirrorTimer_.setSingleShot(true);
    mirrorTimer_.setInterval(1000);
    mirrorTimer_.setTimerType(Qt::PreciseTimer);
    connect(&mirrorTimer_, &QTimer::timeout, this, [this] { engine_->TimerMirror_Timer(); });
}

CameraTimerWindow::~CameraTimerWindow() {
    // The timers stop first so no tick reaches the engine while it is being torn down.
    timer1_.stop();
    mirrorTimer_.stop();
    // Still open when the program ends: released and placed as if it had been closed.
    if (!unloaded_) {
        engine_->Form_Unload();
        StoreWindowPlacement(*this, ctx_.paths.SettingsFilePath, ctx_.log);
    }
}

void CameraTimerWindow::build() {
    auto* v = new QVBoxLayout(this);

    auto* exposures = new QGroupBox(this);
    exposures->setObjectName(form5::kFrameExposures);
    auto* grid = new QGridLayout(exposures);
    grid->addWidget(label(exposures, QStringLiteral("LabelExposureTime"), QStringLiteral("Exposure Time")), 0, 0);
    grid->addWidget(label(exposures, QStringLiteral("LabelQuantity"), QStringLiteral("Quantity")), 0, 1);
    // Row 0 holds the headings, so plan row r sits in grid row r + 1, the time list in column 0
    // and the quantity list in column 1.
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 2; ++column) {
            auto* list = new QComboBox(exposures);
            list->setObjectName(column == 0 ? form5::combo1(row) : form5::combo2(row));
            list->setEditable(true);
            // Typed values stay in the edit field and are not added to the list.
            list->setInsertPolicy(QComboBox::NoInsert);
            list->setMinimumWidth(110);
            grid->addWidget(list, row + 1, column);
        }
    }
    v->addWidget(exposures);

    auto* options = new QHBoxLayout();
    auto* mirror = new QGroupBox(this);
    mirror->setObjectName(form5::kFrameMirror);
    auto* m = new QGridLayout(mirror);
    auto* check = new QCheckBox(QStringLiteral("Mirror lockup"), mirror);
    check->setObjectName(form5::kCheckMirrorLockup);
    m->addWidget(check, 0, 0, 1, 2);
    m->addWidget(label(mirror, form5::kLabelLockuptime, QStringLiteral("Pre Lockup[sec]:")), 1, 0);
    lockup_ = new QLineEdit(QStringLiteral("10"), mirror);
    lockup_->setObjectName(form5::kTextLockuptime);
    lockup_->setMaximumWidth(60);
    m->addWidget(lockup_, 1, 1);
    QSizePolicy keep = lockup_->sizePolicy();
    // Keeps the box's room in the grid while it is hidden, so hiding it does not shift the layout.
    keep.setRetainSizeWhenHidden(true);
    lockup_->setSizePolicy(keep);
    options->addWidget(mirror);

    auto* spoolingFrame = new QGroupBox(this);
    spoolingFrame->setObjectName(form5::kFrameSpooling);
    auto* s = new QGridLayout(spoolingFrame);
    s->addWidget(label(spoolingFrame, QStringLiteral("LabelSpoolingtime"), QStringLiteral("Spoolingtime[sec]:")), 0, 0);
    spooling_ = new QLineEdit(QStringLiteral("10"), spoolingFrame);
    spooling_->setObjectName(form5::kTextSpoolingtime);
    spooling_->setMaximumWidth(60);
    s->addWidget(spooling_, 0, 1);
    options->addWidget(spoolingFrame);
    v->addLayout(options);

    for (const QString& name : {form5::kProgressBar1, form5::kProgressBar2}) {
        auto* bar = new QProgressBar(this);
        bar->setObjectName(name);
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
        v->addWidget(bar);
    }
    for (const QString& name : {form5::kLabelExposure, form5::kLabelRemain, form5::kLabelRemainSum})
        v->addWidget(label(this, name, QString()));

    auto* buttons = new QHBoxLayout();
    auto* start = new QPushButton(QStringLiteral("Begin Exposure"), this);
    start->setObjectName(form5::kStart);
    connect(start, &QPushButton::clicked, this, [this] { engine_->Start_Click(); });
    buttons->addWidget(start);
    auto* stop = new QPushButton(QStringLiteral("Stop"), this);
    stop->setObjectName(form5::kBexit);
    stop->setVisible(false);
    connect(stop, &QPushButton::clicked, this, [this] { engine_->Bexit_Click(); });
    buttons->addWidget(stop);
    v->addLayout(buttons);

    // Leaving a refused lock-up or spooling time keeps the focus in its box.
    lockup_->installEventFilter(this);
    spooling_->installEventFilter(this);
}

bool CameraTimerWindow::eventFilter(QObject* watched, QEvent* event) {
    // validating_ stops a FocusOut raised during a validation from starting another; a hidden box
    // is not checked.
    if (event->type() == QEvent::FocusOut && !validating_ && (watched == lockup_ || watched == spooling_) &&
        static_cast<QWidget*>(watched)->isVisible()) {
        validating_ = true;
        const bool ok = watched == lockup_ ? engine_->TextLockuptime_Validate() : engine_->TextSpoolingtime_Validate();
        validating_ = false;
        if (!ok) {
            auto* box = static_cast<QLineEdit*>(watched);
            // The focus is given back on the next event-loop pass, after the current focus change
            // completes, which would otherwise undo it; tied to the box, so it is skipped if the
            // box is gone.
            QTimer::singleShot(0, box, [box] {
                box->setFocus();
                box->selectAll();
            });
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CameraTimerWindow::onModelChanged(const QString& name) {
    const ControlModel& model = engine_->form5();
    if (name == form5::kTimer1) {
        if (model.isEnabled(name, false))
            timer1_.start();
        else
            timer1_.stop();
    } else if (name == form5::kTimerMirror) {
        if (model.isEnabled(name, false))
            mirrorTimer_.start();
        else
            mirrorTimer_.stop();
    }
}

void CameraTimerWindow::closeEvent(QCloseEvent* event) {
    timer1_.stop();
    mirrorTimer_.stop();
    if (!unloaded_) {
        engine_->Form_Unload();
        // Marks the unload done so the destructor does not repeat it.
        unloaded_ = true;
        StoreWindowPlacement(*this, ctx_.paths.SettingsFilePath, ctx_.log);
    }
    event->accept();
}

CameraTimerWindow* openCameraTimer(AppContext& ctx, QWidget* mainWindow, ShutterDevices devices) {
    // Only a direct child named Form5 counts; when one exists it is brought forward and the
    // devices passed in are dropped.
    if (mainWindow)
        if (auto* open = mainWindow->findChild<CameraTimerWindow*>(form5::kForm5, Qt::FindDirectChildrenOnly)) {
            open->show();
            open->raise();
            open->activateWindow();
            return open;
        }
    // Parented to the main window but shown as its own top-level window, through the Qt::Window
    // flag.
    auto* window = new CameraTimerWindow(ctx, std::move(devices), mainWindow);
    window->adjustSize();
    // Centred on the main window first; a stored placement, when restored, replaces this position.
    if (mainWindow) window->move(mainWindow->frameGeometry().center() - window->rect().center());
    RestoreWindowPlacement(*window, ctx.paths.SettingsFilePath, ctx.log);
    ApplyLanguage(*window, ctx.language, ctx.log, ctx.prompts);
    window->binder().applyAll();
    window->show();
    // Form_Load comes last, once the window is bound, translated and shown.
    window->engine().Form_Load();
    window->raise();
    return window;
}

} // namespace orrinel
