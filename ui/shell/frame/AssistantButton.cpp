/*
 * Keeps a fixed-size button pinned to its parent's bottom right corner. The button sits in no
 * layout: it filters the parent's events and calls place() on a resize, so the parent must not be
 * null.
 */
#include "ui/shell/frame/AssistantButton.h"

#include "ui/shell/frame/FrameIcons.h"

#include <QEvent>
#include <QLabel>

namespace brevaro::shell {

namespace {
constexpr int kSize = 56;
constexpr int kMargin = 24;
} // namespace

AssistantButton::AssistantButton(QWidget* parent)
    : QToolButton(parent) {
    setObjectName(QStringLiteral("assistantButton"));
    setAccessibleName(QStringLiteral("Assistant"));
    setToolTip(QStringLiteral("Assistant"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(kSize, kSize);
    setIcon(icons::icon(icons::speech, Qt::white));
    setIconSize(QSize(24, 24));
    auto* badge = new QLabel(QStringLiteral("IA"), this);
    badge->setObjectName(QStringLiteral("assistantBadge"));
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(22, 16);
    // 34 + 22 = 56, so the badge ends flush with the button's right edge.
    badge->move(34, 0);
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    parent->installEventFilter(this);
    place();
}

bool AssistantButton::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QToolButton::eventFilter(watched, event);
}

void AssistantButton::place() {
    const QWidget* area = parentWidget();
    // In an 800 by 600 parent the button lands at 800 - 56 - 24 = 720 and 600 - 56 - 24 = 520.
    move(area->width() - width() - kMargin, area->height() - height() - kMargin);
    raise();
}

} // namespace brevaro::shell
