#pragma once
// What the guide window's graphs and XY plot show, as plain data in the pictures' own units.
//
// The three graphs (PictureRA, PictureDE: 0..300 wide, -50 at the top to +50; PictureHell:
// 0..300 wide, -100 at the top to 0) are written one column per frame, left to right; after
// column 300 they continue from the left, overwriting the old columns. Ahead of the newest
// column the error graphs erase one column and show a cyan cursor line in the next, so the
// reader sees where "now" is. The XY plot (-250..+250 both ways, RA across, DEC up) collects a
// point per frame until it is cleared.
//
//   graphs.clearGraphs();                       // guide start, scale change, click on a graph
//   graphs.addGraphSample(sample, GraphScale);  // per frame, while the graphs are shown
//   graphs.clearXY(); graphs.addXYPoint(p, q, GraphScale, colour);
//
// Values are stored as the vertical coordinates the classic drawing uses (-error x GraphScale),
// unclipped; painting clips them to the picture (GuideGraphPainter.h). The full-scale table
// of the UpDownScale control is here too.

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace orrinel {

// One position of the full-scale control: the label shown beside "FullScaleRes[asec]:" and the
// graph units per arc second (50 / label value, so the full-scale error reaches the graph edge).
struct GraphScaleStep {
    int position = 4;
    QString label;
    float GraphScale = 10.0f;
};
inline constexpr int kScaleMin = 1;
inline constexpr int kScaleMax = 10;
inline constexpr int kScaleDefault = 4;
// Positions outside 1..10 are taken as the nearest end.
GraphScaleStep graphScaleStep(int position);

class GuideGraphs {
public:
    static constexpr int kWidth = 300;         // units across the graphs; columns 0..300
    static constexpr int kColumns = kWidth + 1;
    static constexpr float kErrorHalfHeight = 50.0f;
    static constexpr float kBrightnessHeight = 100.0f;
    static constexpr float kXYOuter = 250.0f; // radius of the outer circle
    static constexpr float kXYInner = 125.0f;
    static constexpr float kXYPointRadius = 4.0f;

    struct Sample {
        double errRA = 0.0; // arc seconds
        double errDE = 0.0;
        float SmoothRA = 0.0f;
        float SmoothDE = 0.0f;
        double brightness = 0.0; // percent
        bool showSmoothRA = false; // the smoothed value is drawn over the raw one
        bool showSmoothDE = false;
    };
    // One column of an error graph: bars from 0 to these vertical coordinates (up is negative).
    struct Bar {
        float raw = 0.0f;
        std::optional<float> smooth;
    };
    struct XYPoint {
        float x = 0.0f; // units, right = +RA
        float y = 0.0f; // units, down = -DEC
        std::uint8_t colour = 7;
    };

    GuideGraphs();

    void clearGraphs();
    void addGraphSample(const Sample& s, float GraphScale);
    void clearXY();
    void addXYPoint(double p, double q, float GraphScale, int colour);

    // The column the next sample goes to, less one (0 after a clear).
    int GraphX() const { return GraphX_; }
    // The column of the cyan cursor line, once a sample has been drawn since the last clear.
    std::optional<int> cursor() const { return cursor_; }
    const std::optional<Bar>& ra(int column) const { return ra_[static_cast<std::size_t>(column)]; }
    const std::optional<Bar>& de(int column) const { return de_[static_cast<std::size_t>(column)]; }
    // Brightness bar of a column, percent (0 = none).
    float brightness(int column) const { return hell_[static_cast<std::size_t>(column)]; }

    // Points in the order drawn. Points that would land on an already drawn one (within half a
    // unit, same colour) or entirely outside the plot are not kept again: the picture is the same
    // and a night of fast frames cannot fill the memory.
    const std::vector<XYPoint>& xyPoints() const { return xy_; }
    // Counters that grow with every change, so a view can tell what to redraw.
    std::uint64_t graphRevision() const { return graphRevision_; }
    std::uint64_t xyClears() const { return xyClears_; }

private:
    int GraphX_ = 0;
    std::optional<int> cursor_;
    std::vector<std::optional<Bar>> ra_;
    std::vector<std::optional<Bar>> de_;
    std::vector<float> hell_;
    std::vector<XYPoint> xy_;
    std::vector<std::uint8_t> xyCells_; // one byte per half-unit cell: the colour drawn + 1
    std::uint64_t graphRevision_ = 0;
    std::uint64_t xyClears_ = 0;
};

} // namespace orrinel
