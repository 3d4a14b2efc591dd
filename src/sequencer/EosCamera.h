#pragma once
// Bulb exposures of a Canon EOS camera on USB. Four calls, each answering a status (0 success,
// negative a failure), in the order the camera timer uses them: initialise when its window opens,
// start and end of each bulb exposure, terminate when the window closes. alive() asks whether the
// camera still answers (false once it was unplugged or switched off).
//
// GPhotoEosCamera goes through libgphoto2: the first camera found; the bulb exposure through the
// camera's `eosremoterelease` setting (full press and full release) or, where the camera has no
// such setting, its `bulb` toggle. The choice texts differ between library versions, so they are
// matched when the camera is opened. Tests use a recording fake.

#include <QString>
#include <memory>

namespace orrinel {

class EosCamera {
public:
    virtual ~EosCamera() = default;
    virtual int initialise() = 0;
    virtual int terminate() = 0;
    virtual int startBulb() = 0;
    virtual int endBulb() = 0;
    virtual bool alive() = 0;
    // Why the last call failed ("" after a success).
    virtual QString errorText() const = 0;
};

class GPhotoEosCamera final : public EosCamera {
public:
    GPhotoEosCamera();
    ~GPhotoEosCamera() override;
    GPhotoEosCamera(const GPhotoEosCamera&) = delete;
    GPhotoEosCamera& operator=(const GPhotoEosCamera&) = delete;

    int initialise() override;
    int terminate() override;
    int startBulb() override;
    int endBulb() override;
    bool alive() override;
    QString errorText() const override { return error_; }

private:
    int setBulb(bool on);
    int status(int result);

    struct Private;
    std::unique_ptr<Private> d_;
    QString error_;
};

} // namespace orrinel
