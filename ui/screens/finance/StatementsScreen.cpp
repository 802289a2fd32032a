/*
 * Shows one student's account statement, picked from a searchable list, as a printable document.
 * load() fills the picker, and showStudent() turns the selected id into m_student, m_statement and
 * the rows of m_payments before asking for a refresh. fillDocument() then lays the page out from
 * those three members and does no reading of its own. Any new path that changes the student should
 * go through showStudent(), so that the three stay in step.
 */
#include "ui/screens/finance/StatementsScreen.h"

#include "ui/kit/Card.h"
#include "ui/kit/Fields.h"
#include "ui/kit/RecordsView.h"
#include "ui/kit/Style.h"
#include "ui/runtime/French.h"
#include "ui/runtime/Printing.h"
#include "ui/screens/finance/CashOfficeFields.h"
#include "ui/shell/AppContext.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QVBoxLayout>

namespace brevaro::screens::finance {

namespace {

// Makes a wrapping label and sets the kitRole property when a role is given; without one the
// property stays unset.
QLabel* line(const QString& text, const QString& role = {}) {
    QLabel* label = kit::plainLabel(text);
    label->setWordWrap(true);
    if (!role.isEmpty())
        label->setProperty("kitRole", role);
    return label;
}

} // namespace

// Puts the picker and the document side by side, creates the payments model and calls reload()
// last, since load() needs both the picker and the model.
StatementsScreen::StatementsScreen(shell::AppContext& context, QWidget* parent)
    : common::DocumentScreen(
          context,
          Page{.title = QStringLiteral("📑 Relevés de Compte Élève & Fiches Financières"),
               .subtitle = QStringLiteral("Historique des versements, solde débiteur et édition de fiches financières "
                                          "pour les parents."),
               .loadFailureLine = QStringLiteral("Erreur chargement finances élève:"),
               .offlineBadge = false},
          Document{.printText = QStringLiteral("🖨️ Imprimer le Relevé"), .placeholderText = kNoSelection},
          parent) {
    auto* columns = new QHBoxLayout;
    columns->setSpacing(16);
    body()->addLayout(columns, 1);
    m_picker = new kit::StudentPicker;
    runtime::markNotPrinted(m_picker);
    m_picker->setPlaceholder(QString());
    m_picker->searchField()->setPlaceholderText(QStringLiteral("Rechercher un élève..."));
    m_picker->searchField()->setAccessibleName(QStringLiteral("Rechercher un élève..."));
    // Gives the surname first, all in capitals: Diop and Awa become "DIOP AWA", followed by a dash
    // and the student number requested with 6, where the document asks for 8.
    m_picker->setLabelFunction([](const kit::StudentChoice& student) {
        return (student.lastName + QLatin1Char(' ') + student.firstName).toUpper() + QStringLiteral(" — ") +
               runtime::studentNumber(student.id, 6);
    });
    m_picker->list()->setMaximumHeight(500);
    connect(m_picker, &kit::StudentPicker::studentChanged, this, &StatementsScreen::showStudent);
    auto* left = new QVBoxLayout;
    left->addWidget(m_picker);
    left->addStretch(1);
    columns->addLayout(left, 1);
    // Stretch factors 1 and 2 give the document about twice the picker's share of the width.
    columns->addWidget(documentArea(), 2);

    // The screen is the model's parent, so the model outlives the tables that fillDocument()
    // creates, and each new table is attached to it.
    m_payments = new kit::RecordsModel<Receipt>(
        {
            {QStringLiteral("Date"), [](const Receipt& r) { return runtime::formatShortDate(r.issuedAt().date()); }},
            {QStringLiteral("N° Reçu"), [](const Receipt& r) { return r.numberText(); }, {}, kit::ColumnLook::Mono},
            {QStringLiteral("Mode"), [](const Receipt& r) { return r.method.toUpper(); }},
            {QStringLiteral("Montant"), [](const Receipt& r) { return runtime::formatAmount(r.amount, runtime::Suffix::F); },
             {}, kit::ColumnLook::Figure},
        },
        this);
    reload();
}

// m_students is replaced before the picker is touched, because a selection signal runs
// showStudent(), which searches that list. Each load selects the first student again.
QCoro::Task<> StatementsScreen::load() {
    m_students = CashOfficeStore(*context().db).students();
    QList<kit::StudentChoice> choices;
    choices.reserve(m_students.size());
    for (const StudentEntry& s : std::as_const(m_students))
        choices.append({s.id, s.firstName, s.lastName});
    m_picker->setStudents(choices);
    if (!m_students.isEmpty())
        m_picker->selectStudent(m_students.first().id);
    // Called directly so the statement is read again even when the selection did not change and no
    // signal came. With no match for the id, this clears the previous student.
    showStudent(m_picker->selectedStudentId());
    co_return;
}

// Clears the student first, so an unknown or empty id leaves no one selected and an empty
// Statement instead of the last one shown. The rows are set before refreshDocument(), so the model
// already holds this student's payments when the page is rebuilt.
void StatementsScreen::showStudent(const QString& id) {
    m_student.reset();
    for (const StudentEntry& s : std::as_const(m_students)) {
        if (s.id == id)
            m_student = s;
    }
    m_statement = m_student ? CashOfficeStore(*context().db).statementOf(id) : Statement{};
    m_payments->setRows(m_statement.payments);
    refreshDocument();
}

// Looks the tile up by the object name set in fillDocument() instead of keeping a pointer, which
// would dangle once the panel is replaced. Null when there is no document.
kit::StatTile* StatementsScreen::balanceBox() const {
    return document() ? document()->findChild<kit::StatTile*>(QStringLiteral("balanceBox")) : nullptr;
}

// Needs m_student to be set, since it is dereferenced at once; showStudent() must have found the
// student before a panel is filled.
void StatementsScreen::fillDocument(kit::PrintablePanel& panel) {
    const StudentEntry& s = *m_student;
    QVBoxLayout* body = panel.body();

    auto* head = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->addWidget(line(QStringLiteral("Brevaro — Service Comptabilité").toUpper(), QStringLiteral("eyebrow")));
    titles->addWidget(line(QStringLiteral("Relevé de compte individuel & État des versements")));
    head->addLayout(titles, 1);
    const QDate today = utcToday(context());
    head->addWidget(line(QStringLiteral("Date : ") + runtime::formatShortDate(today)), 0, Qt::AlignTop);
    body->addLayout(head);

    auto* identity = new QHBoxLayout;
    auto* who = new QVBoxLayout;
    who->addWidget(line(QStringLiteral("Élève :"), QStringLiteral("tertiary")));
    who->addWidget(line(s.name().toUpper()));
    who->addWidget(line(QStringLiteral("Matricule: ") + runtime::studentNumber(s.id, 8), QStringLiteral("mono")));
    identity->addLayout(who, 1);
    auto* where = new QVBoxLayout;
    where->addWidget(line(QStringLiteral("Classe :"), QStringLiteral("tertiary")));
    where->addWidget(line(s.className.isEmpty() ? kNoClass : s.className));
    where->addStretch(1);
    identity->addLayout(where, 1);
    body->addLayout(identity);

    auto* totals = new QHBoxLayout;
    totals->addWidget(new kit::StatTile(QStringLiteral("Total Encaissé (Hors-Ligne) :"),
                                        runtime::formatAmount(m_statement.paid())));
    auto* balance = new kit::StatTile(QStringLiteral("Solde / Reliquat :"), runtime::formatAmount(m_statement.balance));
    // balanceBox() searches for this exact name, so the two strings must change together.
    balance->setObjectName(QStringLiteral("balanceBox"));
    // Red marks a balance below zero; zero and positive balances keep the tile's default tone.
    if (m_statement.balance < 0)
        balance->setTone(kit::Tone::Red);
    totals->addWidget(balance);
    body->addLayout(totals);

    body->addWidget(line(QStringLiteral("Historique des transactions & reçus délivrés :")));
    // A new table for every panel, while the model is shared and already holds the rows.
    auto* table = new kit::RecordsView;
    table->setModel(m_payments);
    table->setEmptyText(kNoPayment);
    table->setAccessibleName(QStringLiteral("Versements de ") + s.name());
    table->setFitToRows(true);
    body->addWidget(table);

    auto* foot = new QHBoxLayout;
    foot->addWidget(line(QStringLiteral("Document certifié par le registre local de caisse Brevaro."),
                         QStringLiteral("tertiary")),
                    1, Qt::AlignBottom);
    auto* signature = new QVBoxLayout;
    signature->addWidget(line(QStringLiteral("La Caissière / Le Régisseur :")));
    // The signature goes on the dashed line, some room under the label.
    signature->addSpacing(36);
    auto* dashed = new QFrame;
    dashed->setProperty("kitRole", QStringLiteral("dashedRule"));
    // With no frame shape QFrame draws no line of its own, so the dashes have to come from the
    // styling of the dashedRule role.
    dashed->setFrameShape(QFrame::NoFrame);
    dashed->setMinimumWidth(200);
    signature->addWidget(dashed);
    foot->addLayout(signature);
    body->addLayout(foot);
}

// Needs a selected student, as fillDocument() does.
QString StatementsScreen::printName() const {
    return QStringLiteral("Imprimer le relevé de ") + m_student->name();
}

} // namespace brevaro::screens::finance
