#pragma once
// The guide log file written while guiding. (Stub until the guiding-control issue.)

namespace orrinel {
class AppContext;

class GuideLog {
public:
    explicit GuideLog(AppContext& ctx) : ctx_(ctx) {}
    bool isOpen() const { return open_; }
    void close();

private:
    [[maybe_unused]] AppContext& ctx_;
    bool open_ = false;
};

} // namespace orrinel
