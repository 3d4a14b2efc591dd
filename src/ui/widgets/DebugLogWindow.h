#pragma once
// The debug log window (Form10, "Debug Log"): newest message on top, a Start/Stop button that
// pauses and resumes logging. Logging runs only while this window is loaded and running.

#include <QWidget>

class QPlainTextEdit;

namespace orrinel {

class DebugLogger;

class DebugLogWindow : public QWidget {
    Q_OBJECT
public:
    explicit DebugLogWindow(DebugLogger& logger, QWidget* parent = nullptr);
    ~DebugLogWindow() override;
    QString text() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void append(const QString& message);

    DebugLogger& logger_;
    QPlainTextEdit* box_;
};

} // namespace orrinel
