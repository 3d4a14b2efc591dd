#pragma once
// One QApplication for the widget tests of this program (offscreen platform under ctest).

#include <QApplication>

namespace orrinel::test {

inline QApplication& uiApp() {
    static int argc = 1;
    static char name[] = "test_ui";
    static char* argv[] = {name, nullptr};
    static QApplication* app = QApplication::instance() ? static_cast<QApplication*>(QApplication::instance())
                                                        : new QApplication(argc, argv);
    return *app;
}

} // namespace orrinel::test
