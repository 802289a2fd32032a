/*
 * Shows a lending form above the table of loans and writes what the user does with either. The
 * constructor builds both cards and connects the form's submission to lend() and the row button to
 * markReturned(). Both methods write to the local store first, report the outcome in the banner
 * and, on success only, call reload() so that load() reads the students and loans again. The table
 * is thus refreshed from what was stored, not edited in place.
 */
#include "ui/screens/services/LibraryScreen.h"

#include "ui/kit/Banner.h"
#include "ui/kit/Button.h"
#include "ui/kit/Card.h"
#include "ui/kit/Delegates.h"
#include "ui/kit/Fields.h"
#include "ui/kit/Form.h"
#include "ui/kit/RecordsView.h"
#include "ui/runtime/Clock.h"
#include "ui/screens/common/RecordWrite.h"
#include "ui/screens/common/ScreenParts.h"
#include "ui/shell/AppContext.h"

#include <QDateTime>
#include <QDebug>
#include <QLineEdit>
#include <QPushButton>

namespace brevaro::screens::services {

namespace {

// Added to the opening day to propose a due date: a screen opened on 20 March proposes 3 April.
// The number is also written out in the due date's label.
constexpr int kLoanDays = 14;
// Position of the "Action" column in the model's list below; it has to move with that column.
constexpr int kActionColumn = 4;

} // namespace

LibraryScreen::LibraryScreen(shell::AppContext& context, QWidget* parent)
    : common::Screen(
          context,
          {QStringLiteral("📚 Bibliothèque & Prêt de Manuels"),
           QStringLiteral(
               "Gestion des emprunts, retours d'ouvrages et manuels scolaires en mode déconnecté."),
           QStringLiteral("Erreur chargement emprunts bibliothèque:")},
          parent) {

    auto* formCard = new kit::Card(QStringLiteral("Nouvel emprunt"));
    auto* form = new kit::Form;
    m_borrower = new kit::StudentPicker;
    m_borrower->setPlaceholder({});
    m_borrower->setAccessibleName(QStringLiteral("Élève emprunteur"));
    // The screen gives its own refusals, so no row is left to the form's check.
    form->addRow(QStringLiteral("Élève emprunteur *"), m_borrower);
    m_code = new QLineEdit;
    m_code->setPlaceholderText(QStringLiteral("ex: ROM-AFR-042 ou 978-2-07-036002-4"));
    m_title = new QLineEdit;
    m_title->setPlaceholderText(QStringLiteral("ex: L'Enfant noir — Camara Laye"));
    form->addRowPair(QStringLiteral("Cote / Code-barres ou ISBN"), m_code, false,
                     QStringLiteral("Titre de l'ouvrage / Manuel *"), m_title, false);
    m_loanDate = new kit::DateField(QStringLiteral("Date d'emprunt"));
    m_dueDate = new kit::DateField(QStringLiteral("Date limite de restitution (14 jours)"));
    form->addRowPair(QStringLiteral("Date d'emprunt"), m_loanDate, false,
                     QStringLiteral("Date limite de restitution (14 jours)"), m_dueDate, false);
    m_lend = kit::makeButton(QStringLiteral("Enregistrer l'Emprunt"), kit::ButtonKind::Primary);
    form->setSubmitButton(m_lend);
    formCard->addWidget(form);
    body()->addWidget(formCard);

    // The context may have no clock; the system's UTC time then stands in for it.
    const QDateTime opened = context.clock ? context.clock->now() : QDateTime::currentDateTimeUtc();
    m_loanDate->setIsoValue(common::today(context));
    // Computed once, when the screen opens. A later change of the loan date leaves the due date as
    // it is.
    m_dueDate->setIsoValue(opened.toUTC().date().addDays(kLoanDays).toString(Qt::ISODate));

    auto* listCard = new kit::Card(QStringLiteral("Emprunts en cours & Historique"));
    // The order of these columns matters: the delegates set below find "Statut" at index 3 and
    // "Action" at index 4.
    m_model = new kit::RecordsModel<Loan>(
        {{QStringLiteral("Élève"), [](const Loan& l) { return l.studentName; }},
         {QStringLiteral("Ouvrage / Cote"),
          [](const Loan& l) {
              // The code goes on a second line of the same cell; a loan without one shows its
              // title alone.
              return l.code.isEmpty() ? l.titreLivre : l.titreLivre + QLatin1Char('\n') + l.code;
          }},
         {QStringLiteral("Période"),
          [](const Loan& l) {
              return QStringLiteral("Du ") + l.dateEmprunt + QStringLiteral(" au ") + l.dateRetourPrevue;
          },
          {},
          kit::ColumnLook::Mono},
         {QStringLiteral("Statut"),
          [](const Loan& l) {
              // Only "rendu" reads as returned; whatever else is stored shows as still out, here
              // and in the pill's tone.
              return l.statut == QLatin1String("rendu") ? QStringLiteral("Rendu")
                                                        : QStringLiteral("En cours");
          },
          [](const Loan& l) {
              return std::optional(l.statut == QLatin1String("rendu") ? kit::Tone::Neutral
                                                                      : kit::Tone::Amber);
          }},
         {QStringLiteral("Action"),
          {},
          {},
          kit::ColumnLook::Text,
          [](const Loan& l) { return l.isOut() ? l.id : QString(); }}},
        this);
    m_model->setRowTitle([](const Loan& l) { return l.titreLivre + QStringLiteral(" — ") + l.studentName; });
    m_table = new kit::RecordsView;
    m_table->setModel(m_model);
    m_table->setItemDelegateForColumn(3, new kit::PillDelegate(m_table));
    // The column's last function gives the loan's id while isOut() holds and an empty string
    // otherwise.
    m_table->setItemDelegateForColumn(kActionColumn,
                                      new kit::RowButtonDelegate(QStringLiteral("Marquer Rendu"), m_table));
    m_table->setEmptyText(QStringLiteral("Aucun emprunt enregistré."));
    m_table->setFitToRows(true);
    m_table->setColumnStretch(1);
    listCard->addWidget(m_table);
    body()->addWidget(listCard);
    body()->addStretch(1);

    connect(form, &kit::Form::submitted, this, &LibraryScreen::lend);
    connect(m_table, &kit::RecordsView::actionTriggered, this, [this](const QModelIndex& index, int) {
        // The index comes from the view, so sourceRow() translates it before it is used on
        // m_model, and the range check covers an index that matches no loan.
        const int row = kit::RecordsModelBase::sourceRow(index);
        if (row >= 0 && row < m_model->rows().size())
            markReturned(m_model->row(row).id);
    });
    reload();
}

QCoro::Task<> LibraryScreen::load() {
    const store::DbService& db = common::localDb(context());
    QList<kit::StudentChoice> students;
    for (const Pupil& p : readAllPupils(db))
        students.append({p.id, p.firstName, p.lastName});
    // Read before setStudents() replaces the list, so that a refresh after a loan keeps the
    // borrower the user had picked.
    const QString chosen = m_borrower->selectedStudentId();
    m_borrower->setStudents(students);
    // Falls back to the first student when nobody was chosen or when the chosen one is no longer
    // in the list.
    if (chosen.isEmpty() || !m_borrower->selectStudent(chosen))
        m_borrower->selectFirstStudent();
    m_model->setRows(readLoans(db));
    co_return;
}

void LibraryScreen::lend() {
    // A loan's messages stay 5 seconds, a return's 3.
    banner()->setAutoClearDelay(5000);
    // Trimmed first, so a title made of spaces is refused like an empty one.
    const QString title = m_title->text().trimmed();
    if (m_borrower->selectedStudentId().isEmpty() || title.isEmpty()) {
        banner()->showBriefly(
            kit::Banner::Kind::Error,
            QStringLiteral("Veuillez sélectionner un élève et indiquer le titre de l'ouvrage."));
        return;
    }
    // ISO dates sort as text in calendar order: "2025-03-09" is less than "2025-03-10". Equal
    // dates pass, so a book may be due the day it is lent.
    if (m_dueDate->isoValue() < m_loanDate->isoValue()) {
        banner()->showBriefly(
            kit::Banner::Kind::Error,
            QStringLiteral("La date limite de restitution ne peut pas précéder la date d'emprunt."));
        return;
    }
    const QString code = m_code->text().trimmed();
    try {
        recordLoan(common::syncEngine(context()),
                   {m_borrower->selectedStudentId(), title, code.isEmpty() ? kGeneralShelfCode : code,
                    m_loanDate->isoValue(), m_dueDate->isoValue()});
    } catch (const std::exception& e) {
        qWarning().noquote() << "Erreur enregistrement emprunt:" << e.what();
        banner()->showBriefly(kit::Banner::Kind::Error, common::kWriteFailedMessage);
        // Leaves the fields filled, so the user can try again without retyping.
        return;
    }
    banner()->showSuccess(QStringLiteral("✅ Emprunt d'ouvrage enregistré avec succès."));
    // Cleared only after the write. The borrower and dates stay, ready for another book to the
    // same student.
    m_title->clear();
    m_code->clear();
    reload();
}

void LibraryScreen::markReturned(const QString& loanId) {
    banner()->setAutoClearDelay(3000);
    try {
        // The namespace is needed: inside the class, the plain name finds this one-argument member
        // and hides the store's function.
        services::markReturned(common::localDb(context()), loanId, common::today(context()));
    } catch (const std::exception& e) {
        qWarning().noquote() << "Erreur retour ouvrage:" << e.what();
        banner()->showBriefly(kit::Banner::Kind::Error, common::kWriteFailedMessage);
        return;
    }
    banner()->showSuccess(QStringLiteral("✅ Livre marqué comme restitué."));
    reload();
}

} // namespace brevaro::screens::services
