#pragma once
// Translates a window's texts from the language file when the window loads.
//
//   ApplyLanguage(*this, ctx.language, ctx.log, ctx.prompts);
//
// The window's object name ("Form6") is the language-file section. The window caption, then every
// control in the window's order (depth first, in creation order; menus in menu-bar order) is
// treated by its kind: tooltips ("<name>_Tool"), captions ("<name>_CAP") and tab captions
// ("<name>_TAB<i>"). Controls of an array carry object names "name-index" ("Movement-2"), which
// are used as they stand. Widgets without an object name are layout helpers: they are not
// translated, but the controls inside them are.
//
// A widget's kind follows from its Qt class (a widget of our own drawn directly on QWidget or
// QFrame counts as a picture box); a widget that plays another role (a QLabel used as a picture
// box) says so with the dynamic property "controlKind" (see controlKindFromName).
// Empty and numeric captions are never translated nor written to the template. In template mode
// every text that is translated is also written to template.lng, except for the controls whose
// texts the program sets at run time (templateExcluded).

#include <QString>

class QObject;
class QWidget;

namespace orrinel {

class DebugLogger;
class Language;
class Prompts;

enum class ControlKind {
    MenuEntry,   // caption only
    Captioned,   // command button, frame, label, check box, option button: tooltip and caption
    Tabbed,      // tooltip and one caption per tab
    TooltipOnly, // picture box, combo box, text box, list box, slider, up-down, progress bar
    Container,   // unnamed layout widget: not a control, its children are
    Skipped,     // timer, line, common dialog, serial port: silently left alone
    Other,       // anything else (status bar, chart, rich text, scroll bar, ...): logged
};

// The kind of a widget or object as ApplyLanguage sees it.
ControlKind controlKindOf(const QObject* object);
// "menu", "button", "frame", "label", "check", "option", "tab", "picture", "combo", "text",
// "list", "slider", "updown", "progress", "container", "skip", "other"; anything else is Other.
ControlKind controlKindFromName(const QString& name);

// True for the controls whose texts are never written to the template (their texts are set at
// run time). Compares the control name without its array index.
bool templateExcluded(const QString& window, const QString& controlName);

// True when a caption is a number ("1000", "-2.5", " 3 "): such captions stay as they are.
bool isNumericCaption(const QString& caption);

void ApplyLanguage(QWidget& window, const Language& language, DebugLogger& log, Prompts& prompts);

} // namespace orrinel
