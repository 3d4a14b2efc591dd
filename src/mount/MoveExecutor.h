#pragma once
// The correction executor: starts pending RA, DE and focus moves between frames and times
// them with the precise move timer. (Stubs until the correction-execution issue.)

namespace orrinel {
class AppContext;

class MoveExecutor {
public:
    explicit MoveExecutor(AppContext& ctx) : ctx_(ctx) {}
    void StartMovements();
    void pStartMessageCapture();
    void pEndMessageCapture();
    void StopMoveTimer();

    // Test hook: how often the main tick let StartMovements run.
    int startMovementsCalls() const { return startMovementsCalls_; }

private:
    [[maybe_unused]] AppContext& ctx_;
    int startMovementsCalls_ = 0;
};

} // namespace orrinel
