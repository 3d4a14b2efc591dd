#pragma once
// The debug log window (Form10, "Debug Log"): newest message on top, and a Start/Stop button that
// pauses and resumes logging. The window shows messages only while it is loaded and running:
// loading it sets the log flag to 1, closing it sets it to 0, Start/Stop toggles it.
//
// A night of guiding writes tens of thousands of lines, so the window keeps the newest
// kMaxLines messages and drops the oldest from the bottom (the log file keeps everything).
// Messages are gathered and put into the box in one edit per event-loop turn, so a burst of
// lines inside one 10 ms tick costs a list append each, not a text layout each.

#include <QStringList>
#include <QTimer>
#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace orrinel {

class DebugLogger;

class DebugLogWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 5000;

    explicit DebugLogWindow(DebugLogger& logger, QWidget* parent = nullptr);
    ~DebugLogWindow() override;
    // The box's text, newest line first (pending messages included).
    QString text() const;
    int lineCount() const;
    // The Click of CommandPause ("Start/Stop").
    void CommandPause_Click();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void append(const QString& message);
    void flushPending();

    DebugLogger& logger_;
    QPlainTextEdit* box_;
    QPushButton* pause_;
    QStringList pending_; // oldest first
    QTimer flushTimer_;
};

} // namespace orrinel
