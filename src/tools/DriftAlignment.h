#pragma once
// The drift-alignment assistant. (Stub until the drift-alignment issue.)

namespace orrinel {
class AppContext;

class DriftAlignment {
public:
    explicit DriftAlignment(AppContext& ctx) : ctx_(ctx) {}
    // Correction or drift measurement from the star offset.
    void calcdrift(float dx, float dy);
    // The overlay of the measuring state and the adjustment target.
    void drawDriftOverlay();
    void drawAdjustTarget();
    // Measuring starts: the drift window notes the time and turns its Start button green.
    void measuringStarted();

private:
    [[maybe_unused]] AppContext& ctx_;
};

} // namespace orrinel
