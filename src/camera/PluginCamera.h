#pragma once
// The plug-in camera: connect and disconnect through the plug-in library.
// (Stubs until the frame-cycle issue.)

namespace orrinel {
class AppContext;

class PluginCamera {
public:
    explicit PluginCamera(AppContext& ctx) : ctx_(ctx) {}
    void ConnectPluginCamera();
    void extcamdisconnect();

private:
    [[maybe_unused]] AppContext& ctx_;
};

} // namespace orrinel
