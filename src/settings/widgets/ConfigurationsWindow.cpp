/*
 * Builds the non-modal window with five configuration names and activation boxes for
 * configurations 2 to 5, and leaves reading and writing them to a ConfigurationsDialog engine. A
 * ControlBinder built over this window and the engine's controls links the widgets to that engine.
 * After construction, load() must run: it places the window, applies the language, opens the
 * engine and pushes its values into the widgets. Each way out goes through the finished_ flag
 * exactly once and stores the window placement: Save when the engine accepts, Abort, Escape, or a
 * close from the desktop. showConfigurationsWindow reuses a window that is already open.
 */
#include "settings/widgets/ConfigurationsWindow.h"

#include "app/AppContext.h"
#include "ui/widgets/ApplyLanguage.h"
#include "ui/widgets/ControlBinder.h"
#include "ui/widgets/DesignedPlacement.h"
#include "ui/widgets/WindowPlacement.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orrinel {

ConfigurationsWindow::ConfigurationsWindow(AppContext& ctx, QWidget* parent)
    : QDialog(parent), ctx_(ctx), engine_(ctx) {
    // showConfigurationsWindow looks for this object name to find a window that is already open.
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Setup Configurations"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // With this attribute, the QDialog::reject in finish() closes and deletes the window, so no
    // pointer to it may be kept after it finishes.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout();
    // Object names carry the 0-based index while captions show i + 1; for example, row i = 2 reads
    // "Configuration 3" but its edit is named "TextConfigurationName-2".
    for (int i = 0; i < 5; ++i) {
        auto* label = new QLabel(QStringLiteral("Name of Configuration %1:").arg(i + 1), this);
        label->setObjectName(QStringLiteral("LabelConfigName-%1").arg(i));
        auto* name = new QLineEdit(this);
        name->setObjectName(QStringLiteral("TextConfigurationName-%1").arg(i));
        // About 32 average characters wide, so a typical name shows in full.
        name->setMinimumWidth(name->fontMetrics().averageCharWidth() * 32);
        label->setBuddy(name);
        grid->addWidget(label, i, 0);
        grid->addWidget(name, i, 1);
        // Configuration 1 gets no activation box, so it cannot be switched off here; the first box
        // (i = 1) is "Activate configuration 2", named "CheckConfiguaration-1".
        if (i >= 1) {
            auto* check = new QCheckBox(QStringLiteral("Activate configuration %1").arg(i + 1), this);
            check->setObjectName(QStringLiteral("CheckConfiguaration-%1").arg(i));
            grid->addWidget(check, i, 2);
        }
    }
    layout->addLayout(grid);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    auto* save = new QPushButton(QStringLiteral("Save"), this);
    save->setObjectName(QStringLiteral("CommandSave"));
    // Return triggers Save; because Abort has autoDefault off, a focused Abort button does not
    // take Return for itself.
    save->setDefault(true);
    auto* abort = new QPushButton(QStringLiteral("Abort"), this);
    abort->setObjectName(QStringLiteral("CommandAbort"));
    abort->setAutoDefault(false);
    buttons->addWidget(save);
    buttons->addWidget(abort);
    layout->addLayout(buttons);
    // The window closes only when CommandSave_Click returns true; otherwise it stays open with the
    // entries as typed.
    connect(save, &QPushButton::clicked, this, [this] {
        if (engine_.CommandSave_Click()) finish();
    });
    // Abort goes through the same reject() as Escape, so both run CommandAbort_Click before
    // closing.
    connect(abort, &QPushButton::clicked, this, &ConfigurationsWindow::reject);

    // Created last, once every named control exists.
    binder_ = new ControlBinder(this, &engine_.controls());
}

void ConfigurationsWindow::load() {
    // The designed position comes first so that a stored placement can override it; the engine
    // must be opened before applyAll so that the widgets receive the loaded values.
    placeAsDesigned(*this, parentWidget());
    RestoreWindowPlacement(*this, ctx_.paths.SettingsFilePath, ctx_.log);
    ApplyLanguage(*this, ctx_.language, ctx_.log, ctx_.prompts);
    engine_.open();
    binder_->applyAll();
}

// Reached by Escape and by the Abort button.
void ConfigurationsWindow::reject() {
    engine_.CommandAbort_Click();
    finish();
}

void ConfigurationsWindow::finish() {
    // Guards against a second Abort or placement store; finished_ is set before QDialog::reject so
    // that closeEvent, if it is reached during the close, skips its own Abort.
    if (finished_) return;
    finished_ = true;
    StoreWindowPlacement(*this, ctx_.paths.SettingsFilePath, ctx_.log);
    QDialog::reject();
}

// A close from the desktop counts as Abort; it stores the placement itself because finish() is not
// called on this path.
void ConfigurationsWindow::closeEvent(QCloseEvent* event) {
    if (!finished_) {
        engine_.CommandAbort_Click();
        finished_ = true;
        StoreWindowPlacement(*this, ctx_.paths.SettingsFilePath, ctx_.log);
    }
    event->accept();
}

ConfigurationsWindow* showConfigurationsWindow(AppContext& ctx, QWidget* parent) {
    // Only a direct child of the parent named "Form3" is reused and brought to the front; without
    // a parent, every call creates a new window.
    if (parent)
        if (auto* open =
                parent->findChild<ConfigurationsWindow*>(QStringLiteral("Form3"), Qt::FindDirectChildrenOnly)) {
            open->raise();
            open->activateWindow();
            return open;
        }
    auto* window = new ConfigurationsWindow(ctx, parent);
    window->load();
    window->show();
    return window;
}

} // namespace orrinel
