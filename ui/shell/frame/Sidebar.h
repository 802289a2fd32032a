#pragma once

#include "ui/shell/frame/FrameServices.h"
#include "ui/shell/frame/Menu.h"
#include "ui/shell/frame/MenuButtons.h"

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
