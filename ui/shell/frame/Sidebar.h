#pragma once

#include "ui/shell/frame/FrameServices.h"
#include "ui/shell/frame/Menu.h"

#include <QAbstractButton>
#include <QFrame>
#include <QJsonValue>
#include <QSet>
#include <qcoro/qcorotask.h>

class QLabel;
class QScrollArea;
class QHBoxLayout;

namespace brevaro::runtime {
class NetworkFlag;
}

namespace brevaro::shell {

// One line of the menu: icon, label cut with an ellipsis, and, for a web-only
// item that cannot be used, the "hors ligne" badge. An unusable entry stays
// hoverable so that its tooltip shows, but ignores presses.
class MenuEntry : public QAbstractButton {
    Q_OBJECT
public:
    MenuEntry(const QString& label, const QString& iconPath, QWidget* parent = nullptr);
    void setActive(bool active);
    bool isActive() const { return m_active; }
    void setUsable(bool usable);
    bool isUsable() const { return m_usable; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    QString m_iconPath;
    bool m_active = false;
    bool m_usable = true;
    bool m_hover = false;
};

// A section's title: a short gold bar, the title in small capitals and a
// chevron that turns a quarter to the left when the section is folded.
class SectionTitle : public QAbstractButton {
    Q_OBJECT
public:
    SectionTitle(const QString& title, bool folded, QWidget* parent = nullptr);
    bool isFolded() const { return m_folded; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool m_folded;
};

// The side bar: brand, school card, the server's menu, footer links and the
// profile line. It loads the navigation view when it appears, when the
// connectivity changes and on "Réessayer"; folded sections are kept by title
// for as long as the side bar lives.
class Sidebar : public QFrame {
    Q_OBJECT
public:
    Sidebar(FrameServices& services, runtime::NetworkFlag* network, QWidget* parent = nullptr);

    void setCurrentPath(const QString& path);
    // Reads the user record again (school card and profile line).
    void refreshUser();
    // Loads the navigation view again.
    void reload();

    bool isLoading() const { return m_loading; }
    const QSet<QString>& foldedSections() const { return m_folded; }
    int retryCount() const { return m_retries; }

signals:
    void navigateRequested(const QString& path);
    void webPortalRequested(const QString& webPath);
    void signOutRequested();

private:
    QCoro::Task<> load(bool online);
    void rebuildMenu();
    QWidget* buildPanel();
    MenuEntry* buildItem(const MenuItem& item, QWidget* parent);
    void rebuildCard();
    void updateFooter();
    void toggleSection(const QString& title);

    FrameServices& m_services;
    runtime::NetworkFlag* m_network;
    bool m_online = true;
    QString m_currentPath = QStringLiteral("/");

    QJsonValue m_view; // null while none was loaded
    QString m_error;
    bool m_loading = false;
    quint64 m_ticket = 0;
    int m_retries = 0;
    QSet<QString> m_folded;

    QLabel* m_schoolName = nullptr;
    QHBoxLayout* m_badges = nullptr;
    QScrollArea* m_menuArea = nullptr;
    MenuEntry* m_syncLink = nullptr;
    MenuEntry* m_settingsLink = nullptr;
    QAbstractButton* m_profileLink = nullptr;
    QLabel* m_initials = nullptr;
    QLabel* m_profileName = nullptr;
};

// "JD": first letter of prenom (or "U"), then first letter of nom, upper case.
QString profileInitials(const std::optional<QJsonObject>& user);
// prenom, else name, else "Utilisateur", a space, then nom.
QString profileDisplayName(const std::optional<QJsonObject>& user);

} // namespace brevaro::shell
