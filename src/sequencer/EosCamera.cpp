/*
 * Drives bulb exposures through libgphoto2. initialise() opens the first camera and decides once
 * whether exposures use the eosremoterelease press and release texts or the bulb toggle; setBulb()
 * then reads that setting afresh for each start and end and writes the new value back. Results
 * pass through status(), which keeps the library's error text; alive() polls for events without
 * waiting.
 */
#include "sequencer/EosCamera.h"

#include <QStringList>
#include <cstdlib>
#include <gphoto2/gphoto2.h>

namespace orrinel {
namespace {

// Null becomes empty; spaces are removed and case folded, so "Press Full" and "pressfull" compare
// equal.
QString simplified(const char* text) {
    return QString::fromUtf8(text ? text : "").remove(u' ').toLower();
}

// The first of `wanted` among the widget's choices (compared without spaces and case), as the
// camera spells it; "" when none is offered.
QString matchChoice(CameraWidget* widget, const QStringList& wanted) {
    const int count = gp_widget_count_choices(widget);
    for (const QString& w : wanted) {
        for (int i = 0; i < count; ++i) {
            const char* choice = nullptr;
            // The outer loop runs over the wanted names, so their order is the priority: "Press
            // Full" wins over "Press 2" wherever each sits in the camera's list.
            if (gp_widget_get_choice(widget, i, &choice) == GP_OK && simplified(choice) == simplified(w.toUtf8()))
                return QString::fromUtf8(choice);
        }
    }
    return QString();
}

} // namespace

// Holds the library handles; camera is null whenever no camera is open, which setBulb and alive
// check first.
struct GPhotoEosCamera::Private {
    GPContext* context = nullptr;
    Camera* camera = nullptr;
    // How bulb exposures are started and ended on this camera, found at initialise().
    bool remoteRelease = false; // eosremoterelease, else the bulb toggle
    QByteArray press, release;  // the remote-release choices as this library spells them
};

GPhotoEosCamera::GPhotoEosCamera() : d_(std::make_unique<Private>()) {}

GPhotoEosCamera::~GPhotoEosCamera() {
    terminate();
}

int GPhotoEosCamera::status(int result) {
    error_ = result < GP_OK ? QString::fromUtf8(gp_result_as_string(result)) : QString();
    return result < GP_OK ? result : GP_OK;
}

int GPhotoEosCamera::initialise() {
    // Any camera already open is released first, and every later failure also releases what was
    // made before returning.
    terminate();
    d_->context = gp_context_new();
    if (!d_->context) return status(GP_ERROR_NO_MEMORY);
    int r = gp_camera_new(&d_->camera);
    if (r < GP_OK) {
        terminate();
        return status(r);
    }
    r = gp_camera_init(d_->camera, d_->context);
    if (r < GP_OK) {
        terminate();
        return status(r);
    }
    CameraWidget* widget = nullptr;
    if (gp_camera_get_single_config(d_->camera, "eosremoterelease", &widget, d_->context) == GP_OK) {
        CameraWidgetType type;
        gp_widget_get_type(widget, &type);
        // A choice list is matched against the spellings this library may use, a free-text widget
        // takes the full-press texts as they are, and any other type leaves both empty.
        if (type == GP_WIDGET_RADIO || type == GP_WIDGET_MENU) {
            d_->press = matchChoice(widget, {QStringLiteral("Press Full"), QStringLiteral("Press 2")}).toUtf8();
            d_->release = matchChoice(widget, {QStringLiteral("Release Full"), QStringLiteral("Release 2")}).toUtf8();
        } else if (type == GP_WIDGET_TEXT) {
            d_->press = "Press Full";
            d_->release = "Release Full";
        }
        // Remote release is used only when both the press and the release text were found.
        d_->remoteRelease = !d_->press.isEmpty() && !d_->release.isEmpty();
        gp_widget_free(widget);
    }
    if (!d_->remoteRelease) {
        widget = nullptr;
        if (gp_camera_get_single_config(d_->camera, "bulb", &widget, d_->context) != GP_OK) {
            terminate();
            // Set after terminate(), whose own status() call would otherwise clear it.
            error_ = QStringLiteral("the camera offers no bulb control");
            return GP_ERROR_NOT_SUPPORTED;
        }
        gp_widget_free(widget);
    }
    // Bulb exposures need the shutter speed on "bulb", where the camera lets us choose it.
    widget = nullptr;
    // Failing to read or set the shutter speed does not fail initialise; the camera keeps its
    // current speed.
    if (gp_camera_get_single_config(d_->camera, "shutterspeed", &widget, d_->context) == GP_OK) {
        const QByteArray bulb = matchChoice(widget, {QStringLiteral("bulb")}).toUtf8();
        if (!bulb.isEmpty() && gp_widget_set_value(widget, bulb.constData()) == GP_OK)
            gp_camera_set_single_config(d_->camera, "shutterspeed", widget, d_->context);
        gp_widget_free(widget);
    }
    return status(GP_OK);
}

int GPhotoEosCamera::terminate() {
    int r = GP_OK;
    if (d_->camera) {
        r = gp_camera_exit(d_->camera, d_->context);
        gp_camera_unref(d_->camera);
        d_->camera = nullptr;
    }
    if (d_->context) {
        gp_context_unref(d_->context);
        d_->context = nullptr;
    }
    d_->remoteRelease = false;
    return status(r);
}

int GPhotoEosCamera::setBulb(bool on) {
    if (!d_->camera) return status(GP_ERROR_BAD_PARAMETERS);
    const char* name = d_->remoteRelease ? "eosremoterelease" : "bulb";
    CameraWidget* widget = nullptr;
    int r = gp_camera_get_single_config(d_->camera, name, &widget, d_->context);
    if (r < GP_OK) return status(r);
    if (d_->remoteRelease) {
        const QByteArray& choice = on ? d_->press : d_->release;
        r = gp_widget_set_value(widget, choice.constData());
    } else {
        const int value = on ? 1 : 0;
        r = gp_widget_set_value(widget, &value);
    }
    // The widget is written back only when the value was accepted, and freed either way.
    if (r >= GP_OK) r = gp_camera_set_single_config(d_->camera, name, widget, d_->context);
    gp_widget_free(widget);
    return status(r);
}

int GPhotoEosCamera::startBulb() {
    return setBulb(true);
}

int GPhotoEosCamera::endBulb() {
    return setBulb(false);
}

bool GPhotoEosCamera::alive() {
    if (!d_->camera) return false;
    CameraEventType type;
    void* data = nullptr;
    const int r = gp_camera_wait_for_event(d_->camera, 0, &type, &data, d_->context);
    std::free(data); // file paths and texts of events come in malloc'ed memory; nothing else is given
    // Only a lost connection counts; a camera that cannot report events is still there.
    const bool gone = r == GP_ERROR_IO || (r <= GP_ERROR_IO_INIT && r >= GP_ERROR_IO_LOCK) ||
                      r == GP_ERROR_MODEL_NOT_FOUND;
    // Failures other than a lost connection are reported as success, so errorText() stays empty
    // for them.
    status(gone ? r : GP_OK);
    return !gone;
}

} // namespace orrinel
