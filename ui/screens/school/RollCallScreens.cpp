#include "ui/screens/school/RollCallScreens.h"

#include "ui/kit/Badge.h"
#include "ui/kit/Button.h"
#include "ui/kit/Card.h"
#include "ui/kit/DataTable.h"
#include "ui/kit/Fields.h"
#include "ui/kit/Form.h"
#include "ui/kit/PageHeader.h"
#include "ui/runtime/AppContext.h"
#include "ui/runtime/Clock.h"
#include "ui/runtime/NetworkFlag.h"
#include "ui/screens/school/Attendance.h"
#include "ui/shell/frame/ScreenRegistry.h"
#include "ui/store/DbService.h"
#include "ui/sync/SyncEngine.h"

#include <QDate>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace brevaro::screens::school {

namespace {

// The offline badge beside the title follows the network flag.
void followNetwork(kit::PageHeader* header, runtime::NetworkFlag* network) {
    if (!network)
        return;
    header->setOffline(!network->isOnline());
    QObject::connect(network, &runtime::NetworkFlag::onlineChanged, header,
                     [header](bool online) { header->setOffline(!online); });
}

QString text(const QJsonObject& row, const char* key) {
    return kit::idText(row.value(QLatin1String(key)));
}

} // namespace

// ---- step 1 ---------------------------------------------------------------

RollCallChooser::RollCallChooser(runtime::AppContext& context, QWidget* parent)
    : QWidget(parent)
    , m_context(context) {
    auto* layout = new QVBoxLayout(this);
    m_header = new kit::PageHeader(
        QStringLiteral("Choisir la classe et la date"),
        QStringLiteral("Étape 1/2 — Sélectionnez la classe et la date de l'appel journalier."));
    followNetwork(m_header, context.network);
    layout->addWidget(m_header);

    auto* card = new kit::Card;
    auto* form = new kit::Form;
    m_classes = new kit::ClassPicker;
    m_classes->setAccessibleName(QStringLiteral("Classe"));
    m_date = new kit::DateField(QStringLiteral("Date"));
    form->addRow(QStringLiteral("Classe"), m_classes);
    form->addRow(QStringLiteral("Date"), m_date);
    m_open = kit::makeButton(QStringLiteral("Ouvrir la feuille d'appel →"), kit::ButtonKind::Primary);
    form->setSubmitButton(m_open);
    card->addWidget(form);
    layout->addWidget(card);
    layout->addStretch(1);

    try {
        m_classes->setClasses(context.db->select(sql::classList));
        m_classes->selectFirstClass();
    } catch (const std::exception& e) {
        qWarning().noquote() << "Erreur chargement classes:" << e.what();
    }
    m_date->setIsoValue(context.clock ? context.clock->today() : QDate::currentDate().toString(Qt::ISODate));

    connect(m_classes, &kit::Selector::valueChanged, this, &RollCallChooser::updateOpenButton);
    connect(m_date, &kit::DateField::isoValueChanged, this, &RollCallChooser::updateOpenButton);
    connect(form, &kit::Form::submitted, this, &RollCallChooser::open);
    updateOpenButton();
}

QString RollCallChooser::sheetAddress() const {
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("classe"),
                       QString::fromLatin1(QUrl::toPercentEncoding(m_classes->value())));
    query.addQueryItem(QStringLiteral("date"),
                       QString::fromLatin1(QUrl::toPercentEncoding(m_date->isoValue())));
    return QStringLiteral("/appel/feuille?") + query.toString(QUrl::FullyEncoded);
}

void RollCallChooser::updateOpenButton() {
    m_open->setEnabled(!m_classes->value().isEmpty() && !m_date->isoValue().isEmpty());
}

void RollCallChooser::open() {
    if (m_classes->value().isEmpty() || m_date->isoValue().isEmpty())
        return;
    shell::navigateFrom(this, sheetAddress());
}

// ---- step 2 ---------------------------------------------------------------

RollCallSheet::RollCallSheet(runtime::AppContext& context, const QString& classId, const QString& date,
                             QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_classId(classId)
    , m_date(date) {
    auto* layout = new QVBoxLayout(this);
    m_back = kit::makeButton(QStringLiteral("← Changer classe ou date"), kit::ButtonKind::Ghost);
    connect(m_back, &QPushButton::clicked, this,
            [this] { shell::navigateFrom(this, QStringLiteral("/appel")); });
    layout->addWidget(m_back, 0, Qt::AlignLeft);

    m_header = new kit::PageHeader(QStringLiteral("Feuille d'appel — Classe"),
                                   QStringLiteral("Étape 2/2 · ") + m_date);
    followNetwork(m_header, context.network);
    layout->addWidget(m_header);

    m_counterBar = new QWidget;
    auto* tiles = new QHBoxLayout(m_counterBar);
    tiles->setContentsMargins(0, 0, 0, 0);
    for (const AttendanceStatus& s : attendanceStatuses()) {
        auto* counter = new kit::Counter(s.counterLabel);
        counter->setTone(s.tone);
        m_counters.append(counter);
        tiles->addWidget(counter);
    }
    m_counterBar->hide();
    layout->addWidget(m_counterBar);

    m_table =
        new kit::DataTable({QStringLiteral("Élève"), QStringLiteral("Pointage"), QStringLiteral("Statut")});
    m_table->setEmptyText(QStringLiteral("Aucun élève pour cette classe. Synchronisez si besoin."));
    m_table->setColumnStretch(0);
    layout->addWidget(m_table, 1);

    load();
}

void RollCallSheet::load() {
    // Each step shows what it read even when a later one fails.
    try {
        const QList<QJsonObject> name = m_context.db->select(sql::className, QJsonArray{m_classId});
        if (!name.isEmpty())
            m_header->setTitle(QStringLiteral("Feuille d'appel — ") + text(name.first(), "name"));

        const QList<QJsonObject> students = m_context.db->select(sql::students, QJsonArray{m_classId});
        m_table->clearRows();
        m_studentIds.clear();
        for (const QJsonObject& s : students) {
            m_studentIds.append(text(s, "id"));
            m_table->addRow(
                {text(s, "last_name") + QLatin1Char(' ') + text(s, "first_name"), QString(), QString()});
        }
        m_counterBar->setVisible(!students.isEmpty());

        const QList<QJsonObject> marks =
            m_context.db->select(sql::marks, QJsonArray{m_date, m_classId, kWholeDay});
        m_marks.clear();
        for (const QJsonObject& m : marks)
            m_marks.insert(text(m, "student_id"), text(m, "status").toLower());
    } catch (const std::exception& e) {
        qWarning().noquote() << "Erreur chargement feuille:" << e.what();
    }
    for (int row = 0; row < m_studentIds.size(); ++row)
        showRow(row);
    updateCounters();
}

void RollCallSheet::showRow(int row) {
    const QString studentId = m_studentIds.at(row);
    auto* buttons = new QWidget;
    auto* line = new QHBoxLayout(buttons);
    line->setContentsMargins(4, 2, 4, 2);
    line->setSpacing(6);
    const QString student = m_table->cellText(row, 0);
    for (const AttendanceStatus& s : attendanceStatuses()) {
        QPushButton* button = kit::makeButton(s.buttonLabel);
        button->setObjectName(s.code);
        button->setCheckable(true);
        button->setAccessibleDescription(student);
        connect(button, &QPushButton::clicked, this,
                [this, studentId, code = s.code] { mark(studentId, code); });
        line->addWidget(button);
    }
    line->addStretch(1);
    m_table->setCellWidget(row, 1, buttons);
    refreshRow(row);
}

void RollCallSheet::refreshRow(int row) {
    const QString studentId = m_studentIds.at(row);
    const QString current = m_marks.value(studentId);
    for (const AttendanceStatus& s : attendanceStatuses()) {
        if (QPushButton* button = markButton(studentId, s.code)) {
            const bool chosen = s.code == current;
            // A click has already toggled the button itself, so its checked
            // state says nothing about its look; the kind is what is drawn.
            // setButtonKind restyles only a button whose kind changes.
            button->setChecked(chosen);
            kit::setButtonKind(button, chosen ? kit::ButtonKind::Primary : kit::ButtonKind::Secondary);
        }
    }
    if (current.isEmpty()) {
        m_table->table()->removeCellWidget(row, 2);
        m_table->setCellText(row, 2, QStringLiteral("—"));
    } else {
        m_table->setCellText(row, 2, QString());
        m_table->setCellWidget(row, 2, new kit::Pill(current, statusTone(current)));
    }
}

void RollCallSheet::updateCounters() {
    const QList<AttendanceStatus>& statuses = attendanceStatuses();
    for (int i = 0; i < statuses.size(); ++i) {
        qint64 n = 0;
        for (const QString& status : std::as_const(m_marks))
            n += status == statuses.at(i).code;
        m_counters.at(i)->setCount(n);
    }
}

bool RollCallSheet::countersShown() const {
    return m_counterBar && !m_counterBar->isHidden();
}

QPushButton* RollCallSheet::markButton(const QString& studentId, const QString& code) const {
    const int row = rowOf(studentId);
    if (row < 0)
        return nullptr;
    QWidget* cell = m_table->cellWidget(row, 1);
    return cell ? cell->findChild<QPushButton*>(code) : nullptr;
}

void RollCallSheet::mark(const QString& studentId, const QString& code) {
    // The screen answers the click before anything is stored; a failed write
    // is logged and the highlight stays.
    m_marks.insert(studentId, code);
    if (const int row = rowOf(studentId); row >= 0)
        refreshRow(row);
    updateCounters();
    try {
        if (!m_context.sync)
            throw std::runtime_error("moteur de synchronisation indisponible");
        recordMark(*m_context.db, *m_context.sync, Mark{studentId, m_classId, m_date, code});
    } catch (const std::exception& e) {
        qWarning().noquote() << "Erreur sauvegarde appel:" << e.what();
    }
}

} // namespace brevaro::screens::school
