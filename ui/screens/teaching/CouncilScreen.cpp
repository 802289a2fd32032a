/*
 * Builds the form for the minutes of a class council and stores what is entered through
 * TeachingStore. The constructor creates the fields with their starting values and then calls
 * reload(); load() fills the class picker and the list of recent councils. write() gathers the
 * fields into a Council, checks it and either refuses with a message or records it, passing the
 * sync object along. clearForm() empties the decisions alone, so the other entries stay in place
 * for the next council.
 */
#include "ui/screens/teaching/ClassChoice.h"
#include "ui/screens/teaching/CouncilScreen.h"

#include "ui/kit/Fields.h"
#include "ui/kit/Form.h"
#include "ui/kit/RecordCards.h"
#include "ui/kit/TextArea.h"
#include "ui/runtime/Clock.h"
#include "ui/screens/teaching/TeachingStore.h"
#include "ui/shell/AppContext.h"

#include <QDate>
#include <QLineEdit>

namespace brevaro::screens::teaching {

namespace {

constexpr int kMessageMs = 5000;
// Counted in QString units after trimming: "Bilan", at 5, is accepted, while "  PV  " comes down
// to 2 and is refused.
constexpr int kShortestAgenda = 5;

// Turns "2025-03-07" into "07/03/2025"; text that does not parse as an ISO date comes back
// unchanged, so the list still shows what was stored.
QString frenchDate(const QString& iso) {
    const QDate day = QDate::fromString(iso, Qt::ISODate);
    return day.isValid() ? day.toString(QStringLiteral("dd/MM/yyyy")) : iso;
}

// The council's status goes into the figure, which leaves the record's own status empty.
kit::RecentRecord recentRecord(const RecentCouncil& council) {
    return {.title = council.className,
            .detail = frenchDate(council.date) + QStringLiteral(" · ") + council.place,
            .figure = council.status,
            .delivered = council.delivered,
            .status = {}};
}

} // namespace

CouncilScreen::CouncilScreen(shell::AppContext& context, QWidget* parent)
    : RecordFormScreen(
          context,
          {.title = QStringLiteral("🏛️ Conseil de Classe & PV"),
           .subtitle = QStringLiteral("Tenir et enregistrer les décisions du conseil de classe en mode hors-ligne."),
           .loadFailureLine = QStringLiteral("Erreur chargement conseils de classe:")},
          {.formTitle = QStringLiteral("Nouveau conseil de classe"),
           .submitText = QStringLiteral("Enregistrer le PV de Conseil"),
           .busyText = QStringLiteral("Enregistrement..."),
           .recentTitle = QStringLiteral("Conseils de classe tenus localement"),
           .recentEmptyText = {},
           .failureLine = QStringLiteral("Erreur sauvegarde conseil de classe:"),
           .failureMessage = kNotSaved},
          parent) {
    formCard()->setSuccessDelay(kMessageMs);
    kit::Form* f = form();
    m_classes = new kit::ClassPicker;
    m_classes->setAccessibleName(QStringLiteral("Classe concernée"));
    m_date = new kit::DateField(QStringLiteral("Date de la séance"));
    m_date->setIsoValue(context.clock->today());
    m_start = new kit::TimeField(QStringLiteral("Heure de début"));
    m_start->setTimeText(QStringLiteral("16:00"));
    m_place = new QLineEdit(QStringLiteral("Salle des professeurs"));
    m_place->setAccessibleName(QStringLiteral("Lieu"));
    m_place->setPlaceholderText(QStringLiteral("ex: Salle 102 ou Bureau Direction"));
    m_agenda = new QLineEdit(QStringLiteral("Bilan du trimestre & Décisions de passage/avertissements"));
    m_agenda->setAccessibleName(QStringLiteral("Ordre du jour"));
    m_decisions = new kit::TextArea(QStringLiteral("Décisions Générales & Synthèse (PV)"), 4);
    m_decisions->setPlaceholderText(
        QStringLiteral("Synthèse des appréciations globales, félicitations collectives, avertissements de classe..."));
    // The checks are the screen's own, in their order: no row is "required" here.
    f->addRow(QStringLiteral("Classe concernée *"), m_classes);
    f->addRow(QStringLiteral("Date de la séance *"), m_date);
    f->addRow(QStringLiteral("Heure de début *"), m_start);
    f->addRow(QStringLiteral("Lieu *"), m_place);
    f->addRow(QStringLiteral("Ordre du jour *"), m_agenda);
    f->addRow(QStringLiteral("Décisions Générales & Synthèse (PV)"), m_decisions);
    // Last, because load() writes into m_classes, which must exist by then.
    reload();
}

QCoro::Task<> CouncilScreen::load() {
    const TeachingStore store(*context().db);
    offerClasses(*m_classes, store.classes());
    QList<kit::RecentRecord> records;
    for (const RecentCouncil& council : store.recentCouncils())
        records.append(recentRecord(council));
    recentCard()->setRecords(records);
    // The section is there only once something was recorded.
    recentCard()->setVisible(!records.isEmpty());
    // load() awaits nothing; co_return is what makes it a coroutine able to return a QCoro::Task.
    co_return;
}

// The class is checked before the agenda, so with both missing the message is the one about the
// class. A refusal returns before the store is touched. An exception from recordCouncil() is not
// caught here and goes to whoever awaits the task.
QCoro::Task<common::RecordFormScreen::Outcome> CouncilScreen::write() {
    const Council council{.classId = m_classes->value(),
                          .date = m_date->isoValue(),
                          .startTime = m_start->timeText(),
                          .place = m_place->text().trimmed(),
                          .agenda = m_agenda->text().trimmed(),
                          .decisions = m_decisions->text().trimmed()};
    if (council.classId.isEmpty())
        co_return Outcome::refused(kNoClass);
    if (council.agenda.size() < kShortestAgenda)
        co_return Outcome::refused(kNoAgenda);
    TeachingStore(*context().db).recordCouncil(*context().sync, council);
    co_return Outcome::savedWith(kSaved);
}

void CouncilScreen::clearForm() {
    m_decisions->clear();
}

} // namespace brevaro::screens::teaching
