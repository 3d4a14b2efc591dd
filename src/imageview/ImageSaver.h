#pragma once
// Saving of the displayed frames. (Stub until the image-saving issue.)

namespace orrinel {
class AppContext;

class ImageSaver {
public:
    explicit ImageSaver(AppContext& ctx) : ctx_(ctx) {}
    // Writes the displayed image in the chosen format and advances the file counter.
    void saveDisplayed();

private:
    [[maybe_unused]] AppContext& ctx_;
};

} // namespace orrinel
