/*
 * Walks a window's widget tree and replaces design texts with translations from the language file,
 * writing them to the template in template mode. One Translator is made per call and holds the
 * window, its section name and a flag so that a template write failure is logged only once. run
 * translates the window caption first, then recurses through child widgets, handling each by the
 * kind controlKindOf reports. Each translation step is wrapped in guarded, so a standard exception
 * thrown for one control is shown to the user and the walk goes on. The free functions classify
 * controls, test template exclusions and recognise numeric captions.
 */
#include "ui/widgets/ApplyLanguage.h"

#include "platform/Prompts.h"
#include "ui/DebugLogger.h"
#include "ui/Language.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QSet>
#include <QSlider>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>

#include <exception>
#include <new>

namespace orrinel {
namespace {

// The name of the dynamic property that lets a widget declare its kind and override the
// class-based guess.
const char* const kKindProperty = "controlKind";

// Controls whose texts the program sets at run time: their design texts would only mislead a
// translator, so they never go into the template.
const QHash<QString, QSet<QString>>& exclusions() {
    // The table is keyed by window object name and holds base control names without the "-index"
    // suffix, matched by templateExcluded.
    static const QHash<QString, QSet<QString>> table = {
        {QStringLiteral("Form1"),
         {QStringLiteral("Command1"), QStringLiteral("Command2"), QStringLiteral("Command3"),
          QStringLiteral("Command4"), QStringLiteral("Command5"), QStringLiteral("Command6"),
          QStringLiteral("ExLabel"), QStringLiteral("mConfig")}},
        {QStringLiteral("Form2"),
         {QStringLiteral("Labelsec"), QStringLiteral("Labelpixel"), QStringLiteral("Label17"),
          QStringLiteral("Labelum"), QStringLiteral("OptionFRAME1"), QStringLiteral("OptionFRAME2"),
          QStringLiteral("OptionAMP"), QStringLiteral("OptionSHut"), QStringLiteral("CamTimer"),
          QStringLiteral("Option3"), QStringLiteral("Option4"), QStringLiteral("Option6"),
          QStringLiteral("Option7"), QStringLiteral("Labelasec"), QStringLiteral("Labelms"),
          QStringLiteral("Labelmm")}},
        {QStringLiteral("Form3"), {QStringLiteral("LabelConfigName"), QStringLiteral("CheckConfiguaration")}},
        {QStringLiteral("Form4"),
         {QStringLiteral("Label1"), QStringLiteral("Label2"), QStringLiteral("Label3"),
          QStringLiteral("Label7"), QStringLiteral("Label9"), QStringLiteral("Label10"),
          QStringLiteral("Label11"), QStringLiteral("Label12"), QStringLiteral("Label13")}},
        {QStringLiteral("Form6"), {QStringLiteral("Label12"), QStringLiteral("Label14")}},
    };
    return table;
}

// Widgets whose children are controls of the same window.
bool isContainer(const QWidget* w) {
    // The exact class name is compared, so a subclass of QWidget or QFrame is not a container by
    // this test. The qobject_cast checks also accept subclasses.
    const QByteArray cls = w->metaObject()->className();
    return cls == "QWidget" || cls == "QFrame" || qobject_cast<const QGroupBox*>(w) ||
           qobject_cast<const QSplitter*>(w) || qobject_cast<const QStackedWidget*>(w) ||
           qobject_cast<const QDockWidget*>(w) || qobject_cast<const QMainWindow*>(w);
}

class Translator {
public:
    Translator(QWidget& window, const Language& language, DebugLogger& log, Prompts& prompts)
        : window_(window), section_(window.objectName()), language_(language), log_(log), prompts_(prompts) {}

    void run() {
        // The window's own caption is keyed "<section>_CAP", and the section name also serves as
        // its control name for exclusion checks.
        guarded(section_, [this] {
            caption(
                section_, section_, [this] { return window_.windowTitle(); },
                [this](const QString& t) { window_.setWindowTitle(t); });
        });
        children(&window_);
    }

private:
    // Only std::exception and its subclasses are caught; anything else propagates out of
    // ApplyLanguage.
    template <typename F> void guarded(const QString& key, F&& step) {
        try {
            step();
        } catch (const std::bad_alloc&) {
            // bad_alloc derives from std::exception, so it must be caught first to get its own
            // code 7; every other exception is reported with code 5.
            report(key, 7, QStringLiteral("Out of memory"));
        } catch (const std::exception& e) {
            report(key, 5, QString::fromLocal8Bit(e.what()));
        }
    }

    void report(const QString& key, int code, const QString& description) {
        // Gives messages such as "112_Error:Label3 ,Code:5 dh: <what()>".
        prompts_.message(QStringLiteral("112_Error:") + key + QStringLiteral(" ,Code:") +
                         QString::number(code) + QStringLiteral(" dh: ") + description);
    }

    void templateWrite(const QString& control, const QString& key, const QString& text) {
        // Nothing is written outside template mode. The exclusion test uses the control name, not
        // the key, so "Label3_CAP" and "Label3_Tool" are excluded together.
        if (!language_.templateMode() || templateExcluded(section_, control)) return;
        // The flag lives in the Translator, so at most one failure line is logged per window.
        if (!language_.writeTemplate(section_, key, text) && !templateFailureLogged_) {
            templateFailureLogged_ = true;
            log_.DebugLog(QStringLiteral("Cannot write the language template ") + language_.templateFile());
        }
    }

    template <typename Get, typename Set>
    void caption(const QString& control, const QString& name, Get get, Set set) {
        const QString current = get();
        // Empty or numeric captions are skipped before both the template write and the lookup, so
        // a caption such as "1000" stays exactly as designed.
        if (current.isEmpty() || isNumericCaption(current)) return;
        const QString key = name + QStringLiteral("_CAP");
        templateWrite(control, key, current);
        const QString text = language_.readTranslation(section_, key, Language::kCaptionLimit);
        // An empty translation leaves the design text in place.
        if (!text.isEmpty()) set(text);
    }

    void tooltip(QWidget* w, const QString& name) {
        const QString current = w->toolTip();
        if (current.isEmpty()) return;
        const QString key = name + QStringLiteral("_Tool");
        templateWrite(name, key, current);
        const QString text = language_.readTranslation(section_, key, Language::kTextLimit);
        if (!text.isEmpty()) w->setToolTip(text);
    }

    void tabs(QTabWidget* tab, const QString& name) {
        // A tab widget with no pages is left alone.
        if (tab->count() == 0) return;
        const QString current = tab->tabText(tab->currentIndex());
        // Only the current tab's text is tested. If it is empty or numeric, no tab of this widget
        // is written or translated.
        if (current.isEmpty() || isNumericCaption(current)) return;
        // Each tab is made current in turn, as the user would see it; the last one stays selected.
        for (int i = 0; i < tab->count(); ++i) {
            // Switching the current page emits QTabWidget's currentChanged for each page along the
            // way.
            tab->setCurrentIndex(i);
            // The key takes the tab's position, for example "Tabs_TAB0", "Tabs_TAB1".
            const QString key = name + QStringLiteral("_TAB") + QString::number(i);
            templateWrite(name, key, tab->tabText(i));
            const QString text = language_.readTranslation(section_, key, Language::kCaptionLimit);
            if (!text.isEmpty()) tab->setTabText(i, text);
        }
    }

    void menuBar(QMenuBar* bar) {
        for (QAction* action : bar->actions())
            menuAction(action);
    }

    void menuAction(QAction* action) {
        if (QMenu* sub = action->menu()) {
            const QString name = sub->objectName();
            // Qt's internal "qt_" menus and unnamed submenus keep their titles, but their entries
            // are still walked below.
            if (!name.isEmpty() && !name.startsWith(QStringLiteral("qt_")))
                guarded(name, [&] {
                    caption(
                        name, name, [sub] { return sub->title(); },
                        [sub](const QString& t) { sub->setTitle(t); });
                });
            for (QAction* entry : sub->actions())
                menuAction(entry);
            return;
        }
        const QString name = action->objectName();
        // Separators, unnamed actions and Qt-internal actions are not translated.
        if (name.isEmpty() || action->isSeparator() || name.startsWith(QStringLiteral("qt_"))) return;
        guarded(name, [&] {
            caption(
                name, name, [action] { return action->text(); },
                [action](const QString& t) { action->setText(t); });
        });
    }

    void children(QObject* parent) {
        // Only direct children are visited here; deeper levels are reached through control, which
        // calls back into this method.
        for (QObject* child : parent->children()) {
            auto* w = qobject_cast<QWidget*>(child);
            // Non-widget children, such as actions or timers attached to the window, are skipped.
            // Menu actions are reached only through the menu bar.
            if (!w) continue;
            // Other windows (tool windows, dialogs) translate themselves when they load.
            if (w->isWindow()) continue;
            if (auto* bar = qobject_cast<QMenuBar*>(w)) {
                menuBar(bar);
                continue;
            }
            control(w);
        }
    }

    void control(QWidget* w) {
        const QString name = w->objectName();
        if (name.startsWith(QStringLiteral("qt_"))) return;
        ControlKind kind = controlKindOf(w);
        if (name.isEmpty()) {
            // An unnamed container is walked for its children. An unnamed widget of any other kind
            // is ignored together with everything inside it.
            if (isContainer(w)) children(w);
            return;
        }
        // An exception while translating a control affects only that control, and its children are
        // still visited below.
        guarded(name, [&] { translate(w, name, kind); });
        // The pages of a tab widget and the content of a scroll area are walked through their
        // accessors instead of the generic container test.
        if (auto* tab = qobject_cast<QTabWidget*>(w)) {
            for (int i = 0; i < tab->count(); ++i)
                children(tab->widget(i));
        } else if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
            if (scroll->widget()) children(scroll->widget());
        } else if (kind != ControlKind::Other && kind != ControlKind::Skipped && isContainer(w)) {
            children(w);
        }
    }

    void translate(QWidget* w, const QString& name, ControlKind kind) {
        switch (kind) {
        // These kinds have no texts of their own to translate.
        case ControlKind::MenuEntry:
        case ControlKind::Container:
        case ControlKind::Skipped:
            return;
        case ControlKind::Captioned:
            tooltip(w, name);
            // The group box test comes first and the button test last, so each widget gets exactly
            // one caption getter.
            if (auto* box = qobject_cast<QGroupBox*>(w))
                caption(
                    name, name, [box] { return box->title(); },
                    [box](const QString& t) { box->setTitle(t); });
            else if (auto* label = qobject_cast<QLabel*>(w))
                caption(
                    name, name, [label] { return label->text(); },
                    [label](const QString& t) { label->setText(t); });
            else if (auto* button = qobject_cast<QAbstractButton*>(w))
                caption(
                    name, name, [button] { return button->text(); },
                    [button](const QString& t) { button->setText(t); });
            return;
        case ControlKind::Tabbed:
            tooltip(w, name);
            if (auto* tab = qobject_cast<QTabWidget*>(w)) tabs(tab, name);
            return;
        case ControlKind::TooltipOnly:
            tooltip(w, name);
            return;
        case ControlKind::Other:
            // Unknown controls are logged with their window, once per control and per load, and
            // the walk continues.
            log_.DebugLog(QStringLiteral("Missing form element:") + name + QStringLiteral(" ,Form_name:") +
                          section_);
            return;
        }
    }

    QWidget& window_;
    const QString section_;
    const Language& language_;
    DebugLogger& log_;
    Prompts& prompts_;
    bool templateFailureLogged_ = false;
};

} // namespace

// Kind names used in the "controlKind" property.
ControlKind controlKindFromName(const QString& name) {
    static const QHash<QString, ControlKind> kinds = {
        {QStringLiteral("menu"), ControlKind::MenuEntry},
        {QStringLiteral("button"), ControlKind::Captioned},
        {QStringLiteral("frame"), ControlKind::Captioned},
        {QStringLiteral("label"), ControlKind::Captioned},
        {QStringLiteral("check"), ControlKind::Captioned},
        {QStringLiteral("option"), ControlKind::Captioned},
        {QStringLiteral("tab"), ControlKind::Tabbed},
        {QStringLiteral("picture"), ControlKind::TooltipOnly},
        {QStringLiteral("combo"), ControlKind::TooltipOnly},
        {QStringLiteral("text"), ControlKind::TooltipOnly},
        {QStringLiteral("list"), ControlKind::TooltipOnly},
        {QStringLiteral("slider"), ControlKind::TooltipOnly},
        {QStringLiteral("updown"), ControlKind::TooltipOnly},
        {QStringLiteral("progress"), ControlKind::TooltipOnly},
        {QStringLiteral("container"), ControlKind::Container},
        {QStringLiteral("skip"), ControlKind::Skipped},
    };
    // Any name not in the table, including "other", gives Other.
    return kinds.value(name, ControlKind::Other);
}

ControlKind controlKindOf(const QObject* object) {
    // A declared property overrides every class-based rule below.
    const QVariant declared = object->property(kKindProperty);
    if (declared.isValid()) return controlKindFromName(declared.toString());
    if (qobject_cast<const QAction*>(object) || qobject_cast<const QMenu*>(object))
        return ControlKind::MenuEntry;
    if (qobject_cast<const QTimer*>(object)) return ControlKind::Skipped;
    const auto* w = qobject_cast<const QWidget*>(object);
    // Objects that are not widgets, such as serial port objects, are left alone.
    if (!w) return ControlKind::Skipped; // serial ports and other non-visual parts
    if (qobject_cast<const QDialog*>(w)) return ControlKind::Skipped;
    // These checks run in a fixed order, so a QLabel or a button subclass is Captioned before the
    // generic QFrame test can apply to it.
    if (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QGroupBox*>(w) ||
        qobject_cast<const QLabel*>(w))
        return ControlKind::Captioned;
    if (qobject_cast<const QTabWidget*>(w)) return ControlKind::Tabbed;
    if (qobject_cast<const QComboBox*>(w) || qobject_cast<const QLineEdit*>(w) ||
        qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
        qobject_cast<const QSlider*>(w) || qobject_cast<const QProgressBar*>(w) ||
        qobject_cast<const QListView*>(w))
        return ControlKind::TooltipOnly;
    // The exact class name is compared, so QFrame subclasses already handled above, such as
    // QLabel, do not reach this branch.
    const QByteArray cls = w->metaObject()->className();
    if (cls == "QFrame") {
        const auto shape = static_cast<const QFrame*>(w)->frameShape();
        // A frame drawn as a horizontal or vertical line has nothing to translate.
        if (shape == QFrame::HLine || shape == QFrame::VLine) return ControlKind::Skipped; // a line
        return ControlKind::TooltipOnly;
    }
    // An unnamed plain QWidget is a layout helper, while a named one counts as a picture box.
    if (cls == "QWidget")
        return w->objectName().isEmpty() ? ControlKind::Container : ControlKind::TooltipOnly;
    // A widget of our own drawn on a plain widget or frame is what a picture box was.
    // (Qt's own widgets, whose names begin with Q, keep their kinds.)
    const QMetaObject* base = w->metaObject()->superClass();
    // Only a direct subclass of QWidget or QFrame with a non-Q class name counts; deeper custom
    // subclasses fall through to Other.
    if (!cls.startsWith('Q') && (base == &QWidget::staticMetaObject || base == &QFrame::staticMetaObject))
        return ControlKind::TooltipOnly;
    return ControlKind::Other;
}

bool templateExcluded(const QString& window, const QString& controlName) {
    const auto found = exclusions().constFind(window);
    if (found == exclusions().cend()) return false;
    // A numeric "-index" suffix is removed before lookup: "Label12-3" becomes "Label12". "Move-x"
    // keeps its name, and a dash at position 0 is never stripped.
    QString base = controlName;
    const qsizetype dash = base.lastIndexOf(u'-');
    if (dash > 0) {
        bool isIndex = false;
        // The suffix counts as an index only if toInt succeeds; an empty suffix, as in "Label-",
        // fails and the name is kept.
        base.mid(dash + 1).toInt(&isIndex);
        if (isIndex) base.truncate(dash);
    }
    return found->contains(base);
}

bool isNumericCaption(const QString& caption) {
    const QString t = caption.trimmed();
    if (t.isEmpty()) return false;
    bool ok = false;
    // The user's locale is tried first and the C locale second, so both "2,5" under a comma locale
    // and "2.5" count as numbers.
    QLocale().toDouble(t, &ok);
    if (!ok) QLocale::c().toDouble(t, &ok);
    return ok;
}

void ApplyLanguage(QWidget& window, const Language& language, DebugLogger& log, Prompts& prompts) {
    // A fresh Translator is made for each window, so the once-only template failure flag starts
    // again for every window.
    Translator(window, language, log, prompts).run();
}

} // namespace orrinel
