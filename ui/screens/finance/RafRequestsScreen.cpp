/*
 * Records RAF requests for a chosen student and lists the latest ones stored locally. load() fills
 * the student selector and the history from the same CashOfficeStore, and write() passes a
 * RafRequest and the sync engine back to that store. The student is the one field write() insists
 * on; the origin and the reason may be empty.
 */
#include "ui/screens/finance/RafRequestsScreen.h"

#include "ui/kit/Delegates.h"
#include "ui/kit/Fields.h"
#include "ui/kit/RecordsView.h"
#include "ui/kit/Form.h"
#include "ui/kit/TextArea.h"
#include "ui/screens/finance/CashOfficeFields.h"
#include "ui/shell/AppContext.h"
#include "ui/sync/SyncEngine.h"

#include <QLineEdit>
#include <stdexcept>

namespace brevaro::screens::finance {

namespace {

using History = HistoryTable<RafRequest>;

// The order must match HistoryColumn in the header, because the constructor uses Status and Origin
// as column indices. An empty student name falls back to the id and an empty origin to N/A. The
// amber tone is fixed and does not depend on the status text.
QList<History::Column> historyColumns() {
    return {
        {.header = QStringLiteral("Élève"),
         .text = [](const RafRequest& r) { return r.studentName.isEmpty() ? r.studentId : r.studentName; }},
        {.header = QStringLiteral("Origine"),
         .text = [](const RafRequest& r) { return r.origin.isEmpty() ? QStringLiteral("N/A") : r.origin; }},
        // The status code as the server will know it, in a pill.
        {.header = QStringLiteral("Statut"),
         .text = [](const RafRequest& r) { return r.status; },
         .tone = [](const RafRequest&) { return std::optional(kit::Tone::Amber); }},
        History::syncColumn(),
    };
}

} // namespace

// Calls reload() after the last field is built, since load() uses the student selector and the
// history without null checks.
RafRequestsScreen::RafRequestsScreen(shell::AppContext& context, QWidget* parent)
    : common::RecordFormScreen(
          context,
          Page{.title = QStringLiteral("📜 Demandes RAF & Statut Élève (SIGFNE)"),
               .subtitle = QStringLiteral(
                   "Saisie des demandes de renonciation au statut d'affecté de l'État en mode hors-ligne."),
               .loadFailureLine = QStringLiteral("Erreur chargement demandes RAF:"),
               .offlineBadge = false},
          Record{.formTitle = QStringLiteral("Nouvelle demande RAF"),
                 .submitText = QStringLiteral("Enregistrer la Demande RAF"),
                 .busyText = QStringLiteral("Enregistrement..."),
                 .failureLine = QStringLiteral("Erreur lors de l'enregistrement de la demande RAF:"),
                 .failureMessage = kFailureMessage},
          parent)
    , m_history(QStringLiteral("Dernières demandes locales"), historyColumns(), this) {
    formCard()->setSuccessDelay(5000);
    // The table is the delegate's parent because a Qt view does not own the delegates set on it.
    m_history.table()->setItemDelegateForColumn(Status, new kit::PillDelegate(m_history.table()));
    m_history.table()->setColumnStretch(Origin);
    body()->insertWidget(body()->count() - 1, m_history.card());
    kit::Form* f = form();
    m_student = new kit::Selector(QStringLiteral("Élève concerné"));
    f->addRow(QStringLiteral("Élève concerné *"), m_student);
    m_origin = newTextField(QStringLiteral("Établissement public d'origine"),
                            QStringLiteral("ex: Lycée Moderne de Cocody"));
    f->addRow(QStringLiteral("Établissement public d'origine"), m_origin);
    m_reason = new kit::TextArea(QStringLiteral("Motif de la renonciation"), 3);
    m_reason->setPlaceholderText(QStringLiteral("Justification de la demande..."));
    f->addRow(QStringLiteral("Motif de la renonciation"), m_reason);
    reload();
}

// The options are set before the value is tested, so the preselection picks from the new list.
// With no students nothing is selected here, and an empty value makes write() refuse.
QCoro::Task<> RafRequestsScreen::load() {
    const CashOfficeStore store(*context().db);
    QList<QPair<QString, QString>> options;
    for (const StudentEntry& s : store.students())
        options.append({s.name(), s.id});
    m_student->setOptions(options);
    // The first student is preselected; a choice already made stays.
    if (m_student->value().isEmpty() && !options.isEmpty())
        m_student->setValue(options.first().second);
    m_history.setRows(store.latestRafRequests());
    co_return;
}

// The student is checked first and answered with a refusal; a missing engine then throws before
// the store is touched.
QCoro::Task<common::RecordFormScreen::Outcome> RafRequestsScreen::write() {
    const QString student = m_student->value();
    if (student.isEmpty())
        co_return Outcome::refused(kNoStudent);
    shell::AppContext& ctx = context();
    if (!ctx.sync)
        throw std::runtime_error("moteur de synchronisation indisponible");
    // Members not named here, such as status and studentName, start from the defaults of
    // RafRequest. The typed texts are trimmed, so spaces alone are passed on as an empty string.
    CashOfficeStore(*ctx.db).recordRafRequest(*ctx.sync, RafRequest{.studentId = student,
                                                                    .origin = m_origin->text().trimmed(),
                                                                    .reason = m_reason->text().trimmed()});
    co_return Outcome::savedWith(kRecorded);
}

// Empties both texts, which belong to the request just entered.
void RafRequestsScreen::clearForm() {
    // The student stays chosen.
    m_origin->clear();
    m_reason->clear();
}

} // namespace brevaro::screens::finance
