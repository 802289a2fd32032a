/*
 * School agenda: lists events as cards and adds new ones through the board's dialog. load() reads
 * the events from the local database, keeps them in m_events and rebuilds all the cards. A
 * submitted form goes to create(), which checks the input, writes through the sync engine and then
 * reloads, so a new card comes from stored data and not from the form. Refusals, write errors and
 * success all go to the page banner.
 */
#include "ui/screens/organisation/CalendarScreen.h"

#include "ui/kit/Badge.h"
#include "ui/kit/Banner.h"
#include "ui/kit/Button.h"
#include "ui/kit/Card.h"
#include "ui/kit/Fields.h"
#include "ui/kit/Form.h"
#include "ui/kit/Overlay.h"
#include "ui/kit/PageHeader.h"
#include "ui/kit/TextArea.h"
#include "ui/runtime/French.h"
#include "ui/screens/common/FormDialog.h"
#include "ui/screens/common/RecordWrite.h"
#include "ui/screens/common/ScreenParts.h"
#include "ui/shell/AppContext.h"

#include <QDate>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace brevaro::screens::organisation {

using common::cardLine;
using common::shortDateOf;

namespace {

// The card of one event: the date block, then the badge, the mark and the texts.
QWidget* eventCard(const SchoolEvent& e) {
    auto* card = new kit::Card;
    auto* row = new QHBoxLayout;
    row->setSpacing(16);

    // An unreadable start date gives an invalid QDate. The block then shows no month and the raw
    // text in place of the day, while "2026-03-05" shows the short name of March and 5.
    const QDate start = QDate::fromString(e.dateStart, Qt::ISODate);
    auto* block = new QFrame;
    block->setProperty("kitRole", QStringLiteral("sunken"));
    block->setFixedWidth(64);
    auto* blockLines = new QVBoxLayout(block);
    QLabel* month = cardLine(start.isValid() ? runtime::shortMonthName(start.month()) : QString(), "eyebrow");
    QLabel* day = cardLine(start.isValid() ? QString::number(start.day()) : e.dateStart, "statFigure");
    month->setAlignment(Qt::AlignCenter);
    day->setAlignment(Qt::AlignCenter);
    blockLines->addWidget(month);
    blockLines->addWidget(day);
    row->addWidget(block, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    auto* marks = new QHBoxLayout;
    const Kind& type = eventType(e.type);
    marks->addWidget(new kit::Badge(type.badgeLabel, type.tone));
    // The amber mark stays on the card as long as the event read from the store is not flagged as
    // synced.
    if (!e.synced)
        marks->addWidget(new kit::Badge(QStringLiteral("⏳ Non synchronisé"), kit::Tone::Amber));
    marks->addStretch(1);
    texts->addLayout(marks);
    texts->addWidget(cardLine(e.title, "sectionTitle"));
    if (!e.description.isEmpty())
        texts->addWidget(cardLine(e.description, "secondary"));
    // Empty for a one-day event, whose date block already says it all; the line is then left out,
    // so no blank gap appears.
    const QString period = CalendarScreen::periodLine(e);
    if (!period.isEmpty())
        texts->addWidget(cardLine(period, "tertiary"));
    if (!e.lieu.isEmpty())
        texts->addWidget(cardLine(QStringLiteral("📍 ") + e.lieu, "tertiary"));
    row->addLayout(texts, 1);
    card->body()->addLayout(row);
    return card;
}

} // namespace

CalendarScreen::CalendarScreen(shell::AppContext& context, QWidget* parent)
    : BoardScreen(
          context,
          {QStringLiteral("📅 Agenda & Événements Scolaires"),
           QStringLiteral("Calendrier des temps forts, examens, congés et réunions de l'établissement."),
           QStringLiteral("Erreur chargement agenda:")},
          {QStringLiteral("+ Nouvel Événement"), QStringLiteral("Ajouter un Événement Scolaire"),
           QStringLiteral("Créer"), QStringLiteral("📆"),
           QStringLiteral("Aucun événement programmé dans l'agenda.")},
          parent) {
    m_create = dialog()->submitButton();
    kit::Form* fields = form();
    m_title = new QLineEdit;
    m_title->setPlaceholderText(QStringLiteral("ex: Examen Blanc Trimestre 2"));
    // The screen gives its own refusals, so no row is left to the form's check.
    fields->addRow(QStringLiteral("Titre de l'événement *"), m_title);
    m_type = new kit::Selector(QStringLiteral("Type d'événement"));
    // The label is what the user sees, the code is what value() hands to create().
    for (const Kind& k : eventTypes())
        m_type->addOption(k.label, k.code);
    fields->addRow(QStringLiteral("Type d'événement *"), m_type);
    m_start = new kit::DateField(QStringLiteral("Date début"));
    m_end = new kit::DateField(QStringLiteral("Date fin"));
    fields->addRowPair(QStringLiteral("Date début *"), m_start, false, QStringLiteral("Date fin *"), m_end,
                       false);
    m_place = new QLineEdit;
    m_place->setPlaceholderText(QStringLiteral("ex: Salle de conférence ou Ensemble du campus"));
    fields->addRow(QStringLiteral("Lieu"), m_place);
    m_description = new kit::TextArea(QStringLiteral("Description / Précisions"), 2);
    m_description->setPlaceholderText(QStringLiteral("Détails supplémentaires..."));
    fields->addRow(QStringLiteral("Description / Précisions"), m_description);

    const QString today = common::today(context);
    // Both dates start on the same day, so an untouched form describes a one-day event and passes
    // the date order check.
    m_start->setIsoValue(today);
    m_end->setIsoValue(today);

    connect(fields, &kit::Form::submitted, this, &CalendarScreen::create);
    // Comes last, once the form is complete and its submission is connected.
    reload();
}

QString CalendarScreen::periodLine(const SchoolEvent& e) {
    // The stored texts are compared, not parsed dates, so two equal but unreadable values also
    // give no line.
    if (e.dateStart == e.dateEnd)
        return {};
    return QStringLiteral("📅 Du ") + shortDateOf(e.dateStart) + QStringLiteral(" au ") +
           shortDateOf(e.dateEnd);
}

// Builds every card anew from the fresh list; showCards() removes the old ones, and an empty list
// brings up the empty note.
QCoro::Task<> CalendarScreen::load() {
    m_events = readEvents(common::localDb(context()));
    QList<QWidget*> cards;
    for (const SchoolEvent& e : std::as_const(m_events))
        cards.append(eventCard(e));
    showCards(cards);
    co_return;
}

// Each refusal returns before the write and leaves the dialog and its fields as they are, so the
// user can correct the entry.
void CalendarScreen::create() {
    const QString title = m_title->text().trimmed();
    if (title.isEmpty()) {
        banner()->showBriefly(kit::Banner::Kind::Error, QStringLiteral("Titre obligatoire."));
        return;
    }
    // ISO dates compare correctly as text because year, month and day have fixed widths:
    // "2026-10-01" sorts after "2026-09-30". Equal dates pass, which allows one-day events.
    if (m_end->isoValue() < m_start->isoValue()) {
        banner()->showBriefly(kit::Banner::Kind::Error,
                              QStringLiteral("La date de fin ne peut pas précéder la date de début."));
        return;
    }
    // Keeps "not given" apart from an empty text: "   " becomes nullopt, while " Gymnase " becomes
    // "Gymnase".
    const auto optional = [](const QString& text) -> std::optional<QString> {
        const QString trimmed = text.trimmed();
        return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    };
    try {
        // The engine is fetched inside the try, so a failure to get it is reported just like a
        // failed write. The log receives the exact cause, the user a general message, and the
        // dialog keeps what was typed.
        createEvent(common::syncEngine(context()),
                    {title, m_type->value(), m_start->isoValue(), m_end->isoValue(),
                     optional(m_place->text()), optional(m_description->text())});
    } catch (const std::exception& e) {
        qWarning().noquote() << "Erreur création événement:" << e.what();
        banner()->showBriefly(kit::Banner::Kind::Error, common::kWriteFailedMessage);
        return;
    }
    banner()->showSuccess(QStringLiteral("✅ Événement « ") + title + QStringLiteral(" » ajouté à l'agenda."));
    // From here the event is stored, so the dialog may close and the texts be emptied. The type
    // and both dates keep their values for the next entry.
    dialog()->dismiss();
    m_title->clear();
    m_place->clear();
    m_description->clear();
    reload();
}

} // namespace brevaro::screens::organisation
