#pragma once
// The frame cycle, run on every main tick: requests and completes frames, shows them and runs
// the branch of the operating state. Also the two small procedures the tick runs after it:
// checkMainStatus (keeps the mode buttons in step with MainStatus) and warning (shows the
// dim-star and huge-error warnings once per change, with a beep).
// (DoPicture is a stub until the frame-cycle issue.)

namespace orrinel {
class AppContext;

class FrameCycle {
public:
    explicit FrameCycle(AppContext& ctx) : ctx_(ctx) {}
    void DoPicture();
    void checkMainStatus();
    void warning();

private:
    AppContext& ctx_;
    int laststatus_ = 0;
    int lastwarning_ = 0;
};

} // namespace orrinel
