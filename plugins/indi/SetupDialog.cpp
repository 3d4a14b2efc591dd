/*
 * Shows a modal Qt form that edits an IndiSettings in place. Each widget starts from the current
 * setting, and the values are read back into the struct only after OK, so Cancel leaves it
 * unchanged. Pixel sizes and PulseGraceMs are not shown and keep their values.
 */
#include "SetupDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

namespace orrinel::indi {
namespace {

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

// An editable list: the devices the server offers, the current name, and "" for "the first one".
QComboBox* deviceChoice(QWidget* parent, const char* name, const std::string& current,
                        const std::vector<std::string>& offered) {
    // The blank first item stands for the first device the server offers.
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setEditable(true);
    box->addItem(QString());
    for (const auto& d : offered)
        box->addItem(text(d));
    // A current name the server does not list is added, so a saved device stays selectable. An
    // empty current name finds the blank item at index 0, so it is not added twice.
    if (box->findText(text(current)) < 0) box->addItem(text(current));
    box->setCurrentText(text(current));
    box->lineEdit()->setPlaceholderText(QObject::tr("the first one the server offers"));
    return box;
}

} // namespace

bool runSetupDialog(IndiSettings& settings, const std::vector<std::string>& cameras,
                    const std::vector<std::string>& mounts) {
    // Qt widgets need a QApplication. Without one the call returns false, as if cancelled.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;

    QDialog dialog;
    dialog.setObjectName(QStringLiteral("IndiSetup"));
    dialog.setWindowTitle(QObject::tr("INDI camera and mount"));
    // Every widget is parented to the dialog on the stack, so all are deleted when the function
    // returns.
    auto* form = new QFormLayout(&dialog);

    auto* host = new QLineEdit(text(settings.host), &dialog);
    host->setObjectName(QStringLiteral("TextHost"));
    host->setToolTip(QObject::tr("Name or address of the computer that runs the INDI server"));
    form->addRow(QObject::tr("Server"), host);

    auto* port = new QSpinBox(&dialog);
    port->setObjectName(QStringLiteral("TextPort"));
    port->setRange(1, 65535);
    port->setValue(settings.port);
    form->addRow(QObject::tr("Port"), port);

    auto* camera = deviceChoice(&dialog, "ComboCamera", settings.camera, cameras);
    form->addRow(QObject::tr("Camera"), camera);

    auto* chip = new QComboBox(&dialog);
    chip->setObjectName(QStringLiteral("ComboChip"));
    chip->addItems({QObject::tr("Main sensor"), QObject::tr("Guide head")});
    // The item order matches the enum values, so index and Chip convert directly both ways. The
    // pulse route combo box works the same way.
    chip->setCurrentIndex(static_cast<int>(settings.chip));
    form->addRow(QObject::tr("Chip"), chip);

    auto* mount = deviceChoice(&dialog, "ComboMount", settings.mount, mounts);
    form->addRow(QObject::tr("Mount"), mount);

    auto* route = new QComboBox(&dialog);
    route->setObjectName(QStringLiteral("ComboPulses"));
    route->addItems({QObject::tr("Mount (timed guide pulses)"), QObject::tr("Camera guide port")});
    route->setCurrentIndex(static_cast<int>(settings.pulsesVia));
    form->addRow(QObject::tr("Guide pulses via"), route);

    auto* timeout = new QSpinBox(&dialog);
    timeout->setObjectName(QStringLiteral("TextTimeout"));
    timeout->setRange(1, 120);
    timeout->setSuffix(QObject::tr(" s"));
    // The spin box counts whole seconds. For example, 2500 ms shows as 2 s and is saved back as
    // 2000 ms on OK, and anything under 1000 ms shows as 1 s.
    timeout->setValue(std::max(1, settings.connectTimeoutMs / 1000));
    form->addRow(QObject::tr("Connect timeout"), timeout);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);

    if (dialog.exec() != QDialog::Accepted) return false;
    const QString hostText = host->text().trimmed();
    // A cleared host field keeps the old host, as loadSettings does. An empty camera or mount is
    // stored as the blank choice.
    if (!hostText.isEmpty()) settings.host = hostText.toStdString();
    settings.port = port->value();
    settings.camera = camera->currentText().trimmed().toStdString();
    settings.chip = static_cast<Chip>(chip->currentIndex());
    settings.mount = mount->currentText().trimmed().toStdString();
    settings.pulsesVia = static_cast<PulseRoute>(route->currentIndex());
    settings.connectTimeoutMs = timeout->value() * 1000;
    return true;
}

} // namespace orrinel::indi
