#pragma once
// The state of a window's controls, held by the engine and shown by the window.
//
// Where meaning lives in a control's look (a ticked menu entry, a red button, a disabled
// button, a slider position) the engine keeps it here under the control's object name
// ("Darkframe", "menueInvRA", control-array members as "Movement-2"). The window binds each
// widget of that name and mirrors every change; tests read the model directly.
//
// A field that was never set is left to the window's design (e.g. captions translated by the
// language files stay as they are until the engine sets a text).

#include <QColor>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace orrinel {

struct ControlState {
    std::optional<bool> visible;
    std::optional<bool> enabled;
    std::optional<bool> checked;
    std::optional<int> value;
    std::optional<int> minimum;
    std::optional<int> maximum;
    std::optional<int> pageStep; // large change of scroll bars
    std::optional<QString> text;
    std::optional<QColor> color; // background colour of buttons; invalid = system button face
    std::optional<QString> toolTip;
    std::optional<int> cursor; // Qt::CursorShape over the control
    // Entries of a list box or drop-down list; `value` is then the selected entry (-1: none) and,
    // for a drop-down list the user can type into, `text` is its current text.
    std::optional<QStringList> items;
};

class ControlModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const ControlState& state(const QString& name) const;
    bool isVisible(const QString& name, bool designDefault = true) const;
    bool isEnabled(const QString& name, bool designDefault = true) const;
    bool isChecked(const QString& name) const;
    int value(const QString& name, int designDefault = 0) const;
    int minimum(const QString& name, int designDefault = 0) const;
    int maximum(const QString& name, int designDefault = 0) const;
    QString text(const QString& name) const;
    QColor color(const QString& name) const;
    QString toolTip(const QString& name) const;
    int cursor(const QString& name) const; // Qt::ArrowCursor unless set
    QStringList items(const QString& name) const;

    void setVisible(const QString& name, bool v);
    void setEnabled(const QString& name, bool v);
    void setChecked(const QString& name, bool v);
    // Sets the value, limited to the control's range when one is known.
    void setValue(const QString& name, int v);
    void setRange(const QString& name, int minimum, int maximum);
    void setPageStep(const QString& name, int step);
    void setText(const QString& name, const QString& text);
    void setColor(const QString& name, const QColor& color);
    void setToolTip(const QString& name, const QString& text);
    void setCursor(const QString& name, int shape);
    // Replaces a list's entries; nothing is selected afterwards (value -1).
    void setItems(const QString& name, const QStringList& items);

    QStringList names() const { return states_.keys(); }

signals:
    void changed(const QString& name);

private:
    ControlState& edit(const QString& name) { return states_[name]; }
    QHash<QString, ControlState> states_;
};

// Classic 16-colour palette used for markers and button colours.
QColor paletteColor(int index);
inline const QColor kButtonFace = QColor(); // invalid = the system's button face

} // namespace orrinel
