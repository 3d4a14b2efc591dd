/*
 * Builds the guide window in three columns: controls, graphs and plots. Every widget carries its
 * ctx.form6 control name, and a ControlBinder keeps the widgets and that model in step. Check
 * boxes, buttons and clicks on pictures or labels call the matching GuidePanel method directly,
 * writing ctx.form6 first where the engine reads it. Slider and up-down changes arrive through the
 * binder's userChanged signal and are passed on in onUserChanged. The pictures repaint on
 * GuidePanel::picturesChanged, a column hides when its pictures are switched off, and closing
 * while the panel is loaded becomes GuidePanel::close().
 */
#include "guiding/widgets/GuideWindow.h"

#include "app/AppContext.h"
#include "guiding/GuideControls.h"
#include "guiding/GuidePanel.h"
#include "guiding/widgets/GuidePictures.h"
#include "guiding/widgets/UpDown.h"
#include "ui/widgets/ControlBinder.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace orrinel {
namespace {

// A label that reports clicks (the statistics labels reset the statistics).
class ClickLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();

protected:
    // Only the left button emits, so a right click leaves the statistics alone.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) emit clicked();
    }
};

QLabel* label(QWidget* parent, const QString& name, const QString& caption) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(name);
    return l;
}

// A figure: right-aligned, wide enough for "-1234.567" so the column does not jump.
template <typename Label>
Label* figure(QWidget* parent, const QString& name) {
    auto* l = new Label(QString(), parent);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The width is measured on a placeholder with the same number of characters as "-1234.567", so
    // the column does not jump as the figures change.
    l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("-0000.000")));
    // With no text interaction the label does not use presses to select text.
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    return l;
}

// The defaults are 0 to 100 at 50, with ticks and page steps of 10, until the binder applies the
// stored values.
QSlider* slider(QWidget* parent, const QString& name) {
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(name);
    s->setRange(0, 100);
    s->setValue(50);
    s->setTickPosition(QSlider::TicksBelow);
    s->setTickInterval(10);
    s->setPageStep(10);
    return s;
}

// The box is read-only and takes no focus. It shows the count its up-down sets, starts at "1" (the
// up-downs' minimum), and is sized for three digits plus a 12-pixel margin.
QLineEdit* numberBox(QWidget* parent, const QString& name) {
    auto* e = new QLineEdit(QStringLiteral("1"), parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignRight);
    e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("000")) + 12);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}

UpDown* upDown(QWidget* parent, const QString& name, int minimum, int maximum) {
    auto* u = new UpDown(parent);
    u->setObjectName(name);
    u->setRange(minimum, maximum);
    return u;
}

} // namespace

GuideWindow::GuideWindow(AppContext& ctx, QWidget* parent) : QWidget(parent, Qt::Window), ctx_(ctx) {
    setObjectName(form6::kForm6);
    setWindowTitle(QStringLiteral("Guide"));
    auto* row = new QHBoxLayout(this);
    row->addWidget(buildControls(), 0);
    QWidget* graphs = buildGraphs();
    row->addWidget(graphs, 3);
    QWidget* plots = buildPlots();
    row->addWidget(plots, 2);
    // A column whose pictures are all switched off gives its room to the others.
    connect(&ctx_.form6, &ControlModel::changed, this, [this, graphs, plots](const QString& name) {
        if (name == form6::kPictureRA || name == form6::kPictureDE || name == form6::kPictureHell)
            graphs->setVisible(ctx_.form6.isVisible(form6::kPictureRA) || ctx_.form6.isVisible(form6::kPictureHell));
        if (name == form6::kPictureXY || name == form6::kPictureZoom)
            plots->setVisible(ctx_.form6.isVisible(form6::kPictureXY) || ctx_.form6.isVisible(form6::kPictureZoom));
    });
    // The same rule is applied once for the state at construction, because the lambda above runs
    // only on later changes.
    graphs->setVisible(ctx_.form6.isVisible(form6::kPictureRA) || ctx_.form6.isVisible(form6::kPictureHell));
    plots->setVisible(ctx_.form6.isVisible(form6::kPictureXY) || ctx_.form6.isVisible(form6::kPictureZoom));

    // The binder is created once all three columns exist.
    binder_ = new ControlBinder(this, &ctx_.form6);
    connect(binder_, &ControlBinder::userChanged, this, &GuideWindow::onUserChanged);
    // pictures_ was filled by buildGraphs() and buildPlots(), so each picture repaints on every
    // picturesChanged.
    for (GuidePicture* picture : pictures_)
        connect(ctx_.guidePanel.get(), &GuidePanel::picturesChanged, picture, qOverload<>(&QWidget::update));
}

QWidget* GuideWindow::buildControls() {
    GuidePanel& panel = *ctx_.guidePanel;
    auto* column = new QWidget(this);
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);

    auto* activate = new QCheckBox(QStringLiteral("Activate Guiding"), column);
    activate->setObjectName(form6::kActivateGuiding);
    // clicked fires only for user clicks, not for setChecked from the binder. The model is written
    // before the panel is called, because the panel reads the new value from ctx.form6.
    connect(activate, &QCheckBox::clicked, this, [this, &panel](bool on) {
        ctx_.form6.setChecked(form6::kActivateGuiding, on);
        panel.ActivateGuiding_Click();
    });
    v->addWidget(activate);

    auto* frame = new QGroupBox(QStringLiteral("Aggressivness"), column);
    frame->setObjectName(form6::kFrameAggressivness);
    auto* fg = new QGridLayout(frame);
    fg->addWidget(label(frame, QStringLiteral("Label10"), QStringLiteral("RA")), 0, 0);
    fg->addWidget(slider(frame, form6::kAggressivRA), 0, 1);
    fg->addWidget(label(frame, QStringLiteral("Label11"), QStringLiteral("DE")), 1, 0);
    fg->addWidget(slider(frame, form6::kAgressivDE), 1, 1);
    v->addWidget(frame);

    auto* dynamic = new QCheckBox(QStringLiteral("Dynamic Aggressivness"), column);
    dynamic->setObjectName(form6::kCheckDynamic);
    connect(dynamic, &QCheckBox::clicked, this,
            [this](bool on) { ctx_.form6.setChecked(form6::kCheckDynamic, on); });
    v->addWidget(dynamic);

    auto* aver = new QGridLayout();
    aver->addWidget(label(column, form6::kLabelAverRA, QStringLiteral("Averaging RA:")), 0, 0);
    aver->addWidget(numberBox(column, form6::kAverRA), 0, 1);
    // Both up-downs allow averaging from 1 to 19.
    aver->addWidget(upDown(column, form6::kUpDownAverRA, 1, 19), 0, 2);
    aver->addWidget(label(column, QStringLiteral("LabelAverDE"), QStringLiteral("Averaging DE:")), 1, 0);
    aver->addWidget(numberBox(column, form6::kAverDE), 1, 1);
    aver->addWidget(upDown(column, form6::kUpDownAverDE, 1, 19), 1, 2);
    aver->setColumnStretch(3, 1);
    v->addLayout(aver);

    auto* figures = new QGridLayout();
    struct Row {
        const char* captionName;
        const char* caption;
        QString figureName;
    };
    const Row rows[] = {{"Label1", "Delta RA['']:", form6::kLabelRA},   {"Label2", "Delta DE['']:", form6::kLabelDE},
                        {"Label3", "Brightness:", form6::kLabelHell},   {"Label4", "Rate[s]:", form6::kLabeRate},
                        {"Label5", "SumRA[s]:", form6::kLabelSumRA},    {"Label6", "SumDE[s]:", form6::kLabelSumDE},
                        {"Label7", "RMS RA['']:", form6::kLabelRAAVER}, {"Label8", "RMS DE['']:", form6::kLabelDEAVER}};
    int r = 0;
    for (const Row& row : rows) {
        figures->addWidget(label(column, QLatin1String(row.captionName), QString::fromUtf8(row.caption)), r, 0);
        // Only the two RMS figures are clickable, and a click restarts the statistics.
        if (row.figureName == form6::kLabelRAAVER || row.figureName == form6::kLabelDEAVER) {
            auto* stat = figure<ClickLabel>(column, row.figureName);
            stat->setToolTip(QStringLiteral("Click to start the statistics again"));
            stat->setCursor(Qt::PointingHandCursor);
            connect(stat, &ClickLabel::clicked, this, [&panel] { panel.LabelAVER_Click(); });
            figures->addWidget(stat, r, 1);
        } else {
            figures->addWidget(figure<QLabel>(column, row.figureName), r, 1);
        }
        ++r;
    }
    figures->setColumnStretch(2, 1);
    v->addLayout(figures);

    auto* scale = new QHBoxLayout();
    scale->addWidget(label(column, QStringLiteral("Label9"), QStringLiteral("FullScaleRes[asec]:")));
    // The label starts at "5" until the binder applies the stored scale. Its up-down spans
    // kScaleMin to kScaleMax.
    auto* scaleValue = label(column, form6::kLabelScale, QStringLiteral("5"));
    scaleValue->setMinimumWidth(scaleValue->fontMetrics().horizontalAdvance(QStringLiteral("0000")));
    scaleValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    scale->addWidget(scaleValue);
    scale->addWidget(upDown(column, form6::kUpDownScale, kScaleMin, kScaleMax));
    scale->addStretch();
    v->addLayout(scale);

    auto* dither = new QPushButton(QStringLiteral("Manual Dither"), column);
    dither->setObjectName(form6::kCommanddither);
    connect(dither, &QPushButton::clicked, this, [&panel] { panel.Commanddither_Click(); });
    v->addWidget(dither);

    auto* write = new QCheckBox(QStringLiteral("Write to file"), column);
    write->setObjectName(form6::kCheckWriteFile);
    // Unlike the other check boxes, this one does not write the model. After the panel has run,
    // the binder sets the box back from ctx.form6, so the box shows the engine's state rather than
    // the click.
    connect(write, &QCheckBox::clicked, this, [this, &panel] {
        panel.CheckWriteFile_Click();
        binder_->apply(form6::kCheckWriteFile); // the engine decides the state
    });
    v->addWidget(write);
    v->addStretch();
    return column;
}

QWidget* GuideWindow::buildGraphs() {
    GuidePanel& panel = *ctx_.guidePanel;
    auto* column = new QWidget(this);
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    struct Graph {
        QString captionName;
        const char* caption;
        QString name;
        GuidePicture::Kind kind;
        int stretch;
    };
    const Graph graphs[] = {
        {form6::kLabelPicRA, "RA error", form6::kPictureRA, GuidePicture::Kind::ErrorRA, 2},
        {form6::kLabelPicDE, "DE error", form6::kPictureDE, GuidePicture::Kind::ErrorDE, 2},
        {form6::kLabelPicHell, "Brightness", form6::kPictureHell, GuidePicture::Kind::Brightness, 1},
    };
    for (const Graph& g : graphs) {
        v->addWidget(label(column, g.captionName, QString::fromUtf8(g.caption)));
        auto* picture = new GuidePicture(g.kind, panel, *ctx_.measurement, column);
        picture->setObjectName(g.name);
        // The brightness graph has no click action.
        if (g.kind != GuidePicture::Kind::Brightness) {
            picture->setToolTip(QStringLiteral("Click to clear the graphs and start the statistics again"));
            connect(picture, &GuidePicture::clicked, this, [&panel] { panel.PictureGraph_Click(); });
        }
        v->addWidget(picture, g.stretch);
        // Each picture is recorded here for the picturesChanged connection in the constructor.
        pictures_ << picture;
    }
    return column;
}

QWidget* GuideWindow::buildPlots() {
    GuidePanel& panel = *ctx_.guidePanel;
    auto* column = new QWidget(this);
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(label(column, form6::kLabelPicXY, QStringLiteral("XY (RA across, DE up)")));
    auto* xy = new GuidePicture(GuidePicture::Kind::XY, panel, *ctx_.measurement, column);
    xy->setObjectName(form6::kPictureXY);
    xy->setToolTip(QStringLiteral("Click to clear; double click to clear and switch between raw and smoothed "
                                  "errors"));
    // A single click clears the plot, and a double click also switches between raw and smoothed
    // errors.
    connect(xy, &GuidePicture::clicked, this, [&panel] { panel.PictureXY_Click(); });
    connect(xy, &GuidePicture::doubleClicked, this, [&panel] { panel.PictureXY_DblClick(); });
    v->addWidget(xy, 3);
    pictures_ << xy;
    v->addWidget(label(column, form6::kLabelPicZoom, QStringLiteral("Guide star")));
    auto* zoom = new GuidePicture(GuidePicture::Kind::Zoom, panel, *ctx_.measurement, column);
    zoom->setObjectName(form6::kPictureZoom);
    // The zoom picture has no click action.
    v->addWidget(zoom, 2);
    pictures_ << zoom;
    return column;
}

void GuideWindow::onUserChanged(const QString& name) {
    GuidePanel& panel = *ctx_.guidePanel;
    // Only the sliders and up-downs are passed on here. Other names arriving through the binder
    // are ignored, because check boxes and buttons have their own connections.
    if (name == form6::kAggressivRA) return panel.AggressivRA_Change();
    if (name == form6::kAgressivDE) return panel.AgressivDE_Change();
    if (name == form6::kUpDownAverRA) return panel.UpDownAverRA_Change();
    if (name == form6::kUpDownAverDE) return panel.UpDownAverDE_Change();
    if (name == form6::kUpDownScale) return panel.UpDownScale_Change();
}

void GuideWindow::closeEvent(QCloseEvent* event) {
    // The engine unloads the window; the host then stores its place and removes it.
    if (ctx_.guidePanel->isLoaded()) {
        event->ignore();
        ctx_.guidePanel->close();
        return;
    }
    event->accept();
}

} // namespace orrinel

#include "GuideWindow.moc"
