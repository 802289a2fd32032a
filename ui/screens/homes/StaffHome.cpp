/*
 * Home page with live counters above a grid of navigation cards. Showing the widget starts a read
 * and a repeating timer, and hiding it drops the timer, so the database is polled only while the
 * page is visible. load() runs both count queries, then copies the results to the members that
 * showCounts() displays. The network tile is separate: it changes through networkChanged(), not
 * through polling.
 */
#include "ui/screens/homes/StaffHome.h"

#include "host/api/HostError.h"
#include "ui/kit/Banner.h"
#include "ui/kit/Card.h"
#include "ui/kit/Icon.h"
#include "ui/kit/PageHeader.h"
#include "ui/runtime/Clock.h"
#include "ui/runtime/NetworkFlag.h"
#include "ui/runtime/Timers.h"
#include "ui/shell/AppContext.h"
#include "ui/store/DbService.h"

#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace brevaro::screens::homes {

namespace {

common::Screen::Page pageOf(StaffHome::Kind kind) {
    const bool teacher = kind == StaffHome::Kind::Teacher;
    common::Screen::Page page;
    page.title = teacher ? QStringLiteral("Accueil enseignant") : QStringLiteral("Accueil vie scolaire");
    page.subtitle = teacher ? QStringLiteral("Choisissez une action pour commencer votre journée.")
                            : QStringLiteral("Gérer les présences et la sécurité des élèves.");
    // The failure line is the page title with a colon, for example "Accueil enseignant:".
    page.loadFailureLine = page.title + QLatin1Char(':');
    // The "Réseau" counter already says whether the machine is online.
    page.offlineBadge = false;
    return page;
}

const QString kAbsentToday =
    QStringLiteral("SELECT COUNT(*) as count FROM attendances WHERE date = $1 AND status = $2");
const QString kPendingChanges =
    QStringLiteral("SELECT COUNT(*) as count FROM offline_mutations WHERE status = $1");

// An empty row set counts as 0. The column is found by the name "count", which is why both queries
// alias their result to it.
qint64 countOf(const host::RowSet& rows) {
    return rows.isEmpty() ? 0 : rows[0].integer(rows.column(QLatin1StringView("count")));
}

} // namespace

StaffHome::StaffHome(Kind kind, shell::AppContext& context, const QList<shell::PlacedCard>& cards,
                     QWidget* parent)
    : common::Screen(context, pageOf(kind), parent)
    , m_app(context) {
    setObjectName(kind == Kind::Teacher ? QStringLiteral("teacherHome") : QStringLiteral("schoolLifeHome"));
    header()->setTitleStyle(kit::PageHeader::TitleStyle::Display);

    auto* counters = new QHBoxLayout;
    counters->setSpacing(12);
    m_absencesTile = new kit::StatTile(QStringLiteral("Absences du jour"), QString(), this);
    m_pendingTile = new kit::StatTile(QStringLiteral("Sync en attente"), QString(), this);
    m_networkTile = new kit::StatTile(QStringLiteral("Réseau"), QString(), this);
    for (kit::StatTile* tile : {m_absencesTile, m_pendingTile, m_networkTile})
        counters->addWidget(tile, 1);
    body()->addLayout(counters);
    addCards(cards);
    body()->addStretch();

    // Without a network service the tile starts as online. Called from a constructor, this runs
    // StaffHome's own version, which needs m_networkTile to exist already.
    networkChanged(isOnline() || !context.network);
    // Shows the initial zeros, so the tiles are not blank until the first read, which waits for
    // showEvent().
    showCounts();
}

// Defined here, where Timers.h is included, because the header only forward-declares Timer and
// unique_ptr needs the full type to delete it.
StaffHome::~StaffHome() = default;

void StaffHome::addCards(const QList<shell::PlacedCard>& cards) {
    auto* grid = new QGridLayout;
    grid->setSpacing(12);
    for (int i = 0; i < cards.size(); ++i) {
        const shell::HomeCard& c = cards[i].card;
        auto* card = new QPushButton(this);
        card->setObjectName(QStringLiteral("homeCard"));
        card->setAccessibleName(c.title);
        card->setAccessibleDescription(c.text);
        card->setCursor(Qt::PointingHandCursor);
        card->setMinimumHeight(72);
        card->setProperty("route", cards[i].route);
        // The last card gets the pale look, whatever its route; a single card is therefore pale
        // too.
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
        // The icon and labels lie on top of the button. Letting mouse events pass through them
        // makes the whole card clickable, not just the gaps between them.
        for (QWidget* w : {static_cast<QWidget*>(icon), static_cast<QWidget*>(t), static_cast<QWidget*>(d)})
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The handler captures its own copy of the route, since the cards list is only a reference
        // and may be gone when the click comes.
        const QString route = cards[i].route;
        connect(card, &QPushButton::clicked, this, [this, route] { shell::navigateFrom(this, route); });
        // Two cards per row: index 3 goes to row 1, column 1, and an odd last card stands alone on
        // the left.
        grid->addWidget(card, i / 2, i % 2);
    }
    body()->addLayout(grid);
}

bool StaffHome::isPolling() const {
    return m_poll && m_poll->isActive();
}

void StaffHome::showEvent(QShowEvent* event) {
    common::Screen::showEvent(event);
    // Reads at once, as the timer's first tick comes only after a full interval.
    reload();
    // The check on m_poll keeps a repeated show event from starting a second timer. Without a
    // timer service the counts are read only when the page is shown.
    if (!m_poll && m_app.timers)
        m_poll = m_app.timers->repeating(pollIntervalMs, [this] { reload(); });
}

void StaffHome::hideEvent(QHideEvent* event) {
    // Dropping the timer, not just pausing it, lets the next showEvent() create a fresh one.
    m_poll.reset();
    common::Screen::hideEvent(event);
}

QCoro::Task<> StaffHome::load() {
    // Throwing here, before any member changes, leaves the previous counts on display.
    if (!m_app.db)
        throw host::HostError(QStringLiteral("base de données locale indisponible"));
    // Without a clock service the day is the UTC date as yyyy-MM-dd. The query matches it for
    // equality, so attendance dates must be stored in the same form.
    const QString today =
        m_app.clock ? m_app.clock->today() : QDateTime::currentDateTimeUtc().date().toString(Qt::ISODate);
    const host::RowSet absent = m_app.db->read(kAbsentToday, QJsonArray{today, QStringLiteral("absent")});
    const host::RowSet pending = m_app.db->read(kPendingChanges, QJsonArray{QStringLiteral("PENDING")});
    // Both reads succeeded: only then do the shown values change.
    m_absences = countOf(absent);
    m_pending = countOf(pending);
    showCounts();
    // Reached only after a good read, so an earlier message goes away then and not on a failed
    // poll.
    banner()->clear();
    co_return;
}

void StaffHome::showCounts() {
    m_absencesTile->setValue(QString::number(m_absences));
    m_pendingTile->setValue(QString::number(m_pending));
    // Gold from one pending change upwards, green at exactly 0.
    m_pendingTile->setTone(m_pending > 0 ? kit::Tone::Gold : kit::Tone::Green);
}

void StaffHome::networkChanged(bool online) {
    m_networkTile->setValue(online ? QStringLiteral("En ligne") : QStringLiteral("Hors-ligne"));
    m_networkTile->setTone(online ? kit::Tone::Green : kit::Tone::Red);
}

} // namespace brevaro::screens::homes
