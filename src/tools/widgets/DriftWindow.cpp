/*
 * Builds the Form11 widgets with object names that match the controls of DriftAlignment's form11()
 * model, so the ControlBinder can mirror values by name. Radio buttons are named group-index;
 * onUserChanged splits that name again to call the engine's click handler for the group. Start and
 * Finish call the engine directly. A double click on an angle box runs the engine's keypad handler
 * and then re-applies that control. Closing is routed through the engine, so the host removes the
 * window.
 */
#include "tools/widgets/DriftWindow.h"

#include "app/AppContext.h"
#include "tools/DriftAlignment.h"
#include "tools/widgets/NightFigure.h"
#include "ui/widgets/ControlBinder.h"
#include "ui/widgets/DoubleClick.h"
#include "ui/widgets/KeepFocus.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace orrinel {
namespace {

// The object name is "group-index", such as "OptionSelectType-2", and the group id is the same
// index; onUserChanged parses that name back into group and index.
QRadioButton* optionButton(QWidget* parent, QButtonGroup* group, const char* name, int index, const QString& caption) {
    auto* b = new QRadioButton(caption, parent);
    b->setObjectName(QLatin1String(name) + QLatin1Char('-') + QString::number(index));
    group->addButton(b, index);
    return b;
}

// The object name lets findChild fetch the caption again after it has been placed in a layout.
QLabel* caption(QWidget* parent, const char* name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

} // namespace

// Qt::Window makes this a separate top-level window even though it has a parent.
DriftWindow::DriftWindow(AppContext& ctx, QWidget* parent) : QWidget(parent, Qt::Window), ctx_(ctx) {
    setObjectName(QStringLiteral("Form11"));
    setWindowTitle(QStringLiteral("Drift Alignment"));
    // The lambdas below capture this engine by reference, so it must outlive the window.
    DriftAlignment& drift = *ctx_.drift;
    auto* v = new QVBoxLayout(this);

    auto* adjusting = new QGroupBox(QStringLiteral("Adjusting"), this);
    adjusting->setObjectName(QStringLiteral("FrameAdjusting"));
    auto* fa = new QVBoxLayout(adjusting);
    // Each QButtonGroup is exclusive, so checking one method unchecks the other two.
    auto* types = new QButtonGroup(this);
    fa->addWidget(optionButton(adjusting, types, "OptionSelectType", 0, QStringLiteral("Azimuth (Star on N/S axis)")));
    fa->addWidget(optionButton(adjusting, types, "OptionSelectType", 1, QStringLiteral("Pole height (Star on E/W axis)")));
    fa->addWidget(optionButton(adjusting, types, "OptionSelectType", 2, QStringLiteral("Verify camera angle")));

    auto* azimuth = new QGroupBox(QStringLiteral("Star for Azimuth"), adjusting);
    azimuth->setObjectName(QStringLiteral("FrameAzimuth"));
    auto* fz = new QGridLayout(azimuth);
    auto* sides = new QButtonGroup(this);
    fz->addWidget(optionButton(azimuth, sides, "OptionAzimuth", 0, QStringLiteral("in South")), 0, 0);
    fz->addWidget(optionButton(azimuth, sides, "OptionAzimuth", 1, QStringLiteral("in North")), 0, 1);
    fz->addWidget(caption(azimuth, "LabelStarDec", QStringLiteral("Star declination:")), 1, 0);
    // The starting texts 15 and 48 agree with the DriftStar defaults for declination and latitude.
    auto* dec = new QLineEdit(QStringLiteral("15"), azimuth);
    dec->setObjectName(QStringLiteral("TextStarDec"));
    dec->setToolTip(QStringLiteral("Degrees, -90 to 90; double-click for the keypad"));
    fz->addWidget(dec, 1, 1);
    fz->addWidget(caption(azimuth, "LabelLatitude", QStringLiteral("Latitude:")), 2, 0);
    auto* latitude = new QLineEdit(QStringLiteral("48"), azimuth);
    latitude->setObjectName(QStringLiteral("TextLatitude"));
    latitude->setToolTip(QStringLiteral("Degrees, -90 to 90; double-click for the keypad"));
    fz->addWidget(latitude, 2, 1);
    fa->addWidget(azimuth);

    auto* pole = new QGroupBox(QStringLiteral("Star for pole height"), adjusting);
    pole->setObjectName(QStringLiteral("FramePoleheight"));
    auto* fp = new QHBoxLayout(pole);
    auto* altitudes = new QButtonGroup(this);
    fp->addWidget(optionButton(pole, altitudes, "OptionAltitude", 0, QStringLiteral("in East")));
    fp->addWidget(optionButton(pole, altitudes, "OptionAltitude", 1, QStringLiteral("in West")));
    fa->addWidget(pole);
    v->addWidget(adjusting);

    auto* buttons = new QHBoxLayout();
    auto* start = new QPushButton(QStringLiteral("Start"), this);
    start->setObjectName(QStringLiteral("CommandStart"));
    auto* stop = new QPushButton(QStringLiteral("Finish"), this);
    stop->setObjectName(QStringLiteral("CommandStop"));
    // Finish stays disabled until the model's state is applied through the binder.
    stop->setEnabled(false);
    buttons->addWidget(start);
    buttons->addWidget(stop);
    v->addLayout(buttons);

    auto* result = new QGroupBox(QStringLiteral("Result"), this);
    result->setObjectName(QStringLiteral("FrameResult"));
    auto* fr = new QGridLayout(result);
    // Each result row gives the caption's object name, its text, the figure's object name and its
    // point size; the correction figure is drawn larger.
    const struct {
        const char* captionName;
        const char* caption;
        const char* figure;
        int size;
    } rows[] = {{"LabelRACaption", "RA ['']:", "LabelRA", 16},
                {"LabelDECaption", "DE ['']:", "LabelDE", 16},
                {"LabelTimeCaption", "Time [s]:", "LabelTime", 16},
                {"LabelCorrCaption", "Correction [']:", "LabelCorr", 28}};
    int r = 0;
    for (const auto& row : rows) {
        fr->addWidget(caption(result, row.captionName, QString::fromUtf8(row.caption)), r, 0);
        // "-0000.00" is the widest text the figure must hold without its width changing.
        fr->addWidget(nightFigure(result, QLatin1String(row.figure), row.size, QStringLiteral("-0000.00")), r, 1);
        ++r;
    }
    fr->setColumnStretch(1, 1);
    v->addWidget(result);
    v->addStretch();

    // Start and Finish bypass the binder and call the engine's handlers directly.
    connect(start, &QPushButton::clicked, this, [&drift] { drift.CommandStart_Click(); });
    connect(stop, &QPushButton::clicked, this, [&drift] { drift.CommandStop_Click(); });
    // A latitude or declination box keeps the focus until it holds an angle from -90 to 90.
    keepFocusUntil(dec, &DriftAlignment::angleAccepted);
    keepFocusUntil(latitude, &DriftAlignment::angleAccepted);
    // Both captions are looked up by the object names given in caption(); their current texts are
    // passed to the keypad handlers.
    QLabel* decCaption = findChild<QLabel*>(QStringLiteral("LabelStarDec"));
    QLabel* latitudeCaption = findChild<QLabel*>(QStringLiteral("LabelLatitude"));
    // The engine handles the keypad entry; the binder then writes the engine's value of
    // TextStarDec back into the box.
    onDoubleClick(dec, [this, &drift, decCaption] {
        drift.TextStarDec_DblClick(decCaption->text());
        binder_->apply(QStringLiteral("TextStarDec"));
    });
    onDoubleClick(latitude, [this, &drift, latitudeCaption] {
        drift.TextLatitude_DblClick(latitudeCaption->text());
        binder_->apply(QStringLiteral("TextLatitude"));
    });

    // The binder is created last, after every named child exists; the double-click lambdas only
    // reach binder_ later, after construction.
    binder_ = new ControlBinder(this, &drift.form11());
    connect(binder_, &ControlBinder::userChanged, this, &DriftWindow::onUserChanged);
}

void DriftWindow::onUserChanged(const QString& name) {
    DriftAlignment& drift = *ctx_.drift;
    // The text boxes go straight to their change handlers; every other name is treated as a radio
    // button.
    if (name == QStringLiteral("TextStarDec")) return drift.TextStarDec_Change();
    if (name == QStringLiteral("TextLatitude")) return drift.TextLatitude_Change();
    const qsizetype dash = name.lastIndexOf(QLatin1Char('-'));
    // A switch between buttons reports both of them. Only the one now checked is dispatched: going
    // from OptionSelectType-0 to OptionSelectType-1 ignores "-0" and calls
    // OptionSelectType_Click(1). Names without a dash are ignored.
    if (dash < 0 || !drift.form11().isChecked(name)) return; // the button that went off
    const QString group = name.left(dash);
    const int index = name.mid(dash + 1).toInt();
    if (group == QStringLiteral("OptionSelectType")) drift.OptionSelectType_Click(index);
    if (group == QStringLiteral("OptionAzimuth")) drift.OptionAzimuth_Click(index);
    if (group == QStringLiteral("OptionAltitude")) drift.OptionAltitude_Click(index);
}

void DriftWindow::closeEvent(QCloseEvent* event) {
    // The engine unloads the window; the host then stores its place and removes it.
    if (ctx_.drift->isLoaded()) {
        // While the engine is loaded the close is refused and left to the engine.
        event->ignore();
        ctx_.drift->unload();
        return;
    }
    // Once the engine has unloaded, the close goes ahead.
    event->accept();
}

} // namespace orrinel
