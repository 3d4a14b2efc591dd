#pragma once
// The cooled CCD camera. (Stubs until the cooled-camera issue.)

namespace orrinel {
class AppContext;

class CooledCamera {
public:
    explicit CooledCamera(AppContext& ctx) : ctx_(ctx) {}
    // Polls the temperature; does nothing unless the cooled camera is connected.
    void gettempinfo();
    // Per-tick frame step of the cooled camera.
    void DOSBIGPIC();

    // Test hook: number of polls so far.
    int tempPolls() const { return tempPolls_; }

private:
    AppContext& ctx_;
    int tempPolls_ = 0;
};

} // namespace orrinel
