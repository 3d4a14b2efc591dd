#pragma once
// Opening and closing the selected mount interface, the COM-port probe and the ASCOM check.
// (Stubs until the mount-interface issue.)

namespace orrinel {
class AppContext;

class MountConnection {
public:
    explicit MountConnection(AppContext& ctx) : ctx_(ctx) {}
    void portabfragen();
    void CheckAscomPlatform();
    void DisconnectFromTeleskope();
    // Prepares the chosen interface after every settings load.
    void InitTelescope();

    // Set by CheckAscomPlatform: an ASCOM platform was found.
    bool AscomAvailable = false;

private:
    [[maybe_unused]] AppContext& ctx_;
};

} // namespace orrinel
