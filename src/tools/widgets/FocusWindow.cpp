/*
 * Builds Form13 from three parts. Two large figures, LabelHell and LabelFocus, are mirrored from
 * FocusAssistant::form13() by a ControlBinder. A ZoomPicture paints the assistant's zoom image. A
 * chart of three series is rebuilt from the FocusChart rows. The assistant's changed() signal
 * repaints the zoom and rebuilds the chart, and a close is passed on to the assistant while it is
 * loaded.
 */
#include "tools/widgets/FocusWindow.h"

#include "app/AppContext.h"
#include "tools/FocusAssistant.h"
#include "tools/widgets/NightFigure.h"
#include "ui/widgets/ControlBinder.h"

#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineSeries>
#include <QPainter>
#include <QScatterSeries>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>

namespace orrinel {
namespace {

// PictureZoomFOK: the enlarged star, image pixels kept as sharp squares.
class ZoomPicture final : public QWidget {
public:
    // The picture keeps a reference to the assistant and reads its zoom image at every paint.
    ZoomPicture(const FocusAssistant& focus, QWidget* parent) : QWidget(parent), focus_(focus) {
        setObjectName(QStringLiteral("PictureZoomFOK"));
        setFixedSize(200, 200);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The image fills the whole widget; with smoothing off, any scaling repeats pixels instead
        // of blending them.
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(rect(), focus_.zoom());
    }

private:
    const FocusAssistant& focus_;
};

// Wraps one figure label in a titled group box carrying the given object name.
QGroupBox* figureFrame(QWidget* parent, const char* name, const QString& title, QLabel* figure) {
    auto* frame = new QGroupBox(title, parent);
    frame->setObjectName(QLatin1String(name));
    (new QVBoxLayout(frame))->addWidget(figure);
    return frame;
}

} // namespace

FocusWindow::FocusWindow(AppContext& ctx, QWidget* parent) : QWidget(parent, Qt::Window), ctx_(ctx) {
    setObjectName(QStringLiteral("Form13"));
    setWindowTitle(QStringLiteral("Focus"));
    FocusAssistant& focus = *ctx_.focus;
    auto* grid = new QGridLayout(this);

    auto* figures = new QHBoxLayout();
    figures->addWidget(figureFrame(this, "FrameHell", QStringLiteral("Brightness"),
                                   nightFigure(this, QStringLiteral("LabelHell"), 24, QStringLiteral("0000"))));
    figures->addWidget(figureFrame(this, "FrameFWHM", QStringLiteral("FWHM"),
                                   nightFigure(this, QStringLiteral("LabelFocus"), 24, QStringLiteral("000.00"))));
    grid->addLayout(figures, 0, 0, 1, 2);

    zoom_ = new ZoomPicture(focus, this);
    grid->addWidget(zoom_, 1, 0, Qt::AlignTop);

    // The trend of the width, by chart row: dark, with a thick line, the newest value marked and
    // the best one so far as a level to come back to.
    auto* chart = new QChart();
    chart->setTheme(QChart::ChartThemeDark);
    chart->legend()->hide();
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->setBackgroundRoundness(0);
    widths_ = new QLineSeries(chart);
    QPen line(QColor(255, 106, 80));
    line.setWidth(3);
    widths_->setPen(line);
    best_ = new QLineSeries(chart);
    QPen dashed(QColor(120, 200, 120));
    dashed.setWidth(2);
    dashed.setStyle(Qt::DashLine);
    best_->setPen(dashed);
    latest_ = new QScatterSeries(chart);
    latest_->setMarkerSize(14);
    latest_->setColor(QColor(255, 230, 90));
    latest_->setBorderColor(QColor(255, 230, 90));
    chart->addSeries(widths_);
    chart->addSeries(best_);
    chart->addSeries(latest_);
    auto* axisX = new QValueAxis(chart);
    // The x axis is fixed to the 100 chart rows, so the scale does not move as rows fill up.
    axisX->setRange(1, FocusChart::kRows);
    axisX->setLabelFormat(QStringLiteral("%d"));
    axisX->setTickCount(5);
    axisY_ = new QValueAxis(chart);
    axisY_->setLabelFormat(QStringLiteral("%.0f"));
    axisY_->setTitleText(QStringLiteral("FWHM x 10"));
    QFont axisFont = axisY_->labelsFont();
    axisFont.setPointSize(11);
    axisX->setLabelsFont(axisFont);
    axisY_->setLabelsFont(axisFont);
    chart->addAxis(axisX, Qt::AlignBottom);
    chart->addAxis(axisY_, Qt::AlignLeft);
    // Every series is bound to both axes, after the series and the axes have been added to the
    // chart.
    for (QAbstractSeries* s : chart->series()) {
        s->attachAxis(axisX);
        s->attachAxis(axisY_);
    }
    auto* view = new QChartView(chart, this);
    view->setObjectName(QStringLiteral("MSChart1"));
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(420, 260);
    grid->addWidget(view, 1, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(1, 1);

    binder_ = new ControlBinder(this, &focus.form13());
    // Each change from the assistant repaints the zoom picture and rebuilds all three series.
    connect(&focus, &FocusAssistant::changed, this, [this] {
        zoom_->update();
        updateChart();
    });
    // The first build shows the empty chart with its default scale.
    updateChart();
}

// Points are placed by row number, x = i + 1, not by age. Once the chart wraps, the line runs in
// row order, and the newest value is the one marked at row().
void FocusWindow::updateChart() {
    const FocusChart& chart = ctx_.focus->chart();
    const std::vector<double> values = chart.values();
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i)
        points.append(QPointF(static_cast<double>(i + 1), values[i]));
    widths_->replace(points);
    latest_->clear();
    best_->clear();
    // An empty chart has no newest or best value, so only a default scale of 0 to 50 is set.
    if (values.empty()) {
        axisY_->setRange(0, 50);
        return;
    }
    // row() is at least 1 whenever rows exist, because add() always sets it to 1 or more.
    latest_->append(chart.row(), values[static_cast<std::size_t>(chart.row() - 1)]);
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    // The smallest width so far is drawn as a dashed level across all 100 rows.
    best_->append(1, *lo);
    best_->append(FocusChart::kRows, *lo);
    // The padding is 10 % of the spread but at least 2. For lo 20 and hi 30 it is 2, so the range
    // is 18 to 32; for lo 1 the bottom stops at 0. A negative lo is not clamped.
    const double pad = std::max(2.0, (*hi - *lo) * 0.1);
    axisY_->setRange(*lo >= 0.0 ? std::max(0.0, *lo - pad) : *lo - pad, *hi + pad);
    axisY_->applyNiceNumbers(); // round figures on the scale
}

void FocusWindow::closeEvent(QCloseEvent* event) {
    if (ctx_.focus->isLoaded()) {
        // As in the drift window, the close is refused while the assistant is loaded; close()
        // hides Form13 and the host removes the window.
        event->ignore();
        ctx_.focus->close();
        return;
    }
    event->accept();
}

} // namespace orrinel
