/*
 * Shows the staff with the day's arrival and departure, and records a clock event when one of the
 * two buttons is pressed. load() joins the employees with the day's times; clock() writes one
 * event and then updates only its own line, without reading everything again. The set of running
 * writes links the two halves: clock() fills and empties it, and the buttons consult it to know
 * whether they are enabled. It must therefore be changed before the row is repainted.
 */
#include "ui/screens/schoollife/ClockInScreen.h"

#include "ui/kit/Banner.h"
#include "ui/kit/Card.h"
#include "ui/kit/Delegates.h"
#include "ui/kit/RecordsView.h"
#include "ui/shell/AppContext.h"
#include "ui/runtime/Clock.h"
#include "ui/screens/common/RecordWrite.h"

#include <QDebug>

namespace brevaro::screens::schoollife {

namespace {

// These values go into the stored event and also form the end of the keys in m_writing.
const QString kIn = QStringLiteral("IN");
const QString kOut = QStringLiteral("OUT");
// Positions in the model's column list built by the constructor; the delegates and the click
// handler rely on them, so moving a column means changing them too.
constexpr int kArrivalColumn = 2;
constexpr int kDepartureColumn = 3;

// An empty time means not clocked yet and gets no tone.
std::optional<kit::Tone> pillWhen(const QString& time, kit::Tone tone) {
    return time.isEmpty() ? std::nullopt : std::optional<kit::Tone>(tone);
}

} // namespace

ClockInScreen::ClockInScreen(shell::AppContext& context, QWidget* parent)
    : Screen(context,
             Page{.title = QStringLiteral("⏱️ Pointage RH (Hors-Ligne)"),
                  .loadFailureLine = QStringLiteral("Erreur chargement employés:"),
                  .offlineText = QStringLiteral("Mode Hors-Ligne Actif")},
             parent) {
    using Model = kit::RecordsModel<Line>;
    m_view = new kit::RecordsView;
    // The view is passed as the model's parent, so it has to be created first.
    m_model = new Model({{QStringLiteral("Employé"), [](const Line& l) { return l.employee.name(); }},
                         {QStringLiteral("Rôle"), [](const Line& l) { return l.employee.role; }},
                         {QStringLiteral("Arrivée (IN)"), [](const Line& l) { return l.day.arrival; },
                          [](const Line& l) { return pillWhen(l.day.arrival, kit::Tone::Green); },
                          kit::ColumnLook::Text, [](const Line& l) { return l.employee.id; }},
                         {QStringLiteral("Départ (OUT)"), [](const Line& l) { return l.day.departure; },
                          [](const Line& l) { return pillWhen(l.day.departure, kit::Tone::Red); },
                          kit::ColumnLook::Text, [](const Line& l) { return l.employee.id; }}},
                        m_view);
    m_model->setRowTitle([](const Line& l) { return l.employee.name(); });
    m_view->setModel(m_model);
    auto* arrival = new kit::RowButtonDelegate(QStringLiteral("Pointer Arrivée"), m_view);
    arrival->setEnabledWhen([this](const QModelIndex& i) { return !isWriting(i.row(), kIn); });
    auto* departure = new kit::RowButtonDelegate(QStringLiteral("Pointer Départ"), m_view);
    // A departure needs an arrival on the same line, so this button stays disabled until the
    // arrival time is filled in.
    departure->setEnabledWhen([this](const QModelIndex& i) {
        return !m_model->row(i.row()).day.arrival.isEmpty() && !isWriting(i.row(), kOut);
    });
    m_view->setItemDelegateForColumn(kArrivalColumn, arrival);
    m_view->setItemDelegateForColumn(kDepartureColumn, departure);
    m_view->setEmptyText(kEmptyText);
    m_view->setAccessibleName(QStringLiteral("Pointage du personnel"));
    m_view->setColumnStretch(0);
    m_view->setFitToRows(true);
    // Only the two button columns have an action delegate, so any column other than the arrival
    // counts as a departure.
    connect(m_view, &kit::RecordsView::actionTriggered, this, [this](const QModelIndex& index, int) {
        clock(index.row(), index.column() == kArrivalColumn ? kIn : kOut);
    });
    auto* card = new kit::Card;
    card->addWidget(m_view);
    body()->addWidget(card);
    body()->addStretch(1);
    reload();
}

QCoro::Task<> ClockInScreen::load() {
    const QList<Employee> staff = clockInEmployees(*context().db);
    // Keyed by employee id and limited to today, so the joined lines show no times from earlier
    // days.
    const QHash<QString, ClockDay> days = clockDays(*context().db, context().clock->today());
    QList<Line> lines;
    lines.reserve(staff.size());
    // An employee without an event today is missing from the hash; value() then gives a default
    // ClockDay, and the line still appears.
    for (const Employee& e : staff)
        lines.append({e, days.value(e.id)});
    m_model->setRows(std::move(lines));
    co_return;
}

// The type is part of the key, so a pending "42/IN" does not disable the departure button of
// employee 42.
bool ClockInScreen::isWriting(int row, const QString& type) const {
    return m_writing.contains(m_model->row(row).employee.id + QLatin1Char('/') + type);
}

void ClockInScreen::clock(int row, const QString& type) {
    // A copy, so the model keeps the old times until the write has succeeded.
    Line line = m_model->row(row);
    const QString key = line.employee.id + QLatin1Char('/') + type;
    // Ignores a second press for the same employee and type while the first is still being
    // written.
    if (m_writing.contains(key))
        return;
    // The time is read once here and shown later from the event, so the cell matches what was
    // stored.
    const ClockEvent event{line.employee.id, line.employee.kind, context().clock->today(),
                           context().clock->clockTime(), type};
    // Inserted before the repaint, which asks isWriting() whether to disable the button.
    m_writing.insert(key);
    m_model->rowChanged(row);
    try {
        common::writeRecord(*context().sync, clockEventRecord(event));
    } catch (const std::exception& error) {
        // Nothing was written: the button stays, and says why.
        const QString why = QString::fromUtf8(error.what());
        qWarning().noquote() << QStringLiteral("Erreur pointage:") << why;
        // Removed before the repaint, so the button comes back enabled and the press can be
        // repeated.
        m_writing.remove(key);
        m_model->rowChanged(row);
        banner()->showError(kFailureMessage + why);
        return;
    }
    // Released before setRow(), so the refreshed line no longer counts as being written.
    m_writing.remove(key);
    // Shown once the event and its change are stored.
    (type == kIn ? line.day.arrival : line.day.departure) = event.time;
    m_model->setRow(row, std::move(line));
}

} // namespace brevaro::screens::schoollife
