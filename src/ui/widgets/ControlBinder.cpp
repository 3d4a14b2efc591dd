/*
 * Binds ControlModel state to a window's widgets by object name, in both directions. The model's
 * changed signal drives apply, which pushes only the fields the state has set. User edits on named
 * widgets that exist at construction are written back to the model, and userChanged is emitted.
 * The applying_ flag is raised while apply runs, so signals caused by its own setters do not echo
 * back into the model.
 */
#include "ui/widgets/ControlBinder.h"

#include "ui/ControlModel.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAction>
#include <QCheckBox>
#include <QCursor>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QSpinBox>

namespace orrinel {

ControlBinder::ControlBinder(QWidget* window, ControlModel* model)
    : QObject(window), window_(window), model_(model) {
    connect(model_, &ControlModel::changed, this, &ControlBinder::apply);
    // Connections are made once here, so only widgets already in the window at this point report
    // user changes.
    connectUserChanges();
}

QObject* ControlBinder::find(const QString& name) const {
    if (!window_) return nullptr;
    // The window itself is matched by its own object name, and widgets are searched before
    // actions.
    if (window_->objectName() == name) return window_;
    if (auto* w = window_->findChild<QWidget*>(name)) return w;
    return window_->findChild<QAction*>(name);
}

// Pushes every name the model knows, for example to bring a freshly built window in line with the
// model.
void ControlBinder::applyAll() {
    for (const QString& name : model_->names())
        apply(name);
}

void ControlBinder::apply(const QString& name) {
    QObject* target = find(name);
    // Names with no matching widget or action are ignored.
    if (!target) return;
    const ControlState& s = model_->state(name);
    // Set before any setter runs, so the valueChanged, toggled and similar signals those setters
    // emit are dropped by the handlers in connectUserChanges.
    applying_ = true;
    if (target == window_) {
        // For the window, only the text is used, as its title.
        if (s.text) window_->setWindowTitle(*s.text);
        applying_ = false;
        return;
    }
    // A menu is handled through its menu action, so visibility, enabled state and text apply to
    // its entry in the parent menu.
    if (auto* menu = qobject_cast<QMenu*>(target)) target = menu->menuAction();
    if (auto* action = qobject_cast<QAction*>(target)) {
        if (s.visible) action->setVisible(*s.visible);
        if (s.enabled) action->setEnabled(*s.enabled);
        if (s.checked) {
            // Setting a checked state also makes the action checkable.
            action->setCheckable(true);
            action->setChecked(*s.checked);
        }
        if (s.text) action->setText(*s.text);
    } else if (auto* w = qobject_cast<QWidget*>(target)) {
        if (s.visible) w->setVisible(*s.visible);
        if (s.enabled) w->setEnabled(*s.enabled);
        if (s.toolTip) w->setToolTip(*s.toolTip);
        // The cursor is stored as an integer and cast directly to Qt::CursorShape.
        if (s.cursor) w->setCursor(QCursor(static_cast<Qt::CursorShape>(*s.cursor)));
        // QCheckBox is tested before QAbstractButton because it is one. A check box uses the value
        // field as its tri-state, not the checked field.
        if (auto* check = qobject_cast<QCheckBox*>(w); check && s.value) {
            // A check box's value is its state: 0 clear, 1 ticked, 2 grey.
            check->setCheckState(*s.value == 2 ? Qt::PartiallyChecked
                                               : (*s.value == 1 ? Qt::Checked : Qt::Unchecked));
            if (s.text) check->setText(*s.text);
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            // The button is changed only when its state differs, so an unchanged state causes no
            // toggled signal.
            if (s.checked && button->isChecked() != *s.checked) {
                // An option button of a group cannot be set off while it is the one set on; the
                // engine may leave a group with none set (a stored value with no choice).
                const bool exclusive = button->autoExclusive();
                // Auto-exclusive is switched off only while a button is being cleared, then
                // restored to what it was.
                if (!*s.checked) button->setAutoExclusive(false);
                button->setChecked(*s.checked);
                button->setAutoExclusive(exclusive);
            }
            if (s.text) button->setText(*s.text);
            if (s.color) {
                // An invalid colour clears the style sheet and restores the default look. A valid
                // one replaces the whole style sheet of the button.
                button->setStyleSheet(s.color->isValid()
                                          ? QStringLiteral("background-color: %1;").arg(s.color->name())
                                          : QString());
            }
        } else if (auto* slider = qobject_cast<QAbstractSlider*>(w)) {
            // The range is changed only when both bounds are set. It is applied before the value,
            // so the value is not clamped to the old range.
            if (s.minimum && s.maximum) slider->setRange(*s.minimum, *s.maximum);
            if (s.pageStep) slider->setPageStep(*s.pageStep);
            if (s.value) slider->setValue(*s.value);
        } else if (auto* spin = qobject_cast<QSpinBox*>(w)) {
            if (s.minimum && s.maximum) spin->setRange(*s.minimum, *s.maximum);
            if (s.value) spin->setValue(*s.value);
        } else if (auto* bar = qobject_cast<QProgressBar*>(w)) {
            if (s.minimum && s.maximum) bar->setRange(*s.minimum, *s.maximum);
            if (s.value) bar->setValue(*s.value);
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            if (s.items) {
                QStringList shown;
                for (int i = 0; i < combo->count(); ++i)
                    shown << combo->itemText(i);
                // The items are compared first, so an unchanged list is not cleared and keeps its
                // current selection.
                if (shown != *s.items) {
                    combo->clear();
                    combo->addItems(*s.items);
                }
            }
            // The index is set after any item replacement, so it refers to the new list.
            if (s.value && combo->currentIndex() != *s.value) combo->setCurrentIndex(*s.value);
            // Edit text is applied only to editable combo boxes, and only when it differs.
            if (combo->isEditable() && s.text && combo->currentText() != *s.text) combo->setEditText(*s.text);
        } else if (auto* list = qobject_cast<QListWidget*>(w)) {
            QStringList shown;
            for (int i = 0; i < list->count(); ++i)
                shown << list->item(i)->text();
            if (s.items && shown != *s.items) {
                list->clear();
                list->addItems(*s.items);
            }
            if (s.value && list->currentRow() != *s.value) list->setCurrentRow(*s.value);
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            // The comparison avoids calling setText when the model echoes the same text back while
            // the user is typing.
            if (s.text && edit->text() != *s.text) edit->setText(*s.text);
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            if (s.text) label->setText(*s.text);
        } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
            if (s.text) box->setTitle(*s.text);
        }
    }
    applying_ = false;
}

void ControlBinder::connectUserChanges() {
    if (!window_) return;
    for (QAbstractSlider* slider : window_->findChildren<QAbstractSlider*>()) {
        // Unnamed widgets have no model entry and are not connected.
        if (slider->objectName().isEmpty()) continue;
        // The object name is read when the signal fires, so the model key follows the widget's
        // current name.
        connect(slider, &QAbstractSlider::valueChanged, this, [this, slider](int v) {
            if (applying_) return;
            model_->setValue(slider->objectName(), v);
            emit userChanged(slider->objectName());
        });
    }
    for (QSpinBox* spin : window_->findChildren<QSpinBox*>()) {
        if (spin->objectName().isEmpty()) continue;
        connect(spin, &QSpinBox::valueChanged, this, [this, spin](int v) {
            if (applying_) return;
            model_->setValue(spin->objectName(), v);
            emit userChanged(spin->objectName());
        });
    }
    for (QAbstractButton* button : window_->findChildren<QAbstractButton*>()) {
        // Only checkable buttons are connected; plain push buttons have no state to store.
        if (button->objectName().isEmpty() || !button->isCheckable()) continue;
        connect(button, &QAbstractButton::toggled, this, [this, button](bool on) {
            if (applying_) return;
            model_->setChecked(button->objectName(), on);
            emit userChanged(button->objectName());
        });
    }
    for (QComboBox* combo : window_->findChildren<QComboBox*>()) {
        if (combo->objectName().isEmpty()) continue;
        // An editable combo box also stores its current text when the index changes.
        connect(combo, &QComboBox::currentIndexChanged, this, [this, combo](int index) {
            if (applying_) return;
            model_->setValue(combo->objectName(), index);
            if (combo->isEditable()) model_->setText(combo->objectName(), combo->currentText());
            emit userChanged(combo->objectName());
        });
        // Text edits are connected only for combo boxes that were editable at construction.
        if (combo->isEditable())
            connect(combo, &QComboBox::editTextChanged, this, [this, combo](const QString& t) {
                // The update is skipped when the model already holds the text, for example after
                // the index handler above has stored it.
                if (applying_ || model_->text(combo->objectName()) == t) return;
                model_->setText(combo->objectName(), t);
                emit userChanged(combo->objectName());
            });
    }
    for (QListWidget* list : window_->findChildren<QListWidget*>()) {
        if (list->objectName().isEmpty()) continue;
        connect(list, &QListWidget::currentRowChanged, this, [this, list](int row) {
            if (applying_) return;
            model_->setValue(list->objectName(), row);
            emit userChanged(list->objectName());
        });
    }
    for (QLineEdit* edit : window_->findChildren<QLineEdit*>()) {
        // The inner editors of spin boxes and combo boxes are skipped, because their changes
        // arrive through their owners' signals.
        if (qobject_cast<QSpinBox*>(edit->parent())) continue;  // a spin box's own editor
        if (qobject_cast<QComboBox*>(edit->parent())) continue; // a drop-down list's own editor
        if (edit->objectName().isEmpty()) continue;
        // textEdited fires only for user edits, not for setText, so programmatic changes are not
        // written back even without the flag.
        connect(edit, &QLineEdit::textEdited, this, [this, edit](const QString& t) {
            if (applying_) return;
            model_->setText(edit->objectName(), t);
            emit userChanged(edit->objectName());
        });
    }
}

} // namespace orrinel
