/*
 * Stores each control's optional state under its object name and answers reads with the caller's
 * design default for any field never set. Reads go through state(), which never inserts; writes go
 * through edit(), which creates the entry on first use. Every setter then emits changed(name), so
 * a bound window can re-read just that control. setValue, setRange and setItems keep value
 * consistent with the range or the list.
 */
#include "ui/ControlModel.h"

#include <algorithm>

namespace orrinel {

// A name with no entry gets one shared, default-constructed state whose fields are all empty, so
// each reader falls back to its default without adding the name to the hash.
const ControlState& ControlModel::state(const QString& name) const {
    static const ControlState empty;
    const auto it = states_.constFind(name);
    return it == states_.cend() ? empty : *it;
}

bool ControlModel::isVisible(const QString& name, bool designDefault) const {
    return state(name).visible.value_or(designDefault);
}
bool ControlModel::isEnabled(const QString& name, bool designDefault) const {
    return state(name).enabled.value_or(designDefault);
}
bool ControlModel::isChecked(const QString& name) const {
    return state(name).checked.value_or(false);
}
int ControlModel::value(const QString& name, int designDefault) const {
    return state(name).value.value_or(designDefault);
}
int ControlModel::minimum(const QString& name, int designDefault) const {
    return state(name).minimum.value_or(designDefault);
}
int ControlModel::maximum(const QString& name, int designDefault) const {
    return state(name).maximum.value_or(designDefault);
}
QString ControlModel::text(const QString& name) const {
    return state(name).text.value_or(QString());
}
QColor ControlModel::color(const QString& name) const {
    return state(name).color.value_or(QColor());
}
QString ControlModel::toolTip(const QString& name) const {
    return state(name).toolTip.value_or(QString());
}
int ControlModel::cursor(const QString& name) const {
    return state(name).cursor.value_or(0); // Qt::ArrowCursor
}
QStringList ControlModel::items(const QString& name) const {
    return state(name).items.value_or(QStringList());
}

void ControlModel::setVisible(const QString& name, bool v) {
    edit(name).visible = v;
    emit changed(name);
}
void ControlModel::setEnabled(const QString& name, bool v) {
    edit(name).enabled = v;
    emit changed(name);
}
void ControlModel::setChecked(const QString& name, bool v) {
    edit(name).checked = v;
    emit changed(name);
}
void ControlModel::setValue(const QString& name, int v) {
    // The value is clamped to the maximum first and the minimum second, each only when that bound
    // is known; with a range of 0..10, 15 becomes 10 and -3 becomes 0, and with no range any value
    // is stored as given.
    ControlState& s = edit(name);
    if (s.maximum) v = std::min(v, *s.maximum);
    if (s.minimum) v = std::max(v, *s.minimum);
    s.value = v;
    emit changed(name);
}
void ControlModel::setRange(const QString& name, int minimum, int maximum) {
    ControlState& s = edit(name);
    s.minimum = minimum;
    // A maximum below the minimum is raised to it, so setRange(n, 5, 2) stores 5..5, and a value
    // already set is pulled into the new range, for example 8 becomes 5.
    s.maximum = std::max(minimum, maximum);
    if (s.value) s.value = std::clamp(*s.value, *s.minimum, *s.maximum);
    emit changed(name);
}
void ControlModel::setPageStep(const QString& name, int step) {
    edit(name).pageStep = step;
    emit changed(name);
}
void ControlModel::setText(const QString& name, const QString& text) {
    edit(name).text = text;
    emit changed(name);
}
void ControlModel::setColor(const QString& name, const QColor& color) {
    edit(name).color = color;
    emit changed(name);
}
void ControlModel::setToolTip(const QString& name, const QString& text) {
    edit(name).toolTip = text;
    emit changed(name);
}
void ControlModel::setCursor(const QString& name, int shape) {
    edit(name).cursor = shape;
    emit changed(name);
}
void ControlModel::setItems(const QString& name, const QStringList& items) {
    ControlState& s = edit(name);
    s.items = items;
    // The selection is reset because an index into the old entries may not name the same entry in
    // the new list; -1 is stored directly, so no range clamp applies to it.
    s.value = -1;
    emit changed(name);
}

QColor paletteColor(int index) {
    static const QColor palette[16] = {
        QColor(0, 0, 0),       QColor(0, 0, 128),   QColor(0, 128, 0),   QColor(0, 128, 128),
        QColor(128, 0, 0),     QColor(128, 0, 128), QColor(128, 128, 0), QColor(192, 192, 192),
        QColor(128, 128, 128), QColor(0, 0, 255),   QColor(0, 255, 0),   QColor(0, 255, 255),
        QColor(255, 0, 0),     QColor(255, 0, 255), QColor(255, 255, 0), QColor(255, 255, 255)};
    // Indices outside 0..15 are clamped, so -4 gives the first entry (black) and 20 the last
    // (white).
    return palette[std::clamp(index, 0, 15)];
}

} // namespace orrinel
