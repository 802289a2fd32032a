/*
 * Lists the pupils of the local database beside the file of the chosen one. A change of current
 * row, or a call to select(), copies the record into m_selected, and showSelected() then fills the
 * right-hand side, which is built the first time it is needed. The phone shown merges a local
 * draft with the number the 360 card reports. The payment and contact actions both work on
 * m_selected and write through StudentsStore with the sync engine, while the network state decides
 * which payment control is visible.
 */
#include "ui/screens/students/StudentRecordsScreen.h"

#include "ui/kit/Button.h"
#include "ui/kit/Card.h"
#include "ui/kit/NameListDelegate.h"
#include "ui/kit/RecordsFilter.h"
#include "ui/kit/RecordsView.h"
#include "ui/kit/Style.h"
#include "ui/runtime/Dialogs.h"
#include "ui/runtime/French.h"
#include "ui/screens/finance/CashDeskScreen.h"
#include "ui/screens/students/Context360Card.h"
#include "ui/shell/AppContext.h"
#include "ui/shell/frame/ScreenRegistry.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace brevaro::screens::students {

namespace {

// The role is stored as a dynamic property, so the text stays separate from the look. It is read
// as Latin-1, which plain ASCII role names satisfy.
QLabel* titled(const QString& text, const char* role) {
    QLabel* label = kit::plainLabel(text);
    label->setProperty("kitRole", QString::fromLatin1(role));
    return label;
}

// "Téléphone Parent:" and its value on one line.
QWidget* infoLine(const QString& label, QLabel* value) {
    auto* line = new QWidget;
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(titled(label, "secondary"));
    // The stretch gives the value all the width its label leaves free.
    layout->addWidget(value, 1);
    return line;
}

} // namespace

QString StudentRecordsScreen::receiptMessage(qint64 number) {
    return QStringLiteral("Paiement enregistré ! Reçu généré : #%1. La caisse sera synchronisée au retour du réseau.")
        .arg(number);
}

StudentRecordsScreen::StudentRecordsScreen(shell::AppContext& context, QWidget* parent)
    : common::Screen(context,
                     Page{.title = QStringLiteral("Dossiers élèves"),
                          .loadFailureLine = QStringLiteral("Erreur de chargement des étudiants via SQLite"),
                          .scrolls = false},
                     parent) {
    auto* columns = new QHBoxLayout;
    columns->setSpacing(18);
    body()->addLayout(columns, 1);

    auto* left = new QWidget;
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(titled(QStringLiteral("Recherche Élève"), "sectionTitle"));
    m_search = new QLineEdit;
    m_search->setPlaceholderText(QStringLiteral("Nom ou Prénom..."));
    m_search->setAccessibleName(QStringLiteral("Nom ou Prénom..."));
    m_search->setClearButtonEnabled(true);
    leftLayout->addWidget(m_search);

    using Model = kit::RecordsModel<StudentRecord>;
    // These columns must stay in the order of the Column enum: the search, the card delegate,
    // select() and shownNames() all address them by its values. Swapping two entries here would
    // compile and silently search or draw the wrong text.
    m_model = new Model(
        {
            {QStringLiteral("Élève"), [](const StudentRecord& s) { return s.name(); }},
            {QStringLiteral("Classe"), [](const StudentRecord& s) { return s.className; }},
            {QStringLiteral("Nom"), [](const StudentRecord& s) { return s.lastName; }},
            {QStringLiteral("Prénom"), [](const StudentRecord& s) { return s.firstName; }},
        },
        this);
    m_filter = new kit::RecordsFilter(this);
    m_filter->setSourceModel(m_model);
    // The search reads the two separate name columns, while the cards draw Name and Class, so
    // typing a class name is not meant to find its pupils.
    m_filter->setSearchColumns({LastName, FirstName});
    m_list = new kit::RecordsView;
    m_list->setModel(m_filter);
    m_list->setCards(new kit::NameListDelegate(Name, Class));
    m_list->setEmptyText(QStringLiteral("Aucun élève trouvé."));
    m_list->setAccessibleName(QStringLiteral("Élèves de ce poste"));
    leftLayout->addWidget(m_list, 1);
    columns->addWidget(left, 1);

    // The file, built when a pupil is first chosen, scrolls on its own beside the list.
    m_right = new QScrollArea;
    m_right->setWidgetResizable(true);
    m_right->setFrameShape(QFrame::NoFrame);
    m_right->setFocusPolicy(Qt::NoFocus);
    m_placeholder = titled(kNoSelection, "secondary");
    m_placeholder->setAlignment(Qt::AlignCenter);
    m_right->setWidget(m_placeholder);
    columns->addWidget(m_right, 2);

    connect(m_search, &QLineEdit::textChanged, m_filter, &kit::RecordsFilter::setSearchText);
    // The selection model belongs to the model given to the view, so this connection has to come
    // after setModel() above.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { followCurrentRow(current); });
    // Kept last because load() writes into m_model, which must exist and be wired to the list by
    // then.
    reload();
}

// Builds the file once, on the first call of showSelected(), with the texts that are the same for
// every pupil. Until it has run, the labels, cards and buttons of the file are null, so code
// reaching them from elsewhere checks m_detail or m_selected first.
void StudentRecordsScreen::buildDetail() {
    auto* detail = new QWidget;
    detail->setProperty("kitSurface", QStringLiteral("page"));
    auto* layout = new QVBoxLayout(detail);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    m_name = titled(QString(), "display");
    m_class = titled(QString(), "secondary");
    layout->addWidget(m_name);
    layout->addWidget(m_class);

    auto* halves = new QHBoxLayout;
    halves->setSpacing(14);
    layout->addLayout(halves);

    auto* info = new kit::Card(QStringLiteral("Informations"));
    m_phone = kit::plainLabel();
    m_phone->setTextInteractionFlags(Qt::TextSelectableByMouse);
    info->addWidget(infoLine(QStringLiteral("Téléphone Parent:"), m_phone));
    // The status is a fixed text, as StudentRecord carries no such field.
    QLabel* status = titled(QStringLiteral("Inscrit"), "figureText");
    status->setProperty("tone", QStringLiteral("green"));
    info->addWidget(infoLine(QStringLiteral("Statut:"), status));
    info->body()->addStretch(1);
    halves->addWidget(info, 1, Qt::AlignTop);

    m_fileCard = new kit::Card;
    m_cardClass = kit::plainLabel();
    m_fileCard->addWidget(m_cardClass);
    m_360 = new Context360Card(context().api);
    m_fileCard->addWidget(m_360);

    m_payOnline = kit::makeButton(QStringLiteral("Encaisser un paiement"), kit::ButtonKind::Primary);
    // Online, the payment is taken on another screen; only the path is passed, not the chosen
    // pupil.
    connect(m_payOnline, &QPushButton::clicked, this,
            [this] { shell::navigateFrom(this, QStringLiteral("/finances")); });
    m_fileCard->addWidget(m_payOnline);
    m_offlineBox = new kit::Card;
    m_offlineBox->setVariant(QStringLiteral("gold"));
    QLabel* mode = kit::plainLabel(QStringLiteral("Mode Hors-Ligne (Carnet de Reçus)"));
    QFont bold = mode->font();
    bold.setBold(true);
    mode->setFont(bold);
    m_offlineBox->addWidget(mode);
    QLabel* note = kit::plainLabel(QStringLiteral("Vous utilisez un reçu pré-alloué pour encaisser sans Internet."));
    note->setWordWrap(true);
    m_offlineBox->addWidget(note);
    m_payOffline = kit::makeButton(QStringLiteral("Encaisser (Reçu Hors-Ligne)"), kit::ButtonKind::Gold);
    connect(m_payOffline, &QPushButton::clicked, this, &StudentRecordsScreen::takeOfflinePayment);
    m_offlineBox->addWidget(m_payOffline);
    m_fileCard->addWidget(m_offlineBox);
    halves->addWidget(m_fileCard, 1, Qt::AlignTop);

    auto* actions = new kit::Card(QStringLiteral("Actions Administratives"));
    QLabel* allowed = titled(
        QStringLiteral("Ces actions sont autorisées hors-ligne et seront synchronisées au retour du réseau."),
        "tertiary");
    allowed->setWordWrap(true);
    actions->addWidget(allowed);
    m_contact = kit::makeButton(QStringLiteral("Mettre à jour le contact d'urgence (Brouillon)"));
    connect(m_contact, &QPushButton::clicked, this, &StudentRecordsScreen::draftContact);
    actions->addWidget(m_contact, 0);
    layout->addWidget(actions);
    layout->addStretch(1);

    // Connected while building, before showSelected() calls showStudent(), so a number reported
    // during that call is not missed. The number is kept even when a draft hides it, and
    // showPhone() decides which one appears.
    connect(m_360, &Context360Card::parentPhoneKnown, this, [this](const QString& phone) {
        m_serverPhone = phone;
        showPhone();
    });
    // The placeholder goes with the widget it leaves.
    m_placeholder = nullptr;
    m_right->setWidget(detail);
    // Set before showPaymentArea(), which returns at once while m_detail is null; in the other
    // order both payment controls would keep their default visibility.
    m_detail = detail;
    showPaymentArea();
}

// Reads synchronously; co_return is what makes this a coroutine, as the base class expects. The
// rows are read in full before setRows() is called, so a failing read leaves the previous list.
// m_selected is a copy and is not refreshed here.
QCoro::Task<> StudentRecordsScreen::load() {
    m_model->setRows(StudentsStore(*context().db).students());
    co_return;
}

// The argument is ignored because showPaymentArea() asks isOnline() itself, which lets
// buildDetail() share the same rule.
void StudentRecordsScreen::networkChanged(bool) {
    showPaymentArea();
}

QStringList StudentRecordsScreen::shownNames() const {
    QStringList names;
    // Reads the view instead of the model, so the search filter is taken into account.
    for (int row = 0; row < m_list->rowCount(); ++row)
        names << m_list->cellText(row, Name);
    return names;
}

// Turns a move in the list into a selection. An invalid index, as when no row is current, keeps
// the file already shown. The index belongs to the filter, hence sourceRow() before asking
// m_model. Comparing ids ends the loop with select(), which may itself move the current row and so
// come back here.
void StudentRecordsScreen::followCurrentRow(const QModelIndex& current) {
    if (!current.isValid())
        return;
    const StudentRecord& student = m_model->row(kit::RecordsModelBase::sourceRow(current));
    if (!m_selected || m_selected->id != student.id)
        select(student.id);
}

// Chooses a pupil by id among all rows read, including those the search hides. An unknown id
// changes nothing.
void StudentRecordsScreen::select(const QString& studentId) {
    const QList<StudentRecord>& rows = m_model->rows();
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const StudentRecord& s) { return s.id == studentId; });
    if (found == rows.end())
        return;
    // Must precede setCurrentIndex() below: that call triggers followCurrentRow(), which finds the
    // same id already selected and stops instead of calling select() again.
    m_selected = *found;
    const QModelIndex shown = m_filter->mapFromSource(m_model->index(int(found - rows.begin()), Name));
    // A pupil hidden by the search has no valid index in the filter; the file then opens while the
    // list keeps its current row. With no current row, row() is -1 and differs from any shown row,
    // so the highlight is set.
    if (shown.isValid() && m_list->selectionModel()->currentIndex().row() != shown.row())
        m_list->selectionModel()->setCurrentIndex(shown,
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    showSelected();
}

// Needs m_selected to be set. Refreshes the whole file, in an order that matters for the phone:
// the old number is dropped, the draft is read, the label is updated, and only then is the 360
// card asked about the new pupil.
void StudentRecordsScreen::showSelected() {
    const StudentRecord& s = *m_selected;
    if (!m_detail)
        buildDetail();
    m_name->setText(s.name());
    m_class->setText(s.className);
    m_fileCard->setTitle(s.name());
    m_cardClass->setText(QStringLiteral("Classe: ") + s.className);
    m_payOnline->setAccessibleName(QStringLiteral("Encaisser un paiement — ") + s.name());
    m_payOffline->setAccessibleName(QStringLiteral("Encaisser (Reçu Hors-Ligne) — ") + s.name());
    m_contact->setAccessibleName(QStringLiteral("Mettre à jour le contact d'urgence (Brouillon) — ") + s.name());
    // Without this, the previous pupil's number would stay on screen until the card reports a new
    // one.
    m_serverPhone.clear();
    try {
        m_draftedPhone = StudentsStore(*context().db).draftedPhone(s.id);
    } catch (const std::exception& e) {
        qWarning().noquote() << "Erreur de lecture du brouillon de contact :" << e.what();
        // A draft that cannot be read counts as no draft, so the rest of the file still opens and
        // the previous pupil's draft is not shown.
        m_draftedPhone.reset();
    }
    showPhone();
    m_360->showStudent(s.id, s.name());
}

void StudentRecordsScreen::showPhone() {
    // A draft wins over the server's number even when that arrives later; with neither, the label
    // is empty.
    m_phone->setText(m_draftedPhone.value_or(m_serverPhone));
}

// Shows exactly one way to pay: the button to the finances online, the receipt box offline. Does
// nothing before the file is built, since buildDetail() calls it at its end.
void StudentRecordsScreen::showPaymentArea() {
    if (!m_detail)
        return;
    const bool online = isOnline();
    m_payOnline->setVisible(online);
    m_offlineBox->setVisible(!online);
}

// Asks for an amount and records it under a receipt number for the chosen pupil. Cancelling or
// leaving the answer blank ends quietly, whereas text that is no amount, or an amount below 1, is
// reported.
void StudentRecordsScreen::takeOfflinePayment() {
    if (!m_selected)
        return;
    runtime::Dialogs& dialogs = *context().dialogs;
    const std::optional<QString> answer = dialogs.prompt(kAmountPrompt);
    if (!answer || answer->trimmed().isEmpty())
        return;
    const std::optional<qint64> amount = runtime::parseAmount(*answer);
    if (!amount || *amount < 1) {
        dialogs.alert(kInvalidAmount);
        return;
    }
    try {
        // Thrown so that a missing engine ends in the same log line and alert as a failed write.
        if (!context().sync)
            throw std::runtime_error("moteur de synchronisation indisponible");
        const std::optional<qint64> number =
            StudentsStore(*context().db).takeOfflinePayment(*context().sync, m_selected->id, *amount);
        // No number means the store wrote nothing for lack of a usable receipt book, which has its
        // own message and is not treated as an error.
        dialogs.alert(number ? receiptMessage(*number) : finance::CashDeskScreen::kBlockedMessage);
    } catch (const std::exception& e) {
        qWarning().noquote() << "Erreur lors de l'encaissement :" << e.what();
        dialogs.alert(finance::CashDeskScreen::kFailureMessage);
    }
}

void StudentRecordsScreen::draftContact() {
    if (!m_selected)
        return;
    runtime::Dialogs& dialogs = *context().dialogs;
    const std::optional<QString> answer = dialogs.prompt(kPhonePrompt, m_phone->text());
    if (!answer || answer->trimmed().isEmpty())
        return;
    if (!isEmergencyPhone(*answer)) {
        dialogs.alert(kInvalidPhone);
        return;
    }
    // Only the outer blanks go: isEmergencyPhone() strips separators from its own copy, so "07 08
    // 09 10 11" is queued with its inner blanks.
    const QString phone = answer->trimmed();
    try {
        if (!context().sync)
            throw std::runtime_error("moteur de synchronisation indisponible");
        StudentsStore(*context().db).draftPhone(*context().sync, m_selected->id, phone);
    } catch (const std::exception& e) {
        qWarning().noquote() << "Erreur d'enregistrement du brouillon de contact :" << e.what();
        dialogs.alert(kDraftFailed);
        return;
    }
    // Reached only once the change is queued; after a failure the label still shows the former
    // number.
    m_draftedPhone = phone;
    showPhone();
    dialogs.alert(kDraftSaved);
}

} // namespace brevaro::screens::students
