#pragma once

#include <QDate>
#include <QFrame>
#include <QJsonObject>
#include <optional>

class QLabel;
class QPushButton;
class QVariantAnimation;

namespace brevaro::kit {
class Badge;
}

namespace brevaro::shell {

// The frame's header: greeting, school and date at the left; the refresh
// message, the connectivity badge and the refresh button at the right.
class FrameHeader : public QFrame {
    Q_OBJECT
public:
    explicit FrameHeader(QWidget* parent = nullptr);

    void setUser(const std::optional<QJsonObject>& user, const QDate& today);
    void setOnline(bool online);
    void setRefreshing(bool refreshing);
    void setMessage(const QString& message);

    QString greeting() const;
    QString subtitle() const;
    QString message() const;
    QPushButton* refreshButton() const { return m_refresh; }
    kit::Badge* connectivityBadge() const { return m_badge; }

signals:
    void refreshRequested();

private:
    QLabel* m_greeting;
    QLabel* m_subtitle;
    QLabel* m_message;
    kit::Badge* m_badge;
    QPushButton* m_refresh;
    QVariantAnimation* m_spin;
    bool m_online = true;
};

// "Bienvenue, " + prenom (or name) + " " + nom; the default user when none.
QString greetingFor(const std::optional<QJsonObject>& user);

} // namespace brevaro::shell
