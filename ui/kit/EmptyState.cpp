#include "ui/kit/EmptyState.h"

#include "ui/kit/Style.h"

#include "ui/kit/Icon.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace brevaro::kit {

EmptyState::EmptyState(const QString& iconName, const QString& title, const QString& text, QWidget* parent)
    : QWidget(parent)
    // Made inside the state: a parentless text shown with setVisible(true)
    // would open a window of its own for a moment.
    , m_icon(new IconView(iconName, 24, this))
    , m_title(plainLabel(title, this))
    , m_text(plainLabel(text, this))
    , m_layout(new QVBoxLayout(this)) {
    // The icon sits in a disc the style sheet paints.
    auto* disc = new QWidget(this);
    disc->setFixedSize(56, 56);
    disc->setObjectName(QStringLiteral("emptyStateDisc"));
    auto* discLayout = new QVBoxLayout(disc);
    discLayout->setContentsMargins(0, 0, 0, 0);
    discLayout->addWidget(m_icon, 0, Qt::AlignCenter);

    m_title->setProperty("kitRole", QStringLiteral("emptyTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    m_text->setProperty("kitRole", QStringLiteral("emptyText"));
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    m_text->setVisible(!text.isEmpty());

    m_layout->setContentsMargins(24, 32, 24, 32);
    m_layout->setSpacing(10);
    m_layout->addStretch(1);
    m_layout->addWidget(disc, 0, Qt::AlignHCenter);
    m_layout->addSpacing(4);
    // Wrapped labels get the full width (an alignment here would squeeze
    // them to one line's width and cut the text); they centre their lines.
    m_layout->addWidget(m_title);
    m_layout->addWidget(m_text);
    m_layout->addStretch(1);
}

void EmptyState::setIconName(const QString& name) {
    m_icon->setIconName(name);
}

void EmptyState::setIconPathData(const QString& svgPathData) {
    m_icon->setPathData(svgPathData);
}

void EmptyState::setTitle(const QString& title) {
    m_title->setText(title);
}

QString EmptyState::title() const {
    return m_title->text();
}

void EmptyState::setText(const QString& text) {
    m_text->setText(text);
    m_text->setVisible(!text.isEmpty());
}

QString EmptyState::text() const {
    return m_text->text();
}

void EmptyState::setAction(QPushButton* button) {
    delete m_action;
    m_action = button;
    if (button)
        m_layout->insertWidget(m_layout->count() - 1, button, 0, Qt::AlignHCenter);
}

} // namespace brevaro::kit
