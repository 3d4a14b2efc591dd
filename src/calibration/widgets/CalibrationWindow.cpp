/*
 * Builds the calibration result dialog and its vector picture, and opens or closes that dialog
 * whenever the form4 model asks. VectorPicture repaints on each pictureChanged signal of the
 * shared CalibrationResult, scaling the engine's lines from a 3000-unit square into the largest
 * centred square of the widget. CalibrationWindow lays out read-only vector boxes, editable result
 * fields, enable check boxes and action buttons, naming each control so a ControlBinder can tie it
 * to ctx.form4. Buttons call CalibrationResult methods directly. CalibrationWindows reacts to
 * form4 changes named kForm4: sync() creates, recreates or destroys the window, storing its
 * placement whenever one goes away.
 */
#include "calibration/widgets/CalibrationWindow.h"

#include "app/AppContext.h"
#include "calibration/CalibrationResult.h"
#include "ui/widgets/ApplyLanguage.h"
#include "ui/widgets/ControlBinder.h"
#include "ui/widgets/WindowPlacement.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace orrinel {

// result_ is a reference, so the CalibrationResult must outlive the picture.
VectorPicture::VectorPicture(const CalibrationResult& result, QWidget* parent) : QWidget(parent), result_(result) {
    setObjectName(form4::kPicture1);
    setMinimumSize(240, 240);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Height-for-width, together with the overrides in the class, asks layouts that honour it to
    // keep the widget square.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // qOverload<> selects the no-argument update() among QWidget's overloads, so each change only
    // schedules a repaint.
    connect(&result, &CalibrationResult::pictureChanged, this, qOverload<>(&QWidget::update));
}

void VectorPicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int side = std::min(width(), height());
    // The square is centred in the widget: a 400 x 300 widget gives side 300 and an area starting
    // at x 50, y 0.
    const QRectF area((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    // The whole widget is filled first, so the bands beside the square show the window colour.
    p.fillRect(rect(), palette().window());
    p.fillRect(area, Qt::white);
    p.setRenderHint(QPainter::Antialiasing, true);
    // Engine coordinates span 0 to 3000. At side 300 the scale is 0.1, so the point 1500,1500
    // lands at the square's centre.
    const double scale = side / 3000.0;
    for (const PlotLine& line : result_.lines()) {
        QPen pen(paletteColor(line.colour));
        // Lines with colour 0 are drawn 1 px wide and all other colours 2 px.
        pen.setWidthF(line.colour == 0 ? 1.0 : 2.0);
        p.setPen(pen);
        p.drawLine(QPointF(area.left() + line.x1 * scale, area.top() + line.y1 * scale),
                   QPointF(area.left() + line.x2 * scale, area.top() + line.y2 * scale));
    }
    p.setPen(palette().mid().color());
    p.setBrush(Qt::NoBrush);
    // Shrinking by one pixel keeps the frame's right and bottom edges inside the area.
    p.drawRect(area.adjusted(0, 0, -1, -1));
}

namespace {
// Each box starts with the text "0" and is named, so it can be found by object name. Result fields
// use the default width of 70 px.
QLineEdit* box(QWidget* parent, const QString& name, bool readOnly, int width = 70) {
    auto* edit = new QLineEdit(QStringLiteral("0"), parent);
    edit->setObjectName(name);
    edit->setReadOnly(readOnly);
    edit->setFixedWidth(width);
    edit->setAlignment(Qt::AlignRight);
    return edit;
}

QLabel* label(QWidget* parent, const char* name, const QString& caption) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}
} // namespace

// The flags give the dialog a title bar but no close button.
CalibrationWindow::CalibrationWindow(AppContext& ctx, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), ctx_(ctx) {
    setObjectName(form4::kForm4);
    setWindowTitle(QStringLiteral("Calibration Result"));
    auto* row = new QHBoxLayout(this);
    auto* column = new QVBoxLayout();
    row->addLayout(column);

    // The measured vectors, read-only.
    const char* slotLabels[kCalSlots] = {"DE+", "DE-", "RA+", "RA-", "DE2+", "DE2-"};
    auto* frame1 = new QGroupBox(QStringLiteral("Vectors"), this);
    frame1->setObjectName(form4::kFrame1);
    auto* frame2 = new QGroupBox(QStringLiteral("Backlash"), this);
    frame2->setObjectName(form4::kFrame2);
    for (QGroupBox* frame : {frame1, frame2}) {
        auto* grid = new QGridLayout(frame);
        grid->addWidget(new QLabel(QStringLiteral("asec/sec"), frame), 0, 1);
        grid->addWidget(new QLabel(QStringLiteral("deg"), frame), 0, 2);
        // frame1 gets slots 0 to 3 (DE+ to RA-) and frame2 slots 4 and 5. Row i - first + 1 places
        // each slot below the unit heading in row 0.
        const int first = frame == frame1 ? 0 : 4, last = frame == frame1 ? 3 : 5;
        for (int i = first; i <= last; ++i) {
            auto* caption = new QLabel(QLatin1String(slotLabels[i]), frame);
            caption->setObjectName(QStringLiteral("LabelSlot-%1").arg(i));
            grid->addWidget(caption, i - first + 1, 0);
            grid->addWidget(box(frame, form4::Leng(i), true), i - first + 1, 1);
            grid->addWidget(box(frame, form4::Angle(i), true, 60), i - first + 1, 2);
        }
        column->addWidget(frame);
    }

    // The results, editable.
    auto* results = new QGroupBox(QStringLiteral("Result"), this);
    results->setObjectName(QStringLiteral("Frame3"));
    auto* grid = new QGridLayout(results);
    // Each entry yields one grid row: a caption label, an editable field and a unit label named
    // labelName plus "Unit".
    const struct {
        const char* labelName;
        const char* caption;
        QString field;
        const char* unit;
        const char* tip;
    } rows[] = {{"Label7", "Backlash DEC:", form4::kBacklashDE, "ms", nullptr},
                {"Label8", "Camera angle:", form4::kCameraWinkel, "deg", "Computed angle of camera"},
                {"Label9", "RA:", form4::kLRA, "asec/sec", "Computed length of RA vector"},
                {"Label10", "DEC:", form4::kLDE, "asec/sec", "Computed length in DEC"}};
    int r = 0;
    for (const auto& row : rows) {
        grid->addWidget(label(results, row.labelName, QString::fromUtf8(row.caption)), r, 0);
        QLineEdit* field = box(results, row.field, false);
        if (row.tip) field->setToolTip(QString::fromUtf8(row.tip));
        grid->addWidget(field, r, 1);
        grid->addWidget(label(results, (QByteArray(row.labelName) + "Unit").constData(), QString::fromUtf8(row.unit)),
                        r, 2);
        ++r;
    }
    // A hidden, read-only box that exists only as a named control with the initial text "1000".
    QLineEdit* decTime = box(results, form4::kTextDecTime, true);
    decTime->setText(QStringLiteral("1000"));
    decTime->setVisible(false);
    column->addWidget(results);

    auto* enable = new QGroupBox(QStringLiteral("Enable Corrections"), this);
    enable->setObjectName(QStringLiteral("FrameEnable"));
    auto* checks = new QHBoxLayout(enable);
    const char* enableCaptions[4] = {"DE+", "DE-", "RA+", "RA-"};
    for (int i = 0; i < 4; ++i) {
        auto* check = new QCheckBox(QLatin1String(enableCaptions[i]), enable);
        check->setObjectName(form4::CheckEnable(i));
        checks->addWidget(check);
    }
    column->addWidget(enable);
    column->addStretch();

    auto* right = new QVBoxLayout();
    row->addLayout(right, 1);
    // Stretch factor 1 lets the picture take the spare height of the right column.
    right->addWidget(new VectorPicture(*ctx.calibrationResult, this), 1);
    auto* buttons = new QGridLayout();
    right->addLayout(buttons);
    const struct {
        QString name;
        const char* caption;
        const char* tip;
        void (CalibrationResult::*action)();
    } actions[] = {
        {QStringLiteral("plotvectors"), "Plot org. Vectors", nullptr, &CalibrationResult::plotorg},
        {QStringLiteral("CommandPlotComp"), "Plot comp. Vectors", nullptr, &CalibrationResult::plotComp},
        {QStringLiteral("CommandCompute"), "Compute Parameters", "Compute vectors from org. movement",
         &CalibrationResult::CommandCompute_Click},
        {QStringLiteral("CommandSave"), "Save", "Store the result", &CalibrationResult::CommandSave_Click},
        {QStringLiteral("CommandDiscard"), "Discard", "Discard result", &CalibrationResult::CommandDiscard_Click},
    };
    int i = 0;
    for (const auto& a : actions) {
        auto* button = new QPushButton(QString::fromUtf8(a.caption), this);
        button->setObjectName(a.name);
        // With auto-default off, Enter in a field does not press one of these buttons.
        button->setAutoDefault(false);
        if (a.tip) button->setToolTip(QString::fromUtf8(a.tip));
        // The pointer is copied into a local so the lambda captures the value itself. ctx is
        // captured by reference, so the click reaches the calibrationResult that exists at click
        // time.
        const auto action = a.action;
        connect(button, &QPushButton::clicked, this, [&ctx, action] { ((*ctx.calibrationResult).*action)(); });
        // Buttons fill two columns: 0 and 1 go on row 0, 2 and 3 on row 1, and 4 on row 2, column
        // 0.
        buttons->addWidget(button, i / 2, i % 2);
        ++i;
    }

    // The vector frames are display only, so their boxes cannot take focus.
    frame1->setEnabled(false);
    frame2->setEnabled(false);
    // The binder is created last, after every named control above already exists.
    binder_ = new ControlBinder(this, &ctx.form4);
    // Only a change to the backlash field recolours it. Other form4 names are ignored here.
    connect(&ctx.form4, &ControlModel::changed, this, [this](const QString& name) {
        if (name == form4::kBacklashDE) applyBacklashColour();
    });
    // Sets the initial colour, since no change signal has arrived yet.
    applyBacklashColour();
}

void CalibrationWindow::applyBacklashColour() {
    auto* field = findChild<QLineEdit*>(form4::kBacklashDE);
    if (!field) return;
    const QColor colour = ctx_.form4.color(form4::kBacklashDE);
    // An invalid colour clears the style sheet, so the field returns to its default look.
    field->setStyleSheet(colour.isValid() ? QStringLiteral("background-color: %1;").arg(colour.name()) : QString());
}

// An empty reject makes Escape do nothing. The window goes only when sync() sees form4 no longer
// wanting it.
void CalibrationWindow::reject() {}

CalibrationWindows::CalibrationWindows(AppContext& ctx, QWidget* mainWindow)
    : QObject(mainWindow), ctx_(ctx), main_(mainWindow) {
    connect(&ctx_.form4, &ControlModel::changed, this, [this](const QString& name) {
        // Each change reported for the kForm4 name re-evaluates whether the window should exist.
        if (name == form4::kForm4) sync();
    });
}

CalibrationWindows::~CalibrationWindows() {
    // window_ is a QPointer, so placement is stored only if the window still exists at teardown.
    if (window_) StoreWindowPlacement(*window_, ctx_.paths.SettingsFilePath, ctx_.log);
}

void CalibrationWindows::sync() {
    const bool wanted = ctx_.form4.isVisible(form4::kForm4, false);
    // A form4 value of 1 asks for a window-modal dialog. Any other value asks for a non-modal one.
    const bool modal = ctx_.form4.value(form4::kForm4, 0) == 1;
    // Modality is fixed when the window is created, so a mismatch discards the old window before a
    // new one is built below.
    if (wanted && window_ && window_->isModal() != modal) {
        // Opened the other way before (Vectors menu, then a run's result): open it afresh.
        StoreWindowPlacement(*window_, ctx_.paths.SettingsFilePath, ctx_.log);
        window_->hide();
        // deleteLater defers the destruction to the event loop. window_ is cleared at once, so the
        // next branch builds a new window.
        window_->deleteLater();
        window_ = nullptr;
    }
    if (wanted && !window_) {
        window_ = new CalibrationWindow(ctx_, main_);
        // The window never deletes itself on close. Only sync() destroys it.
        window_->setAttribute(Qt::WA_DeleteOnClose, false);
        window_->setWindowModality(modal ? Qt::WindowModal : Qt::NonModal);
        window_->adjustSize();
        // The window is centred on the main window first, so a placement restored on the next line
        // overrides that position.
        if (main_) window_->move(main_->frameGeometry().center() - QPoint(window_->width() / 2, window_->height() / 2));
        RestoreWindowPlacement(*window_, ctx_.paths.SettingsFilePath, ctx_.log);
        ApplyLanguage(*window_, ctx_.language, ctx_.log, ctx_.prompts);
        // Controls get their model values only after the language texts are applied, just before
        // the window is shown.
        window_->binder().applyAll();
        window_->show();
        window_->raise();
    } else if (!wanted && window_) {
        StoreWindowPlacement(*window_, ctx_.paths.SettingsFilePath, ctx_.log);
        window_->hide();
        window_->deleteLater();
        window_ = nullptr;
    }
}

} // namespace orrinel
