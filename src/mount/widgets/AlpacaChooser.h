#pragma once
// The ASCOM telescope chooser: the Alpaca telescopes found on the network (discovery starts when
// the window opens and again on "Search again"), plus a box for an address typed by hand
// ("host:port/N" or the device's URL). Returns the chosen identifier in its compact form, or ""
// when the user cancels.

#include "mount/AlpacaDiscovery.h"

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QListWidget;

namespace orrinel {

class AlpacaChooser final : public QDialog {
public:
    AlpacaChooser(const QString& current, const AlpacaDiscovery::Target& target, QWidget* parent = nullptr);
    QString chosen() const { return chosen_; }
    void accept() override;

    static QString choose(const QString& current, const AlpacaDiscovery::Target& target, QWidget* parent = nullptr);

private:
    void search();
    void refresh();

    AlpacaDiscovery::Target target_;
    AlpacaDiscovery* discovery_ = nullptr;
    QListWidget* list_ = nullptr;
    QLineEdit* address_ = nullptr;
    QLabel* note_ = nullptr;
    QString chosen_;
};

} // namespace orrinel
