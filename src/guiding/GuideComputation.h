#pragma once
// Turns star offsets into RA and DEC errors and correction amounts (calcguide).
// (Stub until the guide-computation issue: offsets are accepted and dropped.)

namespace orrinel {
class AppContext;

class GuideComputation {
public:
    explicit GuideComputation(AppContext& ctx) : ctx_(ctx) {}
    void calcguide(float dx, float dy);

    // Test hook: the offsets of the last call.
    float lastDx() const { return lastDx_; }
    float lastDy() const { return lastDy_; }
    int calls() const { return calls_; }

private:
    [[maybe_unused]] AppContext& ctx_;
    float lastDx_ = 0.0f;
    float lastDy_ = 0.0f;
    int calls_ = 0;
};

} // namespace orrinel
