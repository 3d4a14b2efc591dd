/*
 * A modal dialog that lists the Alpaca telescopes an AlpacaDiscovery reports, above a line edit
 * whose text is the answer. Picking a row copies that device's identifier into the box; OK or a
 * double click goes through accept(), which closes the dialog only when AlpacaAddress::parse
 * accepts the text. search() replaces the discovery object each time, and its changed callback
 * rebuilds the list and the note through refresh().
 */
#include "mount/widgets/AlpacaChooser.h"

#include "mount/AlpacaProtocol.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace orrinel {

AlpacaChooser::AlpacaChooser(const QString& current, const AlpacaDiscovery::Target& target, QWidget* parent)
    : QDialog(parent), target_(target) {
    setObjectName(QStringLiteral("AlpacaChooser"));
    setWindowTitle(QStringLiteral("Telescope"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Alpaca telescopes on this network:"), this));
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("ListTelescopes"));
    layout->addWidget(list_);
    layout->addWidget(new QLabel(QStringLiteral("Address (host:port/device):"), this));
    address_ = new QLineEdit(current, this);
    address_->setObjectName(QStringLiteral("TextAddress"));
    address_->setPlaceholderText(QStringLiteral("192.168.1.20:11111/0"));
    layout->addWidget(address_);
    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("LabelNote"));
    layout->addWidget(note_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* again = buttons->addButton(QStringLiteral("Search again"), QDialogButtonBox::ActionRole);
    again->setObjectName(QStringLiteral("CommandSearch"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &AlpacaChooser::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &AlpacaChooser::reject);
    connect(again, &QPushButton::clicked, this, &AlpacaChooser::search);
    // Rows follow the order of devices() because refresh() adds them in that order; clearing the
    // list reports row -1, which the first test rejects.
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && discovery_ && row < discovery_->devices().size())
            address_->setText(discovery_->devices()[row].identifier);
    });
    // A double click goes through the overridden accept(), so the typed address is still checked.
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
    search();
}

void AlpacaChooser::search() {
    // Deleting the old discovery first keeps its callback from refreshing the list of the new
    // search.
    delete discovery_;
    list_->clear();
    // Parented to the dialog, so the last discovery is destroyed with it.
    discovery_ = new AlpacaDiscovery(this);
    discovery_->changed = [this] { refresh(); };
    note_->setText(QStringLiteral("Searching..."));
    discovery_->start(target_);
}

void AlpacaChooser::refresh() {
    // The whole list is rebuilt on each change; the address box keeps whatever text it has.
    list_->clear();
    for (const AlpacaDiscovery::Device& d : discovery_->devices())
        list_->addItem(d.name.isEmpty() ? d.identifier : d.name + QStringLiteral("  (") + d.identifier + u')');
    // With two devices and one problem the note reads "2 telescope(s) found", then the problem on
    // its own line.
    QString note = QStringLiteral("%1 telescope(s) found").arg(discovery_->devices().size());
    for (const QString& p : discovery_->problems())
        note += u'\n' + p;
    note_->setText(note);
}

void AlpacaChooser::accept() {
    const std::optional<AlpacaAddress> a = AlpacaAddress::parse(address_->text());
    // Unparseable text keeps the dialog open with a hint and the focus in the box.
    if (!a) {
        note_->setText(QStringLiteral("Not a telescope address: write host:port/device, e.g. 192.168.1.20:11111/0"));
        address_->setFocus();
        return;
    }
    // The parsed address's identifier() form is stored, not the text as typed.
    chosen_ = a->identifier();
    QDialog::accept();
}

QString AlpacaChooser::choose(const QString& current, const AlpacaDiscovery::Target& target, QWidget* parent) {
    AlpacaChooser chooser(current, target, parent);
    // Cancel returns an empty string.
    return chooser.exec() == QDialog::Accepted ? chooser.chosen() : QString();
}

} // namespace orrinel
