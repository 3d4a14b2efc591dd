/*
 * Builds the subsystem engines in a fixed order, wires their callbacks to one another through the
 * context, and then points the log and the plug-in library at the clock and the plug-in camera.
 * The callbacks capture this and look engines up only when they fire, so they may name engines
 * created further down, provided nothing fires them before the constructor ends. ShowStatus fills
 * or hides the status-bar panel.
 */
#include "app/AppContext.h"

#include "automation/Automation.h"
#include "calibration/CalibrationResult.h"
#include "calibration/CalibrationRun.h"
#include "camera/CooledCamera.h"
#include "camera/ExposureControl.h"
#include "camera/PluginCamera.h"
#include "camera/PluginLibrary.h"
#include "camera/VideoCapture.h"
#include "camera/WebcamLines.h"
#include "guiding/FrameCycle.h"
#include "guiding/GuideComputation.h"
#include "guiding/GuideControl.h"
#include "guiding/GuideLog.h"
#include "guiding/GuidePanel.h"
#include "guiding/StarMeasurement.h"
#include "imageview/ImageSaver.h"
#include "imageview/PictureView.h"
#include "mount/MountConnection.h"
#include "mount/MoveExecutor.h"
#include "platform/Clock.h"
#include "platform/PromptGate.h"
#include "settings/SettingsLoader.h"
#include "tools/DriftAlignment.h"
#include "tools/FocusAssistant.h"

namespace orrinel {

// Members are built in declaration order, and promptGate_ is declared before prompts, so the gate
// exists when prompts binds to it.
AppContext::AppContext(Services services)
    : clock(services.clock), promptGate_(std::make_unique<PromptGate>(services.prompts)), prompts(*promptGate_),
      parallelPort(services.parallelPort) {
    // The log member is declared before the engines and is already built when its address is taken
    // here.
    plugin = std::make_unique<PluginLibrary>(&log);
    settingsLoader = std::make_unique<SettingsLoader>(*this);
    mount = std::make_unique<MountConnection>(*this);
    moves = std::make_unique<MoveExecutor>(*this);
    video = std::make_unique<VideoCapture>(*this);
    pluginCamera = std::make_unique<PluginCamera>(*this);
    cooledCamera = std::make_unique<CooledCamera>(*this);
    frameCycle = std::make_unique<FrameCycle>(*this);
    guideLog = std::make_unique<GuideLog>(*this);
    measurement = std::make_unique<StarMeasurement>(*this);
    guideComputation = std::make_unique<GuideComputation>(*this);
    guidePanel = std::make_unique<GuidePanel>(*this);
    guideControl = std::make_unique<GuideControl>(*this);
    // Each frame's figures go to the guide panel and then to automation, which is assigned further
    // down.
    guideComputation->onFigures = [this](const GuideFigures& f) {
        guidePanel->frameFigures(f);
        automation->guideFigures(f);
    };
    calibrationResult = std::make_unique<CalibrationResult>(*this);
    calibration = std::make_unique<CalibrationRun>(*this);
    // Whoever awaits a star pick goes on; each checks that the pick was its own.
    measurement->onPicked = [this] {
        guideControl->pickFinished();
        calibration->poll();
        drift->pickFinished();
        focus->pickFinished();
    };
    pictureView = std::make_unique<PictureView>(*this);
    imageSaver = std::make_unique<ImageSaver>(*this);
    drift = std::make_unique<DriftAlignment>(*this);
    focus = std::make_unique<FocusAssistant>(*this);
    exposure = std::make_unique<ExposureControl>(*this);
    webcamLines = std::make_unique<WebcamLines>(*this);
    // The loader's long-exposure hooks come from webcamLines, so this step must follow its
    // creation.
    settingsLoader->setLongExposureHooks(webcamLines->loaderHooks());
    // Automation takes the PromptGate itself rather than the prompts reference.
    automation = std::make_unique<Automation>(*this, *promptGate_);
    frameCycle->onFrameShown = [this] { automation->frameShown(); };
    calibration->onStep = [this](const CalibrationStepInfo& step) { automation->calibrationStep(step); };
    // Every answered prompt line is written to the debug log.
    promptGate_->onAnswered = [this](const QString& line) { DebugLog(line); };

    // Log times come from the injected clock's monotonic milliseconds, so a fake clock also stamps
    // the log.
    log.setTimeSource([this] { return clock.monotonicMs(); });
    // Plug-in failure lines are shown by the plug-in camera.
    plugin->setFailureHandler([this](const QString& line) { pluginCamera->showProblem(line); });
}

// Defaulted here, where the engine types are complete as unique_ptr needs; engines go in reverse
// declaration order, automation first and plugin last, then promptGate_.
AppContext::~AppContext() = default;

void AppContext::ShowStatus(const QString& text) {
    if (!text.isEmpty()) {
        // The label comes from the language table's Commands/Status entry, "Status:" by default,
        // with the text appended directly.
        form1.setText(
            QStringLiteral("StatusBar1-4"),
            GetLanguageText(QStringLiteral("Commands"), QStringLiteral("Status"), QStringLiteral("Status:")) +
                text);
        form1.setVisible(QStringLiteral("StatusBar1-4"), true);
    } else {
        // Empty text hides the panel first and then clears its text.
        form1.setVisible(QStringLiteral("StatusBar1-4"), false);
        form1.setText(QStringLiteral("StatusBar1-4"), QString());
    }
}

} // namespace orrinel
