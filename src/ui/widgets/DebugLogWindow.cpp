#include "ui/widgets/DebugLogWindow.h"

#include "ui/DebugLogger.h"

#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

namespace orrinel {

DebugLogWindow::DebugLogWindow(DebugLogger& logger, QWidget* parent)
    : QWidget(parent, Qt::Tool), logger_(logger), box_(new QPlainTextEdit(this)) {
    setObjectName(QStringLiteral("Form10"));
    setWindowTitle(QStringLiteral("Debug Log"));
    box_->setObjectName(QStringLiteral("TextBox1"));
    box_->setReadOnly(true);
    auto* pause = new QPushButton(QStringLiteral("Start/Stop"), this);
    pause->setObjectName(QStringLiteral("CommandPause"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box_);
    layout->addWidget(pause);
    resize(500, 400);
    connect(pause, &QPushButton::clicked, this, [this] { logger_.setLogFlag(logger_.logFlag() == 1 ? 0 : 1); });
    logger_.setWindowSink([this](const QString& m) { append(m); });
}

DebugLogWindow::~DebugLogWindow() {
    logger_.setWindowSink({});
    logger_.setWindowVisible(false);
}

QString DebugLogWindow::text() const { return box_->toPlainText(); }

void DebugLogWindow::showEvent(QShowEvent* event) {
    logger_.setLogFlag(1);
    logger_.setWindowVisible(true);
    QWidget::showEvent(event);
}

void DebugLogWindow::closeEvent(QCloseEvent* event) {
    logger_.setLogFlag(0);
    logger_.setWindowVisible(false);
    QWidget::closeEvent(event);
}

void DebugLogWindow::append(const QString& message) {
    QTextCursor cursor(box_->document());
    cursor.movePosition(QTextCursor::Start);
    cursor.insertText(message + u'\n');
}

} // namespace orrinel
