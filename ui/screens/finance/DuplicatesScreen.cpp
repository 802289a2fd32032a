#include "ui/screens/finance/DuplicatesScreen.h"

#include "ui/kit/Button.h"
#include "ui/kit/Card.h"
#include "ui/kit/Fields.h"
#include "ui/kit/PageHeader.h"
#include "ui/kit/PrintablePanel.h"
#include "ui/kit/Style.h"
#include "ui/runtime/French.h"
#include "ui/runtime/Printer.h"
#include "ui/runtime/Printing.h"
#include "ui/screens/finance/ReceiptBook.h"
#include "ui/shell/AppContext.h"
#include "ui/store/DbService.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace brevaro::screens::finance {

namespace {

QString text(const QJsonObject& row, const char* key) {
    return kit::idText(row.value(QLatin1String(key)));
}

QString studentName(const QJsonObject& receipt) {
    return text(receipt, "last_name") + QLatin1Char(' ') + text(receipt, "first_name");
}

qint64 wholeAmount(const QJsonObject& receipt) {
    return std::llround(receipt.value(QStringLiteral("amount")).toDouble());
}

QDateTime issuedAt(const QJsonObject& receipt) {
    return runtime::parseStoredTimestamp(text(receipt, "created_at")).toLocalTime();
}

} // namespace

// ---- list entry -----------------------------------------------------------

ReceiptEntry::ReceiptEntry(const QJsonObject& receipt, QWidget* parent)
    : QFrame(parent)
    , m_receipt(receipt)
    , m_numberText(receiptNumberText(receipt.value(QStringLiteral("receipt_number"))))
    , m_name(studentName(receipt)) {
    setObjectName(QStringLiteral("receiptEntry"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFrameShape(QFrame::StyledPanel);
    setAccessibleName(QStringLiteral("Reçu ") + m_numberText + QStringLiteral(" — ") + m_name);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(2);
    auto* top = new QHBoxLayout;
    auto* number = new QLabel(m_numberText);
    number->setObjectName(QStringLiteral("entryNumber"));
    number->setFont(kit::monoFont(14, QFont::DemiBold));
    auto* amount = new QLabel(runtime::formatAmount(wholeAmount(receipt), runtime::Suffix::F));
    amount->setObjectName(QStringLiteral("entryAmount"));
    top->addWidget(number);
    top->addStretch(1);
    top->addWidget(amount);
    layout->addLayout(top);
    auto* name = new QLabel(m_name);
    name->setObjectName(QStringLiteral("entryName"));
    layout->addWidget(name);
    auto* when = new QLabel(runtime::formatShortDate(issuedAt(receipt).date()) + QStringLiteral(" - ") +
                            text(receipt, "method").toUpper());
    when->setObjectName(QStringLiteral("entryWhen"));
    when->setProperty("kitRole", QStringLiteral("tertiary"));
    layout->addWidget(when);
}

void ReceiptEntry::setSelected(bool selected) {
    m_selected = selected;
    kit::setStyleProperty(this, "selected", selected);
    setStyleSheet(selected
                      ? QStringLiteral("#receiptEntry { background: #e2efe9; border: 1px solid #1f5f4a; }")
                      : QString());
}

bool ReceiptEntry::matches(const QString& search) const {
    if (search.isEmpty())
        return true;
    const QString number = kit::idText(m_receipt.value(QStringLiteral("receipt_number")));
    return number.contains(search, Qt::CaseInsensitive) || m_name.contains(search, Qt::CaseInsensitive);
}

void ReceiptEntry::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit activated();
    QFrame::mouseReleaseEvent(event);
}

void ReceiptEntry::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit activated();
        return;
    }
    QFrame::keyPressEvent(event);
}

// ---- screen ---------------------------------------------------------------

DuplicatesScreen::DuplicatesScreen(shell::AppContext& context, QWidget* parent)
    : QWidget(parent)
    , m_context(context) {
    auto* layout = new QVBoxLayout(this);
    m_header = new kit::PageHeader(
        QStringLiteral("🧾 Duplicatas de Reçus de Caisse"),
        QStringLiteral(
            "Recherche et réimpression officielle de reçus d'encaissement délivrés en mode hors-ligne."));
    m_print = kit::makeButton(QStringLiteral("🖨️ Imprimer le Duplicata"), kit::ButtonKind::Primary);
    m_print->hide();
    connect(m_print, &QPushButton::clicked, this, &DuplicatesScreen::print);
    m_header->addAction(m_print);
    runtime::markNotPrinted(m_header);
    layout->addWidget(m_header);

    auto* columns = new QHBoxLayout;
    layout->addLayout(columns, 1);

    auto* left = new QWidget;
    runtime::markNotPrinted(left);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    m_search = new QLineEdit;
    m_search->setPlaceholderText(QStringLiteral("Rechercher par n° reçu ou élève..."));
    m_search->setAccessibleName(QStringLiteral("Rechercher par n° reçu ou élève..."));
    m_search->setClearButtonEnabled(true);
    connect(m_search, &QLineEdit::textChanged, this, &DuplicatesScreen::applySearch);
    leftLayout->addWidget(m_search);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setMaximumHeight(550);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* listHolder = new QWidget;
    m_list = new QVBoxLayout(listHolder);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(6);
    m_noMatch = new QLabel(kNoMatch);
    m_noMatch->setProperty("kitRole", QStringLiteral("tertiary"));
    m_noMatch->setAlignment(Qt::AlignCenter);
    m_list->addWidget(m_noMatch);
    m_list->addStretch(1);
    scroll->setWidget(listHolder);
    leftLayout->addWidget(scroll);
    leftLayout->addStretch(1);
    columns->addWidget(left, 5);

    auto* right = new QWidget;
    m_right = new QVBoxLayout(right);
    m_right->setContentsMargins(0, 0, 0, 0);
    m_placeholder = new QLabel(kNoSelection);
    m_placeholder->setProperty("kitRole", QStringLiteral("tertiary"));
    m_placeholder->setAlignment(Qt::AlignCenter);
    runtime::markNotPrinted(m_placeholder);
    m_right->addWidget(m_placeholder);
    m_right->addStretch(1);
    columns->addWidget(right, 7);

    load();
}

void DuplicatesScreen::load() {
    QList<QJsonObject> rows;
    try {
        rows = m_context.db->select(sql::duplicates);
    } catch (const std::exception& e) {
        qWarning().noquote() << "Erreur chargement paiements:" << e.what();
    }
    for (const QJsonObject& row : rows) {
        auto* entry = new ReceiptEntry(row);
        connect(entry, &ReceiptEntry::activated, this, [this, entry] { select(entry); });
        m_list->insertWidget(m_list->count() - 1, entry);
        m_entries.append(entry);
    }
    applySearch();
    select(m_entries.isEmpty() ? nullptr : m_entries.first());
}

QList<ReceiptEntry*> DuplicatesScreen::visibleEntries() const {
    QList<ReceiptEntry*> visible;
    for (ReceiptEntry* e : m_entries) {
        if (!e->isHidden())
            visible.append(e);
    }
    return visible;
}

bool DuplicatesScreen::isNoMatchShown() const {
    return !m_noMatch->isHidden();
}

QString DuplicatesScreen::placeholderText() const {
    return m_placeholder->isHidden() ? QString() : m_placeholder->text();
}

void DuplicatesScreen::applySearch() {
    const QString search = m_search->text();
    bool any = false;
    for (ReceiptEntry* e : m_entries) {
        const bool keep = e->matches(search);
        e->setVisible(keep);
        any = any || keep;
    }
    m_noMatch->setVisible(!any);
}

void DuplicatesScreen::select(ReceiptEntry* entry) {
    for (ReceiptEntry* e : m_entries)
        e->setSelected(e == entry);
    m_selected = entry;
    showDuplicate();
}

void DuplicatesScreen::showDuplicate() {
    if (m_duplicate)
        delete m_duplicate.data();
    m_print->setVisible(m_selected != nullptr);
    m_placeholder->setVisible(m_selected == nullptr);
    if (!m_selected)
        return;

    const QJsonObject& r = m_selected->receipt();
    auto* panel = new kit::PrintablePanel;
    panel->setReceiptStyle(true);
    panel->addTitle(QStringLiteral("Brevaro").toUpper());
    QLabel* tagline =
        panel->addCentered(QStringLiteral("Système Autonome de Caisse Scolaire"), QStringLiteral("eyebrow"));
    QFont smallCaps = tagline->font();
    smallCaps.setCapitalization(QFont::SmallCaps);
    tagline->setFont(smallCaps);
    panel->addBadge(QStringLiteral("*** DUPLICATA OFFICIEL HORS-LIGNE ***"));
    panel->addRule();
    panel->addLine(QStringLiteral("N° Reçu :"), receiptNumberText(r.value(QStringLiteral("receipt_number"))));
    panel->addLine(QStringLiteral("Date d'émission :"),
                   runtime::formatDateTime(issuedAt(r), runtime::TimePrecision::Seconds));
    panel->addLine(QStringLiteral("Élève :"), studentName(r).toUpper());
    panel->addLine(QStringLiteral("Mode de règlement :"), text(r, "method").toUpper());
    panel->addRule();
    panel->addTotal(QStringLiteral("MONTANT ENCAISSÉ :"), runtime::formatAmount(wholeAmount(r)));
    panel->addRule();
    panel->addCentered(QStringLiteral("Authentifié par signature cryptographique locale."),
                       QStringLiteral("tertiary"));
    panel->addCentered(QStringLiteral("Ce duplicata certifie le paiement enregistré en caisse."),
                       QStringLiteral("tertiary"));
    m_right->insertWidget(0, panel);
    m_duplicate = panel;
}

void DuplicatesScreen::print() {
    if (m_selected && m_context.printer)
        m_context.printer->print(this);
}

} // namespace brevaro::screens::finance
