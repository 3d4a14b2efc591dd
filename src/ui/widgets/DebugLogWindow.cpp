/*
 * Shows the logger's messages in a read-only box, newest first, capped at kMaxLines lines. The
 * logger hands each message to append through the sink set in the constructor. append queues the
 * message in pending_ and starts a zero-interval single-shot timer, whose flushPending writes the
 * whole queue into the box as one edit. text and lineCount flush first, so their callers see
 * queued messages too. Show, close and Start/Stop set the logger's log flag and window visibility,
 * and the destructor replaces the sink with an empty one and sets the flag to 0.
 */
#include "ui/widgets/DebugLogWindow.h"

#include "ui/DebugLogger.h"

#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>

namespace orrinel {

DebugLogWindow::DebugLogWindow(DebugLogger& logger, QWidget* parent)
    : QWidget(parent, Qt::Tool), logger_(logger), box_(new QPlainTextEdit(this)),
      pause_(new QPushButton(QStringLiteral("Start/Stop"), this)) {
    setObjectName(QStringLiteral("Form10"));
    setWindowTitle(QStringLiteral("Debug Log"));
    box_->setObjectName(QStringLiteral("TextBox1"));
    box_->setReadOnly(true);
    box_->setUndoRedoEnabled(false);
    box_->setLineWrapMode(QPlainTextEdit::NoWrap);
    pause_->setObjectName(QStringLiteral("CommandPause"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box_);
    layout->addWidget(pause_);
    resize(500, 400);
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(0);
    connect(&flushTimer_, &QTimer::timeout, this, &DebugLogWindow::flushPending);
    connect(pause_, &QPushButton::clicked, this, &DebugLogWindow::CommandPause_Click);
    // The lambda holds this, which is why the destructor must replace the sink before the window
    // is gone.
    logger_.setWindowSink([this](const QString& m) { append(m); });
}

DebugLogWindow::~DebugLogWindow() {
    logger_.setWindowSink({});
    logger_.setWindowVisible(false);
    logger_.setLogFlag(0);
}

void DebugLogWindow::CommandPause_Click() {
    // Any flag other than 1 becomes 1, so Start/Stop resumes from every other state.
    logger_.setLogFlag(logger_.logFlag() == 1 ? 0 : 1);
}

QString DebugLogWindow::text() const {
    // Flushing changes the box, hence the const_cast; without it, queued messages would be missing
    // from the returned text.
    const_cast<DebugLogWindow*>(this)->flushPending();
    return box_->toPlainText();
}

int DebugLogWindow::lineCount() const {
    const_cast<DebugLogWindow*>(this)->flushPending();
    // The trailing empty block is not a line: one message gives two blocks and a count of 1, and
    // an empty document counts 0.
    return box_->document()->isEmpty() ? 0 : box_->document()->blockCount() - 1;
}

void DebugLogWindow::showEvent(QShowEvent* event) {
    // A spontaneous show is the window coming back from minimised: not a new load, so a paused
    // log stays paused.
    if (!event->spontaneous()) logger_.setLogFlag(1);
    logger_.setWindowVisible(true);
    QWidget::showEvent(event);
}

void DebugLogWindow::closeEvent(QCloseEvent* event) {
    logger_.setLogFlag(0);
    logger_.setWindowVisible(false);
    QWidget::closeEvent(event);
}

void DebugLogWindow::append(const QString& message) {
    pending_.append(message);
    // More than a window's worth waiting: the oldest would be trimmed at once anyway.
    if (pending_.size() > kMaxLines) pending_.remove(0, pending_.size() - kMaxLines);
    if (!flushTimer_.isActive()) flushTimer_.start();
}

void DebugLogWindow::flushPending() {
    flushTimer_.stop();
    if (pending_.isEmpty()) return;
    QString block;
    // Walking the queue backwards puts the newest message first, matching the box's newest-on-top
    // order: queued "a", "b" become "b\na\n", inserted at the start.
    for (auto it = pending_.crbegin(); it != pending_.crend(); ++it) {
        block += *it;
        block += u'\n';
    }
    pending_.clear();

    QTextDocument* doc = box_->document();
    QTextCursor cursor(doc);
    // One edit block turns the insert and the trim into a single change of the document.
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::Start);
    cursor.insertText(block);
    // Every message ends with a line break, so the document has one empty block at the end.
    const int excess = doc->blockCount() - 1 - kMaxLines;
    if (excess > 0) {
        // Cutting from the start of block kMaxLines to the end keeps the first kMaxLines lines and
        // their final break, so the empty last block remains.
        QTextCursor tail(doc->findBlockByNumber(kMaxLines));
        tail.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        tail.removeSelectedText();
    }
    cursor.endEditBlock();
}

} // namespace orrinel
