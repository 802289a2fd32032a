/*
 * Builds the header row once in the constructor; after that the setters only push text, colour and
 * state into the existing widgets. The refresh button does no work here: its click goes out as
 * refreshRequested, and progress comes back in through setRefreshing and setMessage. While a
 * refresh runs, an endless animation replaces the button's icon with one drawn at the current
 * angle.
 */
#include "ui/shell/frame/FrameHeader.h"

#include "ui/kit/Badge.h"
#include "ui/kit/Icon.h"
#include "ui/kit/Style.h"
#include "ui/runtime/French.h"
#include "ui/shell/frame/FrameIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTransform>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace brevaro::shell {

namespace {
// No user, a missing key and a value that is not a string all give an empty string, so callers
// need only test isEmpty().
QString field(const std::optional<QJsonObject>& user, const char* key) {
    return user ? user->value(QLatin1String(key)).toString() : QString();
}

QIcon turned(qreal degrees) {
    const QPixmap base = icons::pixmap(icons::refresh, QColor(kit::color::green), 16, 2.0);
    if (degrees == 0)
        return QIcon(base);
    QPixmap out(base.size());
    // Copying the ratio keeps the painter in logical points, so the middle of the 16-point icon is
    // (8, 8) whatever its size in pixels.
    out.setDevicePixelRatio(base.devicePixelRatio());
    // A new pixmap holds undefined pixels until it is filled.
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The origin moves to the icon's middle before the rotation, and the drawing starts at (-8,
    // -8); otherwise the icon would swing around its corner.
    p.translate(8, 8);
    p.rotate(degrees);
    p.drawPixmap(QPointF(-8, -8), base);
    return QIcon(out);
}
} // namespace

QString greetingFor(const std::optional<QJsonObject>& user) {
    // The fallback to name below serves a record whose prenom is missing or empty. Without a
    // record, first is already filled and name is not looked up.
    QString first = user ? field(user, "prenom") : QStringLiteral("Utilisateur");
    if (first.isEmpty())
        first = field(user, "name");
    return QStringLiteral("Bienvenue, ") + first + QLatin1Char(' ') + field(user, "nom");
}

FrameHeader::FrameHeader(QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("frameHeader"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(28, 16, 28, 14);

    auto* left = new QVBoxLayout;
    left->setSpacing(2);
    m_greeting = new QLabel(this);
    m_greeting->setObjectName(QStringLiteral("frameGreeting"));
    m_subtitle = new QLabel(this);
    m_subtitle->setObjectName(QStringLiteral("frameSubtitle"));
    left->addWidget(m_greeting);
    left->addWidget(m_subtitle);
    // The stretch of 1 gives the left column all the spare width, which pushes the message, badge
    // and button to the right edge.
    row->addLayout(left, 1);

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("refreshMessage"));
    // Hidden until setMessage() brings a text, so the empty label takes no room in the row.
    m_message->hide();
    row->addWidget(m_message, 0, Qt::AlignVCenter);
    row->addSpacing(12);

    auto* right = new QVBoxLayout;
    right->setSpacing(6);
    m_badge = new kit::Badge(QString(), kit::Tone::Green, this);
    m_badge->setObjectName(QStringLiteral("connectivityBadge"));
    m_badge->setDot(true);
    m_refresh = new QPushButton(turned(0), QStringLiteral("Actualiser"), this);
    m_refresh->setObjectName(QStringLiteral("refreshButton"));
    m_refresh->setCursor(Qt::PointingHandCursor);
    m_refresh->setIconSize(QSize(16, 16));
    connect(m_refresh, &QPushButton::clicked, this, &FrameHeader::refreshRequested);
    right->addWidget(m_badge, 0, Qt::AlignRight);
    right->addWidget(m_refresh, 0, Qt::AlignRight);
    row->addLayout(right);

    // One turn takes 900 ms, and the loop count of -1 repeats it until stop(). 0 and 360 degrees
    // give the same picture, so the restart does not show.
    m_spin = new QVariantAnimation(this);
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(360.0);
    m_spin->setDuration(900);
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { m_refresh->setIcon(turned(v.toDouble())); });

    // Fills in the badge's text and the tooltips, which the code above leaves empty.
    setOnline(true);
}

void FrameHeader::setUser(const std::optional<QJsonObject>& user, const QDate& today) {
    m_greeting->setText(greetingFor(user));
    // A missing school reads as an empty object and then an empty name, in which case the dash is
    // dropped too and the date stands alone.
    const QString school =
        user ? user->value(QLatin1String("etablissement")).toObject().value(QLatin1String("nom")).toString()
             : QString();
    m_subtitle->setText((school.isEmpty() ? QString() : school + QStringLiteral(" — ")) +
                        runtime::formatLongDay(today));
}

// Changes only what is shown: the refresh button stays usable offline, and its tooltip then speaks
// of local data.
void FrameHeader::setOnline(bool online) {
    m_online = online;
    m_badge->setText(online ? QStringLiteral("En ligne") : QStringLiteral("Hors-ligne"));
    m_badge->setTone(online ? kit::Tone::Green : kit::Tone::Red);
    m_badge->setPulsing(!online);
    m_badge->setToolTip(online ? QStringLiteral("Connexion Internet active")
                               : QStringLiteral("Connexion Internet indisponible"));
    m_refresh->setToolTip(online ? QStringLiteral("Synchroniser puis actualiser les données")
                                 : QStringLiteral("Actualiser les données locales"));
}

void FrameHeader::setRefreshing(bool refreshing) {
    // A disabled button emits no clicks, so a second refresh cannot be requested from here while
    // one runs.
    m_refresh->setEnabled(!refreshing);
    m_refresh->setText(refreshing ? QStringLiteral("Synchronisation...") : QStringLiteral("Actualiser"));
    m_refresh->setAccessibleName(m_refresh->text());
    if (refreshing) {
        m_spin->start();
    } else {
        m_spin->stop();
        // stop() leaves the icon at the last angle drawn, so the upright one is put back.
        m_refresh->setIcon(turned(0));
    }
}

void FrameHeader::setMessage(const QString& message) {
    m_message->setText(message);
    m_message->setVisible(!message.isEmpty());
}

QString FrameHeader::greeting() const {
    return m_greeting->text();
}
QString FrameHeader::subtitle() const {
    return m_subtitle->text();
}
QString FrameHeader::message() const {
    return m_message->text();
}

} // namespace brevaro::shell
