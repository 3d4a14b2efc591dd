#pragma once
// The focus assistant. (Stub until the focus issue.)

namespace orrinel {
class AppContext;

class FocusAssistant {
public:
    explicit FocusAssistant(AppContext& ctx) : ctx_(ctx) {}
    // The focus measurement of one displayed frame.
    void measure();

private:
    [[maybe_unused]] AppContext& ctx_;
};

} // namespace orrinel
