#pragma once
// The configurations window (Form3, "Setup Configurations"): the names of the five
// configurations and which of 2..5 are offered in the Configuration menu. Not modal; Save
// (Return) writes and closes, Abort (Escape) closes without writing.
//
//   showConfigurationsWindow(ctx, mainWindow);   // General > Configurations

#include "settings/ConfigurationsDialog.h"

#include <QDialog>

namespace orrinel {

class AppContext;
class ControlBinder;

class ConfigurationsWindow : public QDialog {
    Q_OBJECT
public:
    ConfigurationsWindow(AppContext& ctx, QWidget* parent = nullptr);
    ConfigurationsDialog& engine() { return engine_; }
    void load();
    void reject() override; // Escape: Abort

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void finish();

    AppContext& ctx_;
    ConfigurationsDialog engine_;
    ControlBinder* binder_ = nullptr;
    bool finished_ = false;
};

ConfigurationsWindow* showConfigurationsWindow(AppContext& ctx, QWidget* parent);

} // namespace orrinel
