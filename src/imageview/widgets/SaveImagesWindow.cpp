/*
 * Builds the Save images dialog, and opens or closes it whenever the image saver's form12 model
 * changes the visibility of Form12. The controls carry object names from form12, so ControlBinder
 * can tie them to that model and the language pass can translate them. OK forwards to the image
 * saver.
 */
#include "imageview/widgets/SaveImagesWindow.h"

#include "app/AppContext.h"
#include "imageview/ImageSaver.h"
#include "ui/widgets/ApplyLanguage.h"
#include "ui/widgets/ControlBinder.h"
#include "ui/widgets/WindowPlacement.h"

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace orrinel {

SaveImagesWindow::SaveImagesWindow(AppContext& ctx, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(form12::kForm12);
    setWindowTitle(QStringLiteral("Save images"));
    // The dialog is application-modal but shown with show() rather than exec(), so the main window
    // is blocked while the event loop keeps running.
    setWindowModality(Qt::ApplicationModal);
    auto* v = new QVBoxLayout(this);
    auto* frame = new QGroupBox(QStringLiteral("Format"), this);
    frame->setObjectName(QStringLiteral("FrameStoreas"));
    auto* options = new QVBoxLayout(frame);
    const char* captions[] = {"JPG (very good)", "JPG (good)", "JPG (medium)", "JPG (small)", "TIF", "Fits (16bit)"};
    for (int i = 0; i < 6; ++i) {
        auto* option = new QRadioButton(QString::fromUtf8(captions[i]), frame);
        option->setObjectName(form12::optionStoreas(i));
        options->addWidget(option);
    }
    v->addWidget(frame);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(form12::kCommandOk);
    ok->setDefault(true);
    // ctx is captured by reference, so it must outlive the window.
    connect(ok, &QPushButton::clicked, this, [&ctx] { ctx.imageSaver->CommandOk_Click(); });
    v->addWidget(ok);
    binder_ = new ControlBinder(this, &ctx.imageSaver->form12());
}

void SaveImagesWindow::reject() {}

SaveImagesWindows::SaveImagesWindows(AppContext& ctx, QWidget* mainWindow)
    : QObject(mainWindow), ctx_(ctx), main_(mainWindow) {
    connect(&ctx_.imageSaver->form12(), &ControlModel::changed, this, [this](const QString& name) {
        if (name == form12::kForm12) sync(ctx_.imageSaver->form12().isVisible(name, false));
    });
}

void SaveImagesWindows::sync(bool wanted) {
    if (wanted && !window_) {
        window_ = new SaveImagesWindow(ctx_, main_);
        window_->adjustSize();
        // The window is centred on the main window first, and a stored placement restored on the
        // next line overrides that.
        if (main_) window_->move(main_->frameGeometry().center() - window_->rect().center());
        RestoreWindowPlacement(*window_, ctx_.paths.SettingsFilePath, ctx_.log);
        ApplyLanguage(*window_, ctx_.language, ctx_.log, ctx_.prompts);
        // Pushes the model's state into the option buttons before the window appears.
        window_->binder().applyAll();
        window_->show();
        window_->raise();
    } else if (!wanted && window_) {
        StoreWindowPlacement(*window_, ctx_.paths.SettingsFilePath, ctx_.log);
        window_->hide();
        // Deletion is deferred to the event loop, so the window is not destroyed while a signal it
        // sent is still being handled.
        window_->deleteLater();
        window_ = nullptr;
    }
}

} // namespace orrinel
