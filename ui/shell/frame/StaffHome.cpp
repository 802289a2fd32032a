/*
 * Shows a staff home: three counters above a grid of action cards, with wording chosen by the
 * kind. The constructor builds the widgets and fills the tiles from the members; showing the
 * widget then reads the counts from the local database and starts a repeating timer, which hiding
 * it drops. The network tile is driven by the flag's signal instead of the timer. A click on a
 * card navigates through the router found among the widget's parents, so the home must sit inside
 * a frame for its cards to lead anywhere.
 */
#include "ui/shell/frame/StaffHome.h"

#include "ui/kit/Card.h"
#include "ui/kit/Icon.h"
#include "ui/runtime/Clock.h"
#include "ui/runtime/NetworkFlag.h"
#include "ui/runtime/Timers.h"
#include "ui/shell/AppContext.h"
#include "ui/shell/frame/ScreenRegistry.h"
#include "ui/store/DbService.h"

#include <QDateTime>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <exception>

namespace brevaro::shell {

StaffHome::StaffHome(Kind kind, AppContext& context, const QList<PlacedCard>& cards, QWidget* parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_context(context) {
    setObjectName(kind == Kind::Teacher ? QStringLiteral("teacherHome") : QStringLiteral("schoolLifeHome"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 24, 28, 24);
    column->setSpacing(16);
    auto* title = new QLabel(kind == Kind::Teacher ? QStringLiteral("Accueil enseignant")
                                                   : QStringLiteral("Accueil vie scolaire"),
                             this);
    title->setObjectName(QStringLiteral("homeTitle"));
    auto* line = new QLabel(kind == Kind::Teacher
                                ? QStringLiteral("Choisissez une action pour commencer votre journée.")
                                : QStringLiteral("Gérer les présences et la sécurité des élèves."),
                            this);
    line->setObjectName(QStringLiteral("homeLine"));
    column->addWidget(title);
    column->addWidget(line);

    auto* counters = new QHBoxLayout;
    counters->setSpacing(12);
    m_absencesTile = new kit::StatTile(QStringLiteral("Absences du jour"), QString(), this);
    m_pendingTile = new kit::StatTile(QStringLiteral("Sync en attente"), QString(), this);
    m_networkTile = new kit::StatTile(QStringLiteral("Réseau"), QString(), this);
    for (kit::StatTile* tile : {m_absencesTile, m_pendingTile, m_networkTile})
        counters->addWidget(tile, 1);
    column->addLayout(counters);

    auto* grid = new QGridLayout;
    grid->setSpacing(12);
    for (int i = 0; i < cards.size(); ++i) {
        const HomeCard& c = cards[i].card;
        auto* card = new QPushButton(this);
        card->setObjectName(QStringLiteral("homeCard"));
        card->setAccessibleName(c.title);
        card->setAccessibleDescription(c.text);
        card->setCursor(Qt::PointingHandCursor);
        // The button's size hint ignores the layout placed inside it, so the height for the icon
        // and two lines of text is set explicitly.
        card->setMinimumHeight(72);
        card->setProperty("route", cards[i].route);
        // With four cards, the one at index 3 is pale; a single card is also the last one and so
        // pale.
        card->setProperty("pale", i == cards.size() - 1);
        auto* cardLayout = new QHBoxLayout(card);
        cardLayout->setContentsMargins(16, 12, 16, 12);
        cardLayout->setSpacing(12);
        auto* icon = new kit::IconView(QString(), 24, card);
        icon->setPathData(c.icon);
        icon->setObjectName(QStringLiteral("homeCardIcon"));
        cardLayout->addWidget(icon);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* t = new QLabel(c.title, card);
        t->setObjectName(QStringLiteral("homeCardTitle"));
        auto* d = new QLabel(c.text, card);
        d->setObjectName(QStringLiteral("homeCardText"));
        texts->addWidget(t);
        texts->addWidget(d);
        cardLayout->addLayout(texts, 1);
        // Mouse events over the icon and the texts go to the button beneath, so the card reacts as
        // a whole.
        for (QWidget* w : {static_cast<QWidget*>(icon), static_cast<QWidget*>(t), static_cast<QWidget*>(d)})
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Copied for the click handler, since the list of cards belongs to the caller and may be
        // gone by then.
        const QString route = cards[i].route;
        connect(card, &QPushButton::clicked, this, [this, route] { navigateFrom(this, route); });
        // Two cards to a row: index 0 goes to row 0, column 0, and index 3 to row 3 / 2 = 1,
        // column 3 % 2 = 1.
        grid->addWidget(card, i / 2, i % 2);
    }
    column->addLayout(grid);
    column->addStretch();

    // The signal reports only changes, so the present state is read once by hand. Without a
    // network flag the tile says online and stays that way.
    if (m_context.network) {
        connect(m_context.network, &runtime::NetworkFlag::onlineChanged, this, &StaffHome::showNetwork);
        showNetwork(m_context.network->isOnline());
    } else {
        showNetwork(true);
    }
    showCounts();
}

StaffHome::~StaffHome() = default;

// False once the home is hidden, and also when the context offers no timers.
bool StaffHome::isPolling() const {
    return m_poll && m_poll->isActive();
}

void StaffHome::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Read at once, so that a home coming into view does not show old counts for a whole interval.
    readCounts();
    // The test on m_poll keeps a repeated show event from starting a second timer. Without timers
    // in the context, the counts are read on each show event only.
    if (!m_poll && m_context.timers)
        m_poll = m_context.timers->repeating(pollIntervalMs, [this] { readCounts(); });
}

void StaffHome::hideEvent(QHideEvent* event) {
    m_poll.reset();
    QWidget::hideEvent(event);
}

// Called on show and by the timer. With no database, or when a read throws a standard exception,
// it logs a warning and leaves the last counts on screen; the next call tries again.
void StaffHome::readCounts() {
    const char* tag = m_kind == Kind::Teacher ? "Accueil enseignant:" : "Accueil vie scolaire:";
    if (!m_context.db) {
        qWarning().noquote() << tag << "base de données locale indisponible";
        return;
    }
    try {
        // Without a clock in the context the day is the current UTC date, written as
        // year-month-day.
        const QString today = m_context.clock ? m_context.clock->today()
                                              : QDateTime::currentDateTimeUtc().date().toString(Qt::ISODate);
        const QList<QJsonObject> absent = m_context.db->select(
            QStringLiteral("SELECT COUNT(*) as count FROM attendances WHERE date = $1 AND status = $2"),
            QJsonArray{today, QStringLiteral("absent")});
        const QList<QJsonObject> pending = m_context.db->select(
            QStringLiteral("SELECT COUNT(*) as count FROM offline_mutations WHERE status = $1"),
            QJsonArray{QStringLiteral("PENDING")});
        // Both reads succeeded: only then do the shown values change.
        m_absences = absent.isEmpty() ? 0 : absent.first().value(QLatin1String("count")).toInteger();
        // An empty result list counts as 0, and so does a count that is missing or not a number.
        m_pending = pending.isEmpty() ? 0 : pending.first().value(QLatin1String("count")).toInteger();
        showCounts();
    } catch (const std::exception& e) {
        qWarning().noquote() << tag << e.what();
    }
}

// The constructor calls this too, because the tiles are created with empty values and would stay
// blank until the first successful read.
void StaffHome::showCounts() {
    m_absencesTile->setValue(QString::number(m_absences));
    m_pendingTile->setValue(QString::number(m_pending));
    // One waiting change is enough for gold; the tile is green again at 0.
    m_pendingTile->setTone(m_pending > 0 ? kit::Tone::Gold : kit::Tone::Green);
}

void StaffHome::showNetwork(bool online) {
    m_networkTile->setValue(online ? QStringLiteral("En ligne") : QStringLiteral("Hors-ligne"));
    m_networkTile->setTone(online ? kit::Tone::Green : kit::Tone::Red);
}

} // namespace brevaro::shell
