// The exposure counting of webcams, replayed call by call without a device: when the lines
// switch, what the progress bar shows, and which grab is thrown away and which one is used.
#include "camera/WebcamExposure.h"

#include <gtest/gtest.h>

#include <vector>

using namespace orrinel;

namespace {

using Steps = std::vector<WebcamStep>;
Steps steps(const WebcamTick& t) {
    return Steps(t.begin(), t.end());
}

TEST(ExposureProgress, RoundsHalvesToEvenAndStopsAt100) {
    struct Case {
        int picval, v, progress;
    };
    const Case cases[] = {
        {1, 8, 0},     // 0.5 -> 0
        {2, 8, 1},     //
        {3, 8, 2},     // 1.5 -> 2
        {5, 8, 2},     // 2.5 -> 2
        {199, 8, 100}, // 99.5 -> 100
        {300, 8, 100}, // limited
        {1, 3, 1},     // 1.33
        {2, 3, 3},     // 2.67
        {10, 0, 0},    // no long exposure
    };
    for (const Case& c : cases)
        EXPECT_EQ(exposureProgress(c.picval, c.v), c.progress) << c.picval << " / " << c.v;
}

// v = 8 (2 s): counting in calls 1 to 199, the grabs in call 200.
TEST(VideoTick, TwoSecondExposureCountsThenDiscardsOneFrameAndKeepsTheNext) {
    int picval = 1;
    std::vector<int> progress;
    for (int call = 1; call <= 199; ++call) {
        const WebcamTick t = videoTick(picval, 8);
        ASSERT_EQ(steps(t), call == 1 ? Steps({WebcamStep::StartLines, WebcamStep::ShowProgress})
                                      : Steps({WebcamStep::ShowProgress}))
            << "call " << call;
        ASSERT_EQ(t.picval, picval + 1);
        progress.push_back(t.progress);
        picval = t.picval;
    }
    EXPECT_EQ(std::vector<int>(progress.begin(), progress.begin() + 5), std::vector<int>({0, 1, 2, 2, 2}));
    EXPECT_EQ(progress[197], 99);
    EXPECT_EQ(progress[198], 100);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

    const WebcamTick end = videoTick(picval, 8);
    EXPECT_EQ(picval, 200);
    EXPECT_EQ(steps(end), Steps({WebcamStep::DiscardFrame, WebcamStep::StopLines, WebcamStep::KeepFrame}));
}

TEST(VideoTick, PlainVideoTakesAFrameOnEveryCallWithTheLinesInReadOut) {
    for (int picval : {1, 2, 57}) {
        const WebcamTick t = videoTick(picval, 0);
        EXPECT_EQ(steps(t), Steps({WebcamStep::StopLines, WebcamStep::KeepFrame, WebcamStep::ShowProgress}));
        EXPECT_EQ(t.progress, 0);
        EXPECT_EQ(t.picval, picval); // the kept frame sets it to 0 once it is in
    }
}

// The chosen device's grab state machine through a whole long exposure, with grabs that take
// two calls to come in.
TEST(DirectXTick, LongExposureRunsFlushGrabThenUsedGrab) {
    const int v = 1; // 25 calls of counting
    int state = 0, picval = 1, busyCalls = 0;
    std::vector<std::pair<int, Steps>> log; // (call, steps) of calls that did more than count
    for (int call = 1; call <= 40 && !(call > 1 && picval == 0); ++call) {
        const bool busy = busyCalls > 0;
        if (busyCalls > 0) --busyCalls;
        const WebcamTick t = directXTick(state, picval, v, busy);
        if (t.has(WebcamStep::StartGrab)) busyCalls = 2;
        if (!t.has(WebcamStep::ShowProgress) || t.has(WebcamStep::FetchFrame) || call == 1)
            log.emplace_back(call, steps(t));
        state = t.grabState;
        picval = t.picval;
    }
    const std::vector<std::pair<int, Steps>> expected = {
        {1, {WebcamStep::StartLines, WebcamStep::ShowProgress}},
        {25, {WebcamStep::StartGrab}},                        // flush grab, state 2
        {26, {}},                                             // busy
        {27, {}},                                             // busy
        {28, {WebcamStep::StartGrab, WebcamStep::StopLines}}, // used grab, state 1
        {29, {}},
        {30, {}},
        {31, {WebcamStep::FetchFrame, WebcamStep::ShowProgress}},
    };
    EXPECT_EQ(log, expected);
    EXPECT_EQ(picval, 0);
    EXPECT_EQ(state, 0);
}

TEST(DirectXTick, PlainVideoStopsTheLinesAndGrabsAtOnce) {
    WebcamTick t = directXTick(0, 1, 0, false);
    EXPECT_EQ(steps(t), Steps({WebcamStep::StopLines, WebcamStep::StartGrab}));
    EXPECT_EQ(t.grabState, 1);
    EXPECT_TRUE(steps(directXTick(1, 1, 0, true)).empty());
    t = directXTick(1, 1, 0, false);
    EXPECT_EQ(steps(t), Steps({WebcamStep::FetchFrame, WebcamStep::ShowProgress}));
    EXPECT_EQ(t.picval, 0);
    EXPECT_EQ(t.progress, 0);
    // An unknown state (a device closed mid-grab) starts afresh.
    EXPECT_EQ(directXTick(7, 1, 0, false).grabState, 1);
}

} // namespace
