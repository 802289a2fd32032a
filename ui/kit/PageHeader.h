#pragma once

#include "ui/kit/Badge.h"

#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace brevaro::kit {

class Badge;

// The top of every screen: title (emoji welcome), subtitle, a badge slot
// beside the title ("Mode hors-ligne actif") and actions on the right.
class PageHeader : public QWidget {
    Q_OBJECT
public:
    enum class TitleStyle { Standard, Display }; // Display sets the title in Lora

    explicit PageHeader(const QString& title = {}, const QString& subtitle = {}, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    void setSubtitle(const QString& subtitle);
    QString subtitle() const;
    void setEyebrow(const QString& text); // a small gold line above the title
    void setTitleStyle(TitleStyle style);

    // Right-side actions, in the order added.
    void addAction(QWidget* widget);
    QHBoxLayout* actionsLayout() const { return m_actions; }

    // Any widget beside the title (replaces the previous one, which is deleted).
    void setBadge(QWidget* badge);
    QWidget* badge() const { return m_badge; }
    // Shows or hides the standard offline badge beside the title.
    void setOffline(bool offline, const QString& text = kOfflineBadgeText);
    bool isOfflineShown() const;

    QLabel* titleLabel() const { return m_title; }

private:
    QLabel* m_eyebrow;
    QLabel* m_title;
    QLabel* m_subtitle;
    QHBoxLayout* m_titleRow;
    QHBoxLayout* m_actions;
    QWidget* m_badge = nullptr;
    Badge* m_offline = nullptr;
};

} // namespace brevaro::kit
