/*
 * Creates a labelled figure in bold monospace at the given point size, red on black and
 * right-aligned, under the given object name.
 */
#include "tools/widgets/NightFigure.h"

namespace orrinel {

QLabel* nightFigure(QWidget* parent, const QString& name, int pointSize, const QString& widest) {
    auto* l = new QLabel(QString(), parent);
    l->setObjectName(name);
    QFont font = l->font();
    font.setPointSize(pointSize);
    font.setBold(true);
    font.setStyleHint(QFont::Monospace);
    font.setFamily(QStringLiteral("Monospace"));
    l->setFont(font);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setStyleSheet(QStringLiteral("QLabel { background: black; color: #ff6a50; padding: 2px 8px; }"));
    // The minimum width fits the widest sample text plus 20 pixels, covering the 8-pixel padding
    // on each side.
    l->setMinimumWidth(QFontMetrics(font).horizontalAdvance(widest) + 20);
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    return l;
}

} // namespace orrinel
