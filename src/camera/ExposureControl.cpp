/*
 * Reacts to the exposure and gain sliders. Each change shows the new label, stores the value in
 * the Setup section of the settings file and drops the dark frame. It also marks the profile for
 * recalculation and passes the value to the plug-in camera, but only when that is the active
 * driver and it accepts the change.
 */
#include "camera/ExposureControl.h"

#include "app/AppContext.h"
#include "camera/PluginLibrary.h"
#include "platform/ProfileFile.h"

#include <QLocale>

namespace orrinel {

int ExposureControl::exposureValue() const {
    return ctx_.form1.value(QStringLiteral("Exposuretime"), 0);
}

QString ExposureControl::exposureLabel(int v) {
    return QLocale().toString(v / 4.0, 'f', 1) + QStringLiteral(" sec");
}

void ExposureControl::discardDarkFrame(bool deleteInLibrary) {
    // Yellow marks the dark frame as outdated; PluginCamera makes a new one while the button is
    // red and then turns it green.
    ctx_.g.DarkFrameActive = false;
    ctx_.form1.setColor(QStringLiteral("Darkframe"), QColor(255, 255, 0));
    if (deleteInLibrary) ctx_.imagelib.DeleteDarkFrame();
}

void ExposureControl::Exposuretime_Change() {
    const int v = exposureValue();
    ctx_.form1.setText(QStringLiteral("ExLabel"), exposureLabel(v));
    ProfileFile::writeString(QStringLiteral("Setup"), QStringLiteral("Exposuretime"), QString::number(v),
                             ctx_.paths.SettingsFilePath);
    discardDarkFrame(true);
    ctx_.g.recalcprofile = true;
    sendExposure();
}

void ExposureControl::SliderGain_Change() {
    const int gain = ctx_.form1.value(QStringLiteral("SliderGain"), 0);
    ProfileFile::writeString(QStringLiteral("Setup"), QStringLiteral("Gain"), QString::number(gain),
                             ctx_.paths.SettingsFilePath);
    discardDarkFrame(true);
    ctx_.g.recalcprofile = true;
    sendGain();
}

void ExposureControl::sendExposure() {
    if (ctx_.settings.CaptureDriver == CapturePlugin && ctx_.plugin->cap_IsCamDriver() &&
        ctx_.plugin->cap_CanChangeExpouretime() > 0) {
        // The plug-in gets v × 250, the quarter seconds in milliseconds, e.g. v = 8 (2.0 sec)
        // sends 2000.
        const int v = exposureValue();
        ctx_.DebugLog(QStringLiteral("Capturetime changed to:") + QString::number(v * 250));
        ctx_.plugin->cap_SetExposureTime(v * 250);
    }
}

void ExposureControl::sendGain() {
    if (ctx_.settings.CaptureDriver == CapturePlugin && ctx_.plugin->cap_IsCamDriver() &&
        ctx_.plugin->cap_CanChangeGain() > 0) {
        const int gain = ctx_.form1.value(QStringLiteral("SliderGain"), 0);
        ctx_.DebugLog(QStringLiteral("CaptureGain changed to:") + QString::number(gain));
        ctx_.plugin->cap_SetGain(gain);
    }
}

void ExposureControl::sendToCamera() {
    if (!ctx_.g.WebcamConnected) return;
    sendExposure();
    sendGain();
}

} // namespace orrinel
