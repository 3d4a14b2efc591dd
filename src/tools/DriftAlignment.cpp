/*
 * Runs the drift-alignment assistant's window and its steps on top of the pure arithmetic in
 * DriftArithmetic. Clicks and box changes update form11_ and the [Scheiner] section of the
 * configuration file. Start, star picks and Finish move ctx_.g.MainStatus through the drift
 * states. Each wait is kept in wait_ and resumed by pickFinished(), recentred() or unload(), never
 * by a loop. The per-frame calls (calcdrift, the two draw methods) read the shared globals and
 * settings on every call through view() and star(), so a changed setting takes effect on the next
 * frame. labelCorr_ carries the measured misalignment from the measuring phase to the adjustment
 * target and the improvement loop.
 */
#include "tools/DriftAlignment.h"

#include "tools/DriftArithmetic.h"

#include "app/AppContext.h"
#include "imageview/PictureView.h"
#include "platform/Clock.h"
#include "platform/ProfileFile.h"
#include "platform/Prompts.h"
#include "platform/RegionalNumber.h"
#include "ui/NumericKeypad.h"

#include <cmath>
#include <numbers>

namespace orrinel {
namespace {

const QString kForm11 = QStringLiteral("Form11");
const QString kSection = QStringLiteral("Scheiner");
const QString kPicture1 = QStringLiteral("Picture1");
const QString kCommandStart = QStringLiteral("CommandStart");
const QString kCommandStop = QStringLiteral("CommandStop");
const QString kTextStarDec = QStringLiteral("TextStarDec");
const QString kTextLatitude = QStringLiteral("TextLatitude");
const QColor kGreen(0, 255, 0);
const QColor kYellow(255, 255, 0);
constexpr int kArrowCursor = 0; // Qt::ArrowCursor
constexpr int kCrossCursor = 2; // Qt::CrossCursor

// Builds a control name from a group and an index, e.g. ("OptionSelectType", 1) gives
// "OptionSelectType-1", the naming form11_ uses for its option buttons.
QString option(const char* group, int index) {
    return QLatin1String(group) + QLatin1Char('-') + QString::number(index);
}

// Looks up a translated text in the "Commands" section, with the given English text used when
// there is no translation.
QString commands(const AppContext& ctx, const char* key, const char* defaultText) {
    return ctx.GetLanguageText(QStringLiteral("Commands"), QLatin1String(key), QString::fromUtf8(defaultText));
}

// Every label in the window shows two decimals in the regional number format.
QString fixed2(double v) {
    return fixedToRegional(v, 2);
}

} // namespace

// The window starts hidden; load() is what shows it.
DriftAlignment::DriftAlignment(AppContext& ctx) : ctx_(ctx) {
    form11_.setVisible(kForm11, false);
}

// Falls back to Azimuth when neither button 1 nor button 2 is checked, so a model with no option
// set still yields a method.
DriftMethod DriftAlignment::method() const {
    if (form11_.isChecked(option("OptionSelectType", 1))) return DriftMethod::PoleHeight;
    if (form11_.isChecked(option("OptionSelectType", 2))) return DriftMethod::VerifyCameraAngle;
    return DriftMethod::Azimuth;
}

// Read fresh on each call, so a side option clicked between frames is used in the next correction.
DriftStar DriftAlignment::star() const {
    DriftStar s;
    s.method = method();
    s.inWest = form11_.isChecked(option("OptionAltitude", 1));
    s.inNorth = form11_.isChecked(option("OptionAzimuth", 1));
    s.latitude = latitude_;
    s.declination = declination_;
    return s;
}

// Built from the live settings and globals each time, so a changed guidescope, pixel size or
// camera angle applies at once.
DriftView DriftAlignment::view() const {
    DriftView v;
    v.optics = GuideOptics{ctx_.settings.guidescope, ctx_.settings.pixelX, ctx_.settings.pixelY, ctx_.g.CameraAngle};
    v.ImageWidth = ctx_.g.ImageWidth;
    v.ImageHeight = ctx_.g.ImageHeight;
    return v;
}

// ---- Opening and closing --------------------------------------------------------------------

void DriftAlignment::MenueDrift_Click() {
    // Any non-idle state reaches this branch, but only a loaded window is unloaded. The state
    // itself is reset there, not here.
    if (ctx_.g.MainStatus != StatusIdle) {
        // Only the drift states are ours to end; the menu entry is locked in every other one.
        if (loaded_) unload();
        return;
    }
    ctx_.DebugLog(QStringLiteral("Scheiner Clicked"));
    // The drift idle state has to be set before load(), because Start checks for it.
    ctx_.g.MainStatus = StatusDriftIdle;
    load();
}

// Puts the window in its design state: the Azimuth method with its frame, no result frame, Start
// enabled and Finish disabled, and all readings at zero.
void DriftAlignment::setDefaults() {
    for (int i = 0; i < 3; ++i)
        form11_.setChecked(option("OptionSelectType", i), i == 0);
    form11_.setVisible(QStringLiteral("FrameAzimuth"), true);
    form11_.setVisible(QStringLiteral("FramePoleheight"), false);
    form11_.setVisible(QStringLiteral("FrameResult"), false);
    form11_.setEnabled(QStringLiteral("FrameAdjusting"), true);
    form11_.setEnabled(kCommandStart, true);
    form11_.setColor(kCommandStart, kButtonFace);
    form11_.setEnabled(kCommandStop, false);
    form11_.setText(QStringLiteral("LabelRA"), fixed2(0));
    form11_.setText(QStringLiteral("LabelDE"), fixed2(0));
    form11_.setText(QStringLiteral("LabelTime"), fixed2(0));
    // One decimal here, two for every later reading, so the reset label reads "0.0" rather than
    // "0.00".
    setLabelCorr(0.0, 1);
}

void DriftAlignment::load() {
    // A second open while the window is shown would reset the running options and the wait, so it
    // is ignored.
    if (loaded_) return;
    loaded_ = true;
    // A wait left over from an earlier session must not be resumed by a pick in this one.
    wait_ = Wait::None;
    setDefaults();
    const QString& file = ctx_.paths.ConfigFilePath;
    // A stored text that is no angle (a hand-edited file) gives way to the design default.
    auto restoreAngle = [&](const QString& box, const char* key, const QString& fallback, double& value) {
        // Reads at most 32 characters. Both the box text and the value come from this one string,
        // so the two always agree.
        QString text = ProfileFile::readString(kSection, QLatin1String(key), fallback, 32, file).trimmed();
        if (!angleAccepted(text)) {
            ctx_.DebugLog(QStringLiteral("Scheiner: stored ") + QLatin1String(key) + QStringLiteral(" '") + text +
                          QStringLiteral("' ignored"));
            text = fallback;
        }
        value = regionalToNumber(text).value_or(fallback.toDouble());
        form11_.setText(box, text);
    };
    restoreAngle(kTextLatitude, "Latitude", QStringLiteral("48"), latitude_);
    restoreAngle(kTextStarDec, "Declination", QStringLiteral("15"), declination_);
    // A stored index other than 0 or 1 (a hand edit, say 5) leaves both buttons of that pair
    // unchecked. star() then reads the side as false.
    const int azimuth = ProfileFile::readInt(kSection, QStringLiteral("OptionAzimuth"), 0, file);
    const int altitude = ProfileFile::readInt(kSection, QStringLiteral("OptionAltitude"), 0, file);
    for (int i = 0; i < 2; ++i) {
        form11_.setChecked(option("OptionAzimuth", i), azimuth == i);
        form11_.setChecked(option("OptionAltitude", i), altitude == i);
    }
    // Shown only after every control is filled, so the window never appears half set.
    form11_.setVisible(kForm11, true);
}

void DriftAlignment::unload() {
    if (!loaded_) return;
    // loaded_ is cleared first. finishLoopEnd() below then sees a closed window and leaves the
    // state at idle.
    loaded_ = false;
    form11_.setVisible(kForm11, false);
    // Idle, not drift idle: after closing, the main window's own functions are free again.
    ctx_.g.MainStatus = StatusIdle;
    // "Centering Star" or "Exploring Drift..." would otherwise stay on after the window is gone.
    ctx_.ShowStatus(QString());
    // A wait in progress ends here, as its loop would have on seeing the state change.
    switch (wait_) {
    // No pick is pending any more, so Start goes back from yellow to its normal face.
    case Wait::StartClick:
        endWaitForClick();
        wait_ = Wait::None;
        form11_.setColor(kCommandStart, kButtonFace);
        break;
    case Wait::Recentring:
        ctx_.ShowStatus(QString());
        ctx_.DebugLog(QStringLiteral("...Centering finished."));
        wait_ = Wait::None;
        // With loaded_ already false, finishLoopEnd() only logs; the buttons are left alone
        // because the window is gone.
        finishLoopEnd();
        break;
    case Wait::AdjustClick:
        endWaitForClick();
        wait_ = Wait::None;
        finishLoopEnd();
        break;
    case Wait::None:
        break;
    }
}

// ---- Inputs -----------------------------------------------------------------------------------

void DriftAlignment::storeSetting(const QString& key, const QString& value) {
    // A failed write is only logged. The value in memory and in the box stays in use for this
    // session.
    if (!ProfileFile::writeString(kSection, key, value, ctx_.paths.ConfigFilePath))
        ctx_.DebugLog(QStringLiteral("Cannot write settings: ") + ProfileFile::lastWriteError());
}

void DriftAlignment::OptionSelectType_Click(int index) {
    // Indexes outside the three buttons are ignored rather than unchecking every button.
    if (index < 0 || index > 2) return;
    for (int i = 0; i < 3; ++i)
        form11_.setChecked(option("OptionSelectType", i), i == index);
    // The Verify-camera-angle method (index 2) shows neither frame.
    form11_.setVisible(QStringLiteral("FrameAzimuth"), index == 0);
    form11_.setVisible(QStringLiteral("FramePoleheight"), index == 1);
}

void DriftAlignment::OptionAzimuth_Click(int index) {
    if (index < 0 || index > 1) return;
    for (int i = 0; i < 2; ++i)
        form11_.setChecked(option("OptionAzimuth", i), i == index);
    // The index is stored as soon as it is clicked, so the next load() restores it.
    storeSetting(QStringLiteral("OptionAzimuth"), QString::number(index));
}

void DriftAlignment::OptionAltitude_Click(int index) {
    if (index < 0 || index > 1) return;
    for (int i = 0; i < 2; ++i)
        form11_.setChecked(option("OptionAltitude", i), i == index);
    storeSetting(QStringLiteral("OptionAltitude"), QString::number(index));
}

bool DriftAlignment::angleAccepted(const QString& text) {
    const std::optional<double> v = regionalToNumber(text);
    // NaN fails both comparisons and is refused. For example "91" and "abc" are refused, while
    // "-90" and "90" are accepted.
    return v && *v >= -90.0 && *v <= 90.0;
}

void DriftAlignment::angleChanged(const QString& box, const QString& key, double& value) {
    const QString text = form11_.text(box).trimmed();
    if (!angleAccepted(text)) return; // refused: the last accepted value stays in use and stored
    // The optional is known to hold a value here, because angleAccepted() succeeded on the same
    // text.
    value = *regionalToNumber(text);
    // The trimmed box text is stored, not the number, so the regional format the user typed is
    // what load() reads back.
    storeSetting(key, text);
}

void DriftAlignment::TextStarDec_Change() {
    angleChanged(kTextStarDec, QStringLiteral("Declination"), declination_);
}

void DriftAlignment::TextLatitude_Change() {
    angleChanged(kTextLatitude, QStringLiteral("Latitude"), latitude_);
}

void DriftAlignment::TextStarDec_DblClick(const QString& caption) {
    // The change handler runs only when the keypad reports an entry; a cancelled keypad leaves
    // value and file untouched.
    if (EnterNumber(form11_, kTextStarDec, caption, ctx_.prompts)) TextStarDec_Change();
}

void DriftAlignment::TextLatitude_DblClick(const QString& caption) {
    if (EnterNumber(form11_, kTextLatitude, caption, ctx_.prompts)) TextLatitude_Change();
}

// ---- Waiting for a click on the star -----------------------------------------------------------

void DriftAlignment::WaitForClick(const QString& prompt, Wait wait) {
    // g.clicked marks a pending pick. pickFinished() treats a still-set flag as the wait going on.
    ctx_.g.clicked = true;
    ctx_.ShowStatus(prompt);
    ctx_.form1.setToolTip(kPicture1, prompt);
    ctx_.form1.setCursor(kPicture1, kCrossCursor);
    // wait_ is set last, after the prompt and cursor are in place.
    wait_ = wait;
}

void DriftAlignment::endWaitForClick() {
    // A wait that ended otherwise awaits no pick any more: a later click is an ordinary one.
    ctx_.g.clicked = false;
    ctx_.form1.setCursor(kPicture1, kArrowCursor);
    ctx_.form1.setToolTip(kPicture1, QString());
    ctx_.ShowStatus(QString());
}

void DriftAlignment::pickFinished() {
    const Globals& g = ctx_.g;
    if (wait_ == Wait::StartClick) {
        // Returns while the flag is still set and the state unchanged. If the state changed
        // meanwhile, the wait ends and startCentring() only restores the Start colour.
        if (g.clicked && g.MainStatus == StatusDriftIdle) return; // still waiting
        endWaitForClick();
        wait_ = Wait::None;
        startCentring();
    } else if (wait_ == Wait::AdjustClick) {
        // The same rule for the adjustment pick: a changed state ends the wait, and
        // adjustmentClicked() then finishes the loop.
        if (g.clicked && g.MainStatus == StatusDriftAdjusting) return;
        endWaitForClick();
        wait_ = Wait::None;
        adjustmentClicked();
    }
}

// ---- Start --------------------------------------------------------------------------------------

void DriftAlignment::CommandStart_Click() {
    // Start is taken only in an open window, with no wait running and the state drift idle, so a
    // double click cannot start two waits.
    if (!loaded_ || wait_ != Wait::None || ctx_.g.MainStatus != StatusDriftIdle) return;
    form11_.setColor(kCommandStart, kYellow);
    WaitForClick(commands(ctx_, "clickstar", "Click on Star"), Wait::StartClick);
}

void DriftAlignment::startCentring() {
    Globals& g = ctx_.g;
    if (g.MainStatus != StatusDriftIdle) {
        form11_.setColor(kCommandStart, kButtonFace);
        return;
    }
    ctx_.ShowStatus(commands(ctx_, "Centerstar", "Centering Star"));
    // The target is the image centre rounded to whole pixels, e.g. a width of 640 gives 320.
    const float cx = static_cast<float>(std::nearbyint(g.ImageWidth / 2.0));
    const float cy = static_cast<float>(std::nearbyint(g.ImageHeight / 2.0));
    g.Xsoll = g.XsollClick = cx;
    g.Ysoll = g.YsollClick = cy;
    // The picked star's position from the image library is both the last and the expected
    // position, so guiding starts from where the star is.
    g.Xlast = g.Xexpected = ctx_.imagelib.Get_Xmax();
    g.Ylast = g.Yexpected = ctx_.imagelib.Get_Ymax();
    g.MainStatus = StatusDriftCentring;
    form11_.setEnabled(kCommandStop, true);
    form11_.setEnabled(kCommandStart, false);
    form11_.setVisible(QStringLiteral("FrameResult"), true);
    // The method and the star's side may not change under a running measurement.
    form11_.setEnabled(QStringLiteral("FrameAdjusting"), false);
}

void DriftAlignment::measuringStarted() {
    // Seconds since midnight, so calcdrift() can give the elapsed time of the measurement.
    tscheinerstart_ = ctx_.clock.secondsSinceMidnight();
    form11_.setColor(kCommandStart, kGreen);
}

// ---- The per-frame computation -------------------------------------------------------------

void DriftAlignment::setLabelCorr(double value, int decimals) {
    // Rounds to the given decimals, e.g. 1.234 with 2 gives 123.4 → 123 → 1.23. A non-finite value
    // is stored as 0.
    const double unit = std::pow(10.0, decimals);
    labelCorr_ = std::isfinite(value) ? std::round(value * unit) / unit : 0.0;
    form11_.setText(QStringLiteral("LabelCorr"), fixedToRegional(labelCorr_, decimals));
}

void DriftAlignment::calcdrift(float dx, float dy) {
    Globals& g = ctx_.g;
    const GuideSettings& s = ctx_.settings;
    const int state = g.MainStatus;
    const std::optional<GuideErrors> e = guideErrors(dx, dy, view().optics);
    // When guideErrors() has no result, both errors count as 0. The deadband check in the hold
    // functions then yields no move.
    const double errRA = e ? e->errRA : 0.0, errDE = e ? e->errDE : 0.0;

    // RA is held in every drift state, so the star stays on its reference while DEC drifts.
    g.PendingRA = addToPending(g.PendingRA, driftHoldRA(errRA, g.LengthRA,
                                                        {s.minerrorRA, s.maxslewtime, s.EnableRAP, s.EnableRAM}));
    // DEC is driven only while centring or re-centring. While measuring it is left free, because
    // its drift is the measurement.
    if (state == StatusDriftCentring || state == StatusDriftRecentring)
        g.PendingDE = addToPending(g.PendingDE, driftHoldDE(errDE, g.LengthDE,
                                                            {s.minerrorDE, s.maxslewtime, s.EnableDEP, s.EnableDEM}));
    form11_.setText(QStringLiteral("LabelRA"), fixed2(errRA));
    form11_.setText(QStringLiteral("LabelDE"), fixed2(errDE));

    // Only the measuring state (12) times the drift and updates the correction; the other states
    // only show the errors.
    if (state != StatusDriftMeasuring) return;
    const double t = elapsedSeconds(tscheinerstart_, ctx_.clock.secondsSinceMidnight());
    form11_.setText(QStringLiteral("LabelTime"), fixed2(t));
    // With no correction (zero time, a non-finite error, a star at the pole) the label resets to
    // 0.0 rather than keeping a stale value.
    if (const std::optional<double> c = driftCorrection(errDE, t, star()))
        setLabelCorr(*c);
    else
        setLabelCorr(0.0, 1);
}

// ---- Drawing ------------------------------------------------------------------------------------

void DriftAlignment::drawLine(QPointF from, QPointF to, int colour, bool dotted) {
    // Positions are in image pixels; the view draws in zoomed coordinates.
    const double z = ctx_.g.ZoomFactor;
    from *= z;
    to *= z;
    if (!dotted) {
        ctx_.pictureView->drawLine(from, to, colour);
        return;
    }
    // Dots of three units with gaps of three, as a dotted pen draws them.
    const QPointF d = to - from;
    // A line of length 10 gives dots from 0 to 3 and from 6 to 9. The second call's min() keeps
    // the last dot inside the line.
    const double length = std::hypot(d.x(), d.y());
    if (!std::isfinite(length)) return;
    // A zero-length line keeps a zero step and draws nothing, because the loop condition 0 < 0
    // fails.
    const QPointF step = length > 0 ? d / length : QPointF();
    for (double at = 0.0; at < length; at += 6.0)
        ctx_.pictureView->drawLine(from + step * at, from + step * std::min(at + 3.0, length), colour);
}

void DriftAlignment::drawCircle(QPointF centre, double radius, int colour, bool dotted) {
    const double z = ctx_.g.ZoomFactor;
    const double r = radius * z;
    if (!std::isfinite(r) || r <= 0.0) return;
    // Short chords, every second one left out for the dotted style; at most a few hundred.
    const int n = std::clamp(static_cast<int>(2.0 * std::numbers::pi * r / 3.0), 12, 720);
    const QPointF c = centre * z;
    for (int i = 0; i < n; i += dotted ? 2 : 1) {
        const double a0 = 2.0 * std::numbers::pi * i / n, a1 = 2.0 * std::numbers::pi * (i + 1) / n;
        ctx_.pictureView->drawLine(c + r * QPointF(std::cos(a0), std::sin(a0)),
                                   c + r * QPointF(std::cos(a1), std::sin(a1)), colour);
    }
}

void DriftAlignment::DrawRALine(double x, double y, int colour) {
    const auto [a, b] = axisLineEnds(true, x, y, view());
    drawLine(QPointF(x, y), a, colour, true);
    drawLine(QPointF(x, y), b, colour, true);
}

void DriftAlignment::DrawDELine(double x, double y, int colour) {
    const auto [a, b] = axisLineEnds(false, x, y, view());
    drawLine(QPointF(x, y), a, colour, true);
    drawLine(QPointF(x, y), b, colour, true);
}

void DriftAlignment::drawDriftOverlay() {
    const Globals& g = ctx_.g;
    const GuideSettings& s = ctx_.settings;
    const QPointF soll(g.Xsoll, g.Ysoll);
    // The target cross at the reference, with its size tied to a quarter of the picture height.
    ctx_.pictureView->drawcross(g.Xsoll, g.Ysoll, 12, false, 2, ctx_.pictureView->picture().height() / 4);
    const DriftView v = view();
    // labelCorr_ is kept in the unit clickedShift() divides by 60, so it is multiplied by 60 again
    // for the target's distance.
    const double rsoll = labelCorr_ * 60.0;
    // The distance is cut so the target stays maxerror pixels inside the image.
    const double r = limitTarget(method(), rsoll, s.maxerror, g.Xsoll, g.Ysoll, v);
    const QPointF point = driftTarget(method(), r, g.Xsoll, g.Ysoll, v.optics);
    ctx_.DebugLog(QStringLiteral("Scheiner position: xpos=") + numberToRegional(point.x()) + QStringLiteral(" ysoll=") +
                  numberToRegional(point.y()) + QStringLiteral(" r=") + numberToRegional(r) +
                  QStringLiteral(" rsoll=") + numberToRegional(rsoll));
    drawLine(soll, point, 10, false);
    ctx_.pictureView->drawcross(static_cast<float>(point.x()), static_cast<float>(point.y()), 10, true, 1, s.maxerror);
}

void DriftAlignment::drawAdjustTarget() {
    const Globals& g = ctx_.g;
    const GuideSettings& s = ctx_.settings;
    const DriftView v = view();
    const DriftMethod m = method();
    // The limit is checked around the image centre, where finishLoopStart() put the reference.
    const double r = limitTarget(m, labelCorr_ * 60.0, s.maxerror, g.ImageWidth / 2.0, g.ImageHeight / 2.0, v);
    const QPointF soll(g.Xsoll, g.Ysoll);
    const QPointF point = driftTarget(m, r, g.Xsoll, g.Ysoll, v.optics);
    // The screws move the star across the axis they do not drive.
    if (m == DriftMethod::Azimuth)
        DrawDELine(point.x(), point.y(), 9);
    else
        DrawRALine(point.x(), point.y(), 9);
    const double pixel = (s.pixelX + s.pixelY) / 2.0;
    // The circle's radius is r converted to pixels with the mean pixel size. The pixel > 0 check
    // keeps the division away from zero or negative sizes.
    if (pixel > 0) drawCircle(soll, std::fabs(r) * s.guidescope / kPlateConstant / pixel, 9, true);
    drawLine(soll, point, 10, false);
}

// ---- Finish -------------------------------------------------------------------------------------

void DriftAlignment::CommandStop_Click() {
    // A Finish already running goes on; the button means nothing before Start.
    if (!loaded_ || wait_ != Wait::None || !form11_.isEnabled(kCommandStop, false)) return;
    // Finish starts the re-centring at once; the click on the adjusted star is awaited only after
    // recentred().
    finishLoopStart();
}

void DriftAlignment::finishLoopStart() {
    Globals& g = ctx_.g;
    ctx_.DebugLog(QStringLiteral("Scheiner finished. Centering..."));
    // The reference goes back to the image centre, so the adjustment target is drawn from the
    // centre.
    g.Xsoll = static_cast<float>(std::nearbyint(g.ImageWidth / 2.0));
    g.Ysoll = static_cast<float>(std::nearbyint(g.ImageHeight / 2.0));
    g.MainStatus = StatusDriftRecentring;
    ctx_.ShowStatus(QStringLiteral("Centering star.... Please wait"));
    wait_ = Wait::Recentring;
}

void DriftAlignment::recentred() {
    // A call outside the re-centring wait is ignored, so a late frame cannot open a second
    // adjustment prompt.
    if (wait_ != Wait::Recentring) return;
    ctx_.ShowStatus(QString());
    ctx_.DebugLog(QStringLiteral("...Centering finished."));
    const QString prompt =
        method() == DriftMethod::Azimuth
            ? commands(ctx_, "adjustclickstarapoleheight",
                       "Turn the screws in azimut (N/S) until the star has moved to the blue circle in direction of "
                       "the green line.")
            : commands(ctx_, "adjustclickstarazimuth",
                       "Turn the screws for pole height (U/D) axis until the star has moved to the blue circle in "
                       "direction of the green line.");
    WaitForClick(prompt, Wait::AdjustClick);
}

void DriftAlignment::adjustmentClicked() {
    Globals& g = ctx_.g;
    // A state changed during the pick (the window closed or reset) ends the loop without reading a
    // position.
    if (g.MainStatus != StatusDriftAdjusting) {
        finishLoopEnd();
        return;
    }
    const float x = ctx_.imagelib.Get_Xmax(), y = ctx_.imagelib.Get_Ymax();
    g.Xexpected = x;
    g.Yexpected = y;
    // The shift the user made along the adjusted axis is added to the misalignment. labelCorr_
    // then holds what is left, and the next loop's target uses it.
    setLabelCorr(labelCorr_ + clickedShift(g.Xsoll, g.Ysoll, x, y, view().optics));
    const QString text = QStringLiteral("Misalignment left: ") + QLatin1Char(' ') + fixed2(std::fabs(labelCorr_)) +
                         QStringLiteral("[asec]. Another inprovement loop?");
    // Blocks until answered, with yes as the default.
    const bool again = ctx_.prompts.question(text, QStringLiteral("Another improvement loop?"), true);
    // The window may have been closed while the question was open.
    if (again && loaded_ && g.MainStatus == StatusDriftAdjusting) {
        finishLoopStart();
        return;
    }
    finishLoopEnd();
}

// Ends the Finish loop and returns the window to its ready state with Start enabled.
void DriftAlignment::finishLoopEnd() {
    ctx_.DebugLog(QStringLiteral("Scheiner finished."));
    // A window closed meanwhile stays closed, and the program idle.
    if (!loaded_) return;
    ctx_.g.MainStatus = StatusDriftIdle;
    form11_.setEnabled(kCommandStop, false);
    form11_.setColor(kCommandStart, kButtonFace);
    form11_.setEnabled(kCommandStart, true);
    form11_.setEnabled(QStringLiteral("FrameAdjusting"), true);
}

} // namespace orrinel
