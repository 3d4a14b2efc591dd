#pragma once
// The program-wide state shared by the guiding core, the mount executor, calibration, the camera
// drivers and the tools. One instance lives in AppContext; every subsystem reads and writes it by
// field name, on the UI thread only.

#include <QString>
#include <cstdint>

namespace orrinel {

// Operating state (Globals::MainStatus).
enum MainStatusCode : int {
    StatusIdle = 0,
    StatusCalibrating = 1,
    StatusGuiding = 2,
    StatusFocusing = 3,
    StatusPickGuideStar = 4,
    StatusPickFocusStar = 5,
    StatusDriftIdle = 10,
    StatusDriftCentring = 11,
    StatusDriftMeasuring = 12,
    StatusDriftRecentring = 13,
    StatusDriftAdjusting = 14,
};

struct Globals {
    // Operating state and frame flow.
    int MainStatus = StatusIdle;
    int picval = 0;               // 0 none, 1 requested, 2.. waiting for the frame
    bool WebcamConnected = false; // a guide camera is connected
    bool SlowDown = false;
    int ActivateSubFrameChoice = 0;
    int newsubpixelrect = 0;
    int stackcount = 0; // frames combined so far into the current stack
    int holdframes = 0; // ticks without a new frame request
    bool newframe = false;
    bool recalcprofile = false;
    bool DarkFrameActive = false;
    bool clicked = false;   // a star pick by mouse click is awaited
    float StarShape = 0.0f; // last profile width of the guide star, pixels
    int warnstate = 0;      // 0 none, 1 guide star dim or lost, 2 huge error

    // Reference, last and expected star positions, image pixels (-1 = none).
    float Xsoll = -1.0f;
    float Ysoll = -1.0f;
    float XsollClick = -1.0f;
    float YsollClick = -1.0f;
    float Xlast = -1.0f;
    float Ylast = -1.0f;
    float Xexpected = -1.0f;
    float Yexpected = -1.0f;

    // Frame geometry and display.
    int ImageWidth = 0;
    int ImageHeight = 0;
    float ZoomFactor = 1.0f;
    int SaveFormat = 0;
    double LastGuideTime = 0.0;

    // Correction executor: signed 10 ms ticks still to run, running flags, settle countdown.
    int PendingRA = 0;
    int PendingDE = 0;
    int PendingFocus = 0;
    bool MovingRA = false;
    bool MovingDE = false;
    bool MovingFocus = false;
    int SettleTicks = 0;

    // Guide computation: smoothed errors (arc seconds, never reset), the sums of corrections since
    // the guide start (ticks), the error statistics, and the graphs' scale (units per arc second).
    float SmoothRA = 0.0f;
    float SmoothDE = 0.0f;
    long long SumRA = 0;
    long long SumDE = 0;
    double SumSqRA = 0.0;
    double SumSqDE = 0.0;
    int SumCount = 0;
    float GraphScale = 10.0f; // full scale 5 arc seconds until the guide window sets it

    // Calibration results.
    float CameraAngle = 0.0f; // degrees
    float LengthRA = 1.0f;    // signed arcsec per second of move
    float LengthDE = 1.0f;
    int BacklashDETicks = 0;

    // Language template mode and the fixed 30-character warning texts.
    bool TemplateMode = false;
    QString DimStarText;
    QString HugeErrorText;
};

} // namespace orrinel
