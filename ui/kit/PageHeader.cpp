/*
 * Lays out the top of a page: a stretching left column with eyebrow, title row and subtitle, and a
 * row of actions on the right. The title row has a single badge slot, and setOffline() fills and
 * empties it through setBadge(), so an offline badge and a custom one replace each other. While
 * the offline badge is shown, m_offline and m_badge point to the same widget.
 */
#include "ui/kit/PageHeader.h"

#include "ui/kit/Badge.h"
#include "ui/kit/Style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace brevaro::kit {

PageHeader::PageHeader(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent)
    // Made inside the header: a parentless subtitle shown with
    // setVisible(true) would open a window of its own for a moment.
    , m_eyebrow(plainLabel({}, this))
    , m_title(plainLabel(title, this))
    , m_subtitle(plainLabel(subtitle, this))
    , m_titleRow(new QHBoxLayout)
    , m_actions(new QHBoxLayout) {
    m_eyebrow->setProperty("kitRole", QStringLiteral("eyebrow"));
    m_eyebrow->hide();
    m_title->setProperty("kitRole", QStringLiteral("pageTitle"));
    m_subtitle->setProperty("kitRole", QStringLiteral("pageSubtitle"));
    m_subtitle->setWordWrap(true);
    m_subtitle->setVisible(!subtitle.isEmpty());

    m_titleRow->setContentsMargins(0, 0, 0, 0);
    m_titleRow->setSpacing(12);
    m_titleRow->addWidget(m_title, 0, Qt::AlignVCenter);
    // The stretch takes the spare width, keeping the title, and a badge inserted after it,
    // together on the left.
    m_titleRow->addStretch(1);

    auto* left = new QVBoxLayout;
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(4);
    left->addWidget(m_eyebrow);
    left->addLayout(m_titleRow);
    left->addWidget(m_subtitle);

    m_actions->setContentsMargins(0, 0, 0, 0);
    m_actions->setSpacing(8);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->setSpacing(16);
    layout->addLayout(left, 1);
    layout->addLayout(m_actions);
    m_actions->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Maximum stops the header from growing taller than its size hint when the page has height to
    // spare.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

void PageHeader::setTitle(const QString& title) {
    m_title->setText(title);
}

QString PageHeader::title() const {
    return m_title->text();
}

void PageHeader::setSubtitle(const QString& subtitle) {
    m_subtitle->setText(subtitle);
    // A hidden label also gives up its layout spacing, so an empty subtitle leaves no gap.
    m_subtitle->setVisible(!subtitle.isEmpty());
}

QString PageHeader::subtitle() const {
    return m_subtitle->text();
}

void PageHeader::setEyebrow(const QString& text) {
    m_eyebrow->setText(text);
    m_eyebrow->setVisible(!text.isEmpty());
}

void PageHeader::setTitleStyle(TitleStyle style) {
    // The style sheet selects on this property, and a plain setProperty() would not make Qt apply
    // the matching rules again.
    setStyleProperty(m_title, "kitRole",
                     style == TitleStyle::Display ? QStringLiteral("display") : QStringLiteral("pageTitle"));
}

void PageHeader::addAction(QWidget* widget) {
    m_actions->addWidget(widget);
}

void PageHeader::setBadge(QWidget* badge) {
    // Without this return, passing the current badge again would delete it and then insert the
    // deleted widget.
    if (m_badge == badge)
        return;
    if (m_badge) {
        // Cleared before the delete, so isOfflineShown() turns false and no pointer to the deleted
        // badge remains.
        if (m_badge == m_offline)
            m_offline = nullptr;
        delete m_badge;
    }
    m_badge = badge;
    // Index 1 lies between the title and the stretch; the layout also makes the header the badge's
    // parent.
    if (badge)
        m_titleRow->insertWidget(1, badge, 0, Qt::AlignVCenter);
}

void PageHeader::setOffline(bool offline, const QString& text) {
    // The text is used only when the badge is created; another call with offline true leaves a
    // shown badge unchanged.
    if (offline && !m_offline) {
        m_offline = makeOfflineBadge(nullptr, text);
        setBadge(m_offline);
    } else if (!offline && m_offline) {
        // setBadge() deletes the badge and resets m_offline as well.
        setBadge(nullptr);
    }
}

bool PageHeader::isOfflineShown() const {
    return m_offline != nullptr;
}

} // namespace brevaro::kit
