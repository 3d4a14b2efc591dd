#pragma once
// Opens and closes the guiding tool windows as the engine asks: the guide window (Form6), the
// selection window (Form7) and the adaptive-filter window (Form8) exist while their "FormN"
// entry in ctx.form6 / form7 / form8 is visible. Each is placed where the user last left it and
// translated when it opens, and its place is stored when it closes.
//
//   new GuideWindows(ctx, mainWindow);   // once, by the main window

#include "guiding/widgets/AdaptiveFilterWindow.h"
#include "guiding/widgets/GuideWindow.h"
#include "guiding/widgets/SelectionWindow.h"

#include <QObject>
#include <QPointer>

namespace orrinel {

class AppContext;

class GuideWindows : public QObject {
    Q_OBJECT
public:
    GuideWindows(AppContext& ctx, QWidget* mainWindow);
    // Windows still open when the program ends keep their place for the next run.
    ~GuideWindows() override;

    GuideWindow* guideWindow() const { return guide_; }
    SelectionWindow* selectionWindow() const { return selection_; }
    AdaptiveFilterWindow* adaptiveFilterWindow() const { return filter_; }

private:
    void placeFirstTime(QWidget& window) const;
    template <typename Window>
    void sync(QPointer<Window>& window, bool wanted);

    AppContext& ctx_;
    QWidget* main_;
    QPointer<GuideWindow> guide_;
    QPointer<SelectionWindow> selection_;
    QPointer<AdaptiveFilterWindow> filter_;
};

} // namespace orrinel
