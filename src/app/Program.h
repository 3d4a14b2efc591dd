#pragma once
// The life of the program: the start-up sequence, the 10 ms main tick and the shutdown.
//
//   Program program(ctx, view);
//   program.startup(commandLineLog);   // when the main window loads
//   program.Timer1_Timer();            // every 10 ms while ctx.form1 "Timer1" is enabled
//   program.closeRequested();          // the window's close box: stores the placement, then progclose
//   program.mexit_Click();             // File > EXIT: progclose without storing the placement
//
// Everything runs on the UI thread; tests drive the tick directly.

#include <QString>

namespace orrinel {

class AppContext;
class MainView;

class Program {
public:
    Program(AppContext& ctx, MainView& view) : ctx_(ctx), view_(view) {}

    void startup(bool commandLineLog);
    void Timer1_Timer();
    void closeRequested();
    void mexit_Click();
    void mhilfe_Click();
    void mabout_Click();
    void mCamTImer_Click();
    void resized();
    // Shuts down. With a plug-in camera that is exposing, the shutdown completes on a later tick
    // once the frame is in (closing() is then true and the window stays until quit()).
    void progclose();
    bool closing() const { return closing_; }

    int tickcount() const { return tickcount_; }
    // The help page opened by Help > Help ("" when no help is installed).
    QString helpFile() const { return helpFile_; }

private:
    void progcloseAfterCamera();
    void versionNotice();
    void startCameraSide();
    void restoreSliders();
    static QString fixedText30(const QString& text);

    AppContext& ctx_;
    MainView& view_;
    int tickcount_ = 0;
    QString helpFile_;
    bool closing_ = false;
};

} // namespace orrinel
