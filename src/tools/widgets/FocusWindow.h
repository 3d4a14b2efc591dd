#pragma once
// The focus window (Form13, "Focus"): the star's peak brightness and profile width in large
// digits, the star ten times enlarged, and a chart of the last 100 widths. A thin view of
// FocusAssistant; closing it ends focusing.

#include <QWidget>

class QChart;
class QLineSeries;
class QScatterSeries;
class QValueAxis;

namespace orrinel {

class AppContext;
class ControlBinder;

class FocusWindow : public QWidget {
    Q_OBJECT
public:
    explicit FocusWindow(AppContext& ctx, QWidget* parent = nullptr);
    ControlBinder& binder() { return *binder_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void updateChart();

    AppContext& ctx_;
    ControlBinder* binder_ = nullptr;
    QWidget* zoom_ = nullptr;
    QLineSeries* widths_ = nullptr;
    QScatterSeries* latest_ = nullptr;
    QLineSeries* best_ = nullptr;
    QValueAxis* axisY_ = nullptr;
};

} // namespace orrinel
