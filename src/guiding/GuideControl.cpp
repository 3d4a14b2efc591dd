/*
 * Drives a guide start through step_. CommandGUIDE_Click opens the selection window, and
 * selectionMade records the choice and asks for a star click. pickFinished ends the wait and, if
 * MainStatus is still the pick state, calls startGuiding to set the reference and open a cleared
 * guide panel. The same click handler stops guiding whenever the status is not idle. dither moves
 * the reference randomly around the position saved at the last start, using a replaceable uniform
 * source.
 */
#include "guiding/GuideControl.h"

#include "app/AppContext.h"
#include "guiding/GuideComputation.h"
#include "guiding/GuideControls.h"
#include "guiding/GuidePanel.h"
#include "platform/RegionalNumber.h"

#include <cmath>

namespace orrinel {
namespace {
const QString kPicture1 = QStringLiteral("Picture1");
constexpr int kArrowCursor = 0; // Qt::ArrowCursor
constexpr int kCrossCursor = 2; // Qt::CrossCursor
} // namespace

// The default source is a 64-bit Mersenne Twister seeded from random_device; setRandomSource
// replaces it.
GuideControl::GuideControl(AppContext& ctx) : ctx_(ctx), engine_(std::random_device{}()) {
    random_ = [this] { return std::uniform_real_distribution<double>(0.0, 1.0)(engine_); };
}

void GuideControl::CommandGUIDE_Click() {
    Globals& g = ctx_.g;
    // Any non-idle status, the pick state included, counts as a stop.
    if (g.MainStatus != StatusIdle) {
        g.MainStatus = StatusIdle;
        ctx_.guidePanel->close();
        if (step_ == Step::Selecting) {
            ctx_.form7.setVisible(form7::kForm7, false);
            step_ = Step::Idle;
        }
        // MainStatus is already idle at this point, so pickFinished only undoes the pick wait and
        // never starts guiding.
        pickFinished(); // a start still waiting for its star ends here
        return;
    }
    ctx_.DebugLog(QStringLiteral("Guide Clicked"));
    g.MainStatus = StatusPickGuideStar;
    g.SlowDown = true;
    GuideStarExcangeVal_ = 0;
    // Enabled only when both reference coordinates are positive.
    ctx_.form7.setEnabled(form7::kCommandOldPos, g.Xsoll > 0 && g.Ysoll > 0);
    step_ = Step::Selecting;
    ctx_.form7.setVisible(form7::kForm7, true);
}

void GuideControl::selectionMade(int choice) {
    if (step_ != Step::Selecting) return;
    // A choice of 2 while that button is disabled is ignored, leaving the window open and the step
    // at Selecting.
    if (choice == 2 && !ctx_.form7.isEnabled(form7::kCommandOldPos)) return;
    GuideStarExcangeVal_ = choice;
    ctx_.form7.setVisible(form7::kForm7, false);
    ctx_.DebugLog(QStringLiteral("GuideStarExcangeVal=") + QString::number(choice));

    // While clicked stays set and the status is the pick state, pickFinished returns without
    // effect.
    ctx_.g.clicked = true;
    const QString prompt = ctx_.GetLanguageText(QStringLiteral("Commands"), QStringLiteral("clickguidestar"),
                                                QStringLiteral("Click on Guide/Reference Star"));
    ctx_.ShowStatus(prompt);
    ctx_.form1.setToolTip(kPicture1, prompt);
    ctx_.form1.setCursor(kPicture1, kCrossCursor);
    step_ = Step::WaitingForPick;
}

void GuideControl::pickFinished() {
    if (step_ != Step::WaitingForPick) return;
    const Globals& g = ctx_.g;
    if (g.clicked && g.MainStatus == StatusPickGuideStar) return; // still waiting
    endPickWait();
    // endPickWait runs first, so startGuiding sees step Idle and the cursor already restored.
    if (g.MainStatus == StatusPickGuideStar) startGuiding();
}

void GuideControl::endPickWait() {
    step_ = Step::Idle;
    // A cancelled start awaits no pick any more: a later click on the image is an ordinary one.
    ctx_.g.clicked = false;
    ctx_.form1.setCursor(kPicture1, kArrowCursor);
    ctx_.form1.setToolTip(kPicture1, QString());
    ctx_.ShowStatus(QString());
}

void GuideControl::startGuiding() {
    Globals& g = ctx_.g;
    const float starX = ctx_.imagelib.Get_Xmax();
    const float starY = ctx_.imagelib.Get_Ymax();
    // Choice 2 keeps Xsoll and Ysoll as they stand; choice 1 takes the star position reported by
    // the image library.
    if (GuideStarExcangeVal_ == 1) {
        g.Xsoll = starX;
        g.Ysoll = starY;
    } else if (GuideStarExcangeVal_ == 3) {
        // Whole pixels, halves to the even neighbour.
        g.Xsoll = static_cast<float>(std::nearbyint(g.ImageWidth / 2.0));
        g.Ysoll = static_cast<float>(std::nearbyint(g.ImageHeight / 2.0));
    }
    // Saved as the centre that dither later moves around.
    g.XsollClick = g.Xsoll;
    g.YsollClick = g.Ysoll;
    // The tracking positions start at the measured star, which for choices 2 and 3 can differ from
    // the reference.
    g.Xlast = g.Xexpected = starX;
    g.Ylast = g.Yexpected = starY;

    GuidePanel& panel = *ctx_.guidePanel;
    panel.load();
    panel.clearGraphs();
    panel.clearXY();
    panel.show();
    // Only the sums restart here; the rms statistics carry on across starts.
    ctx_.guideComputation->resetSums();
    panel.setXYSmoothed(false);
    g.MainStatus = StatusGuiding;
}

void GuideControl::dither() {
    const int D = ctx_.settings.DitherVal;
    if (D <= 0) return;
    Globals& g = ctx_.g;
    // A negative saved position is how the code tells that no start has happened.
    if (g.XsollClick < 0 || g.YsollClick < 0) {
        // Dithering moves around the position chosen at a guide start; before the first one there
        // is none, and a reference made up from nothing would only confuse the next start.
        ctx_.DebugLog(QStringLiteral("Dither skipped: no guide star chosen yet"));
        return;
    }
    const double r1 = random_(), r2 = random_();
    // The offset lies in -D..D. Example: D = 3 and r1 = 0.9 give 0.9 * 6 - 3 = 2.4, which rounds
    // to 2.
    g.Xsoll = g.XsollClick + static_cast<float>(std::nearbyint(r1 * 2 * D - D));
    g.Ysoll = g.YsollClick + static_cast<float>(std::nearbyint(r2 * 2 * D - D));
    // This keeps a 5-pixel margin. The lower bound is applied last, so in an image under 10 pixels
    // wide the result is 5.
    if (g.Xsoll > g.ImageWidth - 5) g.Xsoll = static_cast<float>(g.ImageWidth - 5);
    if (g.Ysoll > g.ImageHeight - 5) g.Ysoll = static_cast<float>(g.ImageHeight - 5);
    if (g.Xsoll < 5) g.Xsoll = 5;
    if (g.Ysoll < 5) g.Ysoll = 5;
    ctx_.DebugLog(QStringLiteral("Dither: reference ") + numberToRegional(g.Xsoll) + QStringLiteral(", ") +
                  numberToRegional(g.Ysoll));
}

} // namespace orrinel
