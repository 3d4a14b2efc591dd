// The settings a video device offers, asked through the program's prompts: Camera > Format (the
// frame size), Camera > Kompression (the pixel format the camera sends) and Camera > Options (one
// of the camera's controls per visit: brightness, gain, exposure, ...).
//
// Every prompt lets the main tick run meanwhile, and the device may be closed while one is open
// (unplugged, or lost); each answer is therefore applied only to the device that was open when
// the question was asked.
#include "camera/VideoCapture.h"

#include "app/AppContext.h"
#include "camera/V4l2Video.h"
#include "platform/Prompts.h"

#include <algorithm>
#include <cstdlib>

namespace orrinel {
namespace {

QString sizeText(const VideoMode& m) {
    return QStringLiteral("%1 x %2").arg(m.width).arg(m.height);
}

// A menu shows its item name: with minimum 1 and value 3, it shows menuItems[2]. A value outside
// the list shows the number instead.
QString controlValueText(const VideoControl& c) {
    switch (c.type) {
    case VideoControl::Type::Boolean:
        return c.value ? QStringLiteral("on") : QStringLiteral("off");
    case VideoControl::Type::Menu:
        return c.menuItems.value(c.value - c.minimum, QString::number(c.value));
    case VideoControl::Type::Button:
        // A button has no value to show, so its entry carries only its name.
        return QString();
    case VideoControl::Type::Integer:
        break;
    }
    return QString::number(c.value);
}

// The size closest in area to `current` among `sizes` (current itself when offered or no list).
VideoMode nearestSize(const std::vector<VideoMode>& sizes, const VideoMode& current) {
    if (sizes.empty()) return current;
    const long long area = static_cast<long long>(current.width) * current.height;
    // For 640 x 480 (307200), the sizes 320 x 240, 800 x 600 and 1280 x 720 differ by 230400,
    // 172800 and 614400, so 800 x 600 wins. On a tie, the earlier size wins.
    return *std::min_element(sizes.begin(), sizes.end(), [area](const VideoMode& a, const VideoMode& b) {
        return std::llabs(static_cast<long long>(a.width) * a.height - area) <
               std::llabs(static_cast<long long>(b.width) * b.height - area);
    });
}

} // namespace

void VideoCapture::formatDialog() {
    if (!device_) return;
    // The generation is taken before the prompt so the answer can be matched to this device.
    const std::uint64_t generation = deviceGeneration_;
    const std::optional<VideoMode> current = device_->mode();
    const std::vector<VideoMode> sizes =
        current ? device_->frameSizes(current->pixelFormat) : std::vector<VideoMode>{};
    if (!sizes.empty()) {
        QStringList items;
        int proposed = 0;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            items << sizeText(sizes[i]);
            // The current size is preselected; when it is not listed, the first size is.
            if (current && sizes[i].width == current->width && sizes[i].height == current->height)
                proposed = static_cast<int>(i);
        }
        const std::optional<int> choice =
            ctx_.prompts.choose(caption(20), QStringLiteral("Frame size"), items, proposed);
        if (deviceGeneration_ != generation || !device_) return;
        // Choosing the proposed size again sets nothing.
        if (choice && *choice >= 0 && *choice < static_cast<int>(sizes.size()) && *choice != proposed) {
            const VideoMode wanted = sizes[static_cast<std::size_t>(*choice)];
            if (!device_->setMode(wanted)) {
                ctx_.DebugLog(QStringLiteral("Format refused: ") + sizeText(wanted) + QStringLiteral(" - ") +
                              device_->lastError());
                ctx_.prompts.message(commandText("capformaterror", "The camera refused the format ") +
                                     sizeText(wanted));
            }
        }
    }
    // The mode is read back so the views match what the camera now sends, after a refusal too.
    if (deviceGeneration_ == generation && device_) readpictureinfo();
}

void VideoCapture::compressionDialog() {
    if (!device_) return;
    const std::uint64_t generation = deviceGeneration_;
    const std::optional<VideoMode> current = device_->mode();
    const std::vector<VideoPixelFormat> formats = device_->pixelFormats();
    if (!current || formats.empty()) return;
    QStringList items;
    int proposed = 0;
    for (std::size_t i = 0; i < formats.size(); ++i) {
        items << fourccText(formats[i].code) + QStringLiteral(" - ") + formats[i].description;
        // The current format is preselected, or the first one if it is not listed.
        if (formats[i].code == current->pixelFormat) proposed = static_cast<int>(i);
    }
    const std::optional<int> choice =
        ctx_.prompts.choose(caption(40), QStringLiteral("Pixel format"), items, proposed);
    if (deviceGeneration_ != generation || !device_) return;
    if (!choice || *choice < 0 || *choice >= static_cast<int>(formats.size()) || *choice == proposed) return;
    const std::uint32_t code = formats[static_cast<std::size_t>(*choice)].code;
    // Each format has its own sizes, so the size nearest in area to the current one is asked for
    // with the new format.
    VideoMode wanted = nearestSize(device_->frameSizes(code), *current);
    wanted.pixelFormat = code;
    if (!device_->setMode(wanted)) {
        ctx_.DebugLog(QStringLiteral("Format refused: ") + fourccText(code) + u' ' + sizeText(wanted) +
                      QStringLiteral(" - ") + device_->lastError());
        ctx_.prompts.message(commandText("capformaterror", "The camera refused the format ") +
                             fourccText(code) + u' ' + sizeText(wanted));
    }
    readpictureinfo();
}

void VideoCapture::optionsDialog() {
    if (!device_) return;
    const std::uint64_t generation = deviceGeneration_;
    // Values are read once, before the prompt; the list shows them as they were then.
    const std::vector<VideoControl> controls = device_->controls();
    if (controls.empty()) return;
    QStringList items;
    for (const VideoControl& c : controls) {
        const QString value = controlValueText(c);
        items << (value.isEmpty() ? c.name : c.name + QStringLiteral(": ") + value);
    }
    const QString title = caption(30);
    const std::optional<int> pick = ctx_.prompts.choose(title, QStringLiteral("Camera setting"), items, 0);
    if (deviceGeneration_ != generation || !device_) return;
    if (!pick || *pick < 0 || *pick >= static_cast<int>(controls.size())) return;
    const VideoControl& c = controls[static_cast<std::size_t>(*pick)];
    // A read-only control is only shown, never written.
    if (c.readOnly) {
        ctx_.prompts.message(c.name + QStringLiteral(": ") + controlValueText(c), title);
        return;
    }

    std::optional<int> value;
    switch (c.type) {
    case VideoControl::Type::Button:
        // A button is pressed by writing 1.
        value = 1;
        break;
    case VideoControl::Type::Boolean: {
        const std::optional<int> on = ctx_.prompts.choose(
            title, c.name, {QStringLiteral("off"), QStringLiteral("on")}, c.value ? 1 : 0);
        if (on && (*on == 0 || *on == 1)) value = *on;
        break;
    }
    case VideoControl::Type::Menu: {
        QStringList names;
        std::vector<int> values;
        for (int i = 0; i < static_cast<int>(c.menuItems.size()); ++i) {
            // Unnamed items are skipped, but each value stays minimum plus its index: items "a",
            // "", "c" with minimum 0 give values 0 and 2.
            if (c.menuItems[i].isEmpty()) continue;
            names << c.menuItems[i];
            values.push_back(c.minimum + i);
        }
        // The current value is preselected, or the first item if it is not among them.
        const auto at = std::find(values.begin(), values.end(), c.value);
        const std::optional<int> item = ctx_.prompts.choose(
            title, c.name, names, at == values.end() ? 0 : static_cast<int>(at - values.begin()));
        if (item && *item >= 0 && *item < static_cast<int>(values.size()))
            value = values[static_cast<std::size_t>(*item)];
        break;
    }
    case VideoControl::Type::Integer: {
        const std::optional<QString> text =
            ctx_.prompts.input(c.name + QStringLiteral(" (%1 .. %2)").arg(c.minimum).arg(c.maximum), title,
                               QString::number(c.value));
        bool ok = false;
        // A cancelled prompt or text that is not a number sets nothing.
        const long long typed = text ? text->trimmed().toLongLong(&ok) : 0;
        if (!ok) break;
        // Within the range, on the control's steps from its minimum.
        const long long clamped = std::clamp<long long>(typed, c.minimum, c.maximum);
        const long long step = std::max(1, c.step);
        // With minimum -64, maximum 64 and step 5, typing 10 gives 74 / 5 = 14, then 14 * 5 = 70,
        // so the value is -64 + 70 = 6. The value is rounded down onto a step.
        value = static_cast<int>(c.minimum + (clamped - c.minimum) / step * step);
        break;
    }
    }
    // The second prompt also let the tick run, so the device is checked again before writing.
    if (!value || deviceGeneration_ != generation || !device_) return;
    if (device_->setControl(c.id, *value)) {
        ctx_.DebugLog(QStringLiteral("Camera setting ") + c.name + QStringLiteral(" = ") +
                      QString::number(*value));
    } else {
        ctx_.DebugLog(QStringLiteral("Camera setting refused: ") + c.name + QStringLiteral(" = ") +
                      QString::number(*value) + QStringLiteral(" - ") + device_->lastError());
        ctx_.prompts.message(commandText("capsettingerror", "The camera refused the setting ") + c.name,
                             title);
    }
}

} // namespace orrinel
