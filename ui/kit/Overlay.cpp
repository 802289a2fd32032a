/*
 * Covers a host widget with a translucent layer that holds one panel near the top centre. It
 * starts hidden; open() notes the focused widget, fits the layer to the host and moves the focus
 * inside, and dismiss() hides it and gives the focus back. Escape and a click outside the panel
 * both end in dismiss(), while an event filter on the host keeps the size in step.
 */
#include "ui/kit/Overlay.h"

#include "ui/kit/Card.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

namespace brevaro::kit {

Overlay::Overlay(QWidget* host, const QString& accessibleName)
    : QWidget(host)
    , m_host(host)
    , m_panel(new Card) {
    setAccessibleName(accessibleName);
    m_panel->setAccessibleName(accessibleName);
    m_panel->setMaximumWidth(560);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 80, 24, 24);
    layout->addWidget(m_panel, 0, Qt::AlignHCenter | Qt::AlignTop);
    setFocusPolicy(Qt::StrongFocus);

    // Escape closes from wherever the focus is inside the overlay.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &Overlay::dismiss);

    if (host)
        host->installEventFilter(this);
    hide();
}

QVBoxLayout* Overlay::body() const {
    return m_panel->body();
}

void Overlay::setPanelWidth(int width) {
    m_panel->setFixedWidth(width);
}

void Overlay::open() {
    // Read before the focus moves below, or the widget to return to would be lost.
    m_previousFocus = QApplication::focusWidget();
    fitHost();
    show();
    raise();
    // Focus the first field of the panel, or the overlay itself.
    QWidget* first = m_panel->nextInFocusChain();
    // The focus chain is a ring through the whole window, so the search skips widgets outside the
    // panel and stops on coming back to it.
    while (first && first != m_panel &&
           !(m_panel->isAncestorOf(first) && (first->focusPolicy() & Qt::TabFocus)))
        first = first->nextInFocusChain();
    if (first && m_panel->isAncestorOf(first))
        first->setFocus(Qt::PopupFocusReason);
    else
        setFocus(Qt::PopupFocusReason);
    emit opened();
}

void Overlay::dismiss() {
    // A call while hidden does nothing, so dismissed() is not emitted twice for one closing.
    if (!isVisible())
        return;
    // Hiding comes first because Qt moves the focus itself when the focused widget disappears.
    hide();
    if (m_previousFocus)
        m_previousFocus->setFocus(Qt::PopupFocusReason);
    emit dismissed();
}

void Overlay::fitHost() {
    if (m_host)
        setGeometry(m_host->rect());
}

bool Overlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_host && event->type() == QEvent::Resize)
        fitHost();
    return QWidget::eventFilter(watched, event);
}

void Overlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x10, 0x15, 0x1b, 72));
}

void Overlay::mousePressEvent(QMouseEvent* event) {
    // Presses that the panel's children ignore travel up to here, so the position decides whether
    // the click was outside.
    if (m_closeOnBackdrop && !m_panel->geometry().contains(event->position().toPoint()))
        dismiss();
    else
        QWidget::mousePressEvent(event);
}

void Overlay::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace brevaro::kit
