/*
 * Builds the timetable screens (hub, weekly grid per class, session form, time slots, rooms,
 * half-day layouts) and registers their routes. Each screen's constructor lays out its widgets and
 * then calls reload(), which runs the screen's load() to fill them from a TimetableStore over the
 * local database. Changes go the other way through write(), which hands the sync engine to a store
 * call and turns exceptions into banner messages, so a caller moves on, reloads or reports success
 * only when it returns true. Whether the user belongs to the direction decides which links and
 * buttons appear, and the route table restricts the editing addresses by the same role group.
 */
#include "ui/screens/timetable/TimetableScreens.h"

#include "ui/kit/Badge.h"
#include "ui/kit/Banner.h"
#include "ui/kit/Button.h"
#include "ui/kit/Card.h"
#include "ui/kit/Fields.h"
#include "ui/kit/Form.h"
#include "ui/kit/Delegates.h"
#include "ui/kit/PageHeader.h"
#include "ui/kit/RecordsModel.h"
#include "ui/kit/RecordsView.h"
#include "ui/kit/Style.h"
#include "ui/runtime/Dialogs.h"
#include "ui/runtime/French.h"
#include "ui/runtime/NetworkFlag.h"
#include "ui/shell/AppContext.h"
#include "ui/shell/frame/FrameIcons.h"
#include "ui/shell/frame/ScreenRegistry.h"
#include "ui/shell/session/AuthSession.h"
#include "ui/shell/session/Roles.h"
#include "ui/store/DbService.h"
#include "ui/sync/SyncEngine.h"

#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

namespace brevaro::screens::timetable {

namespace {

// These two constants serve as route patterns, back links and, for the grid, the address outsiders
// are sent to. The hub's link table and some goTo() calls spell their paths out, so renaming a
// route means changing those literals too.
const QString kHub = QStringLiteral("/emploi-du-temps");
const QString kGrid = QStringLiteral("/emploi-du-temps/grille");

// The class id is percent-encoded because it may hold characters that mean something in a query.
// For example "6e A" gives "/emploi-du-temps/grille?classe=6e%20A". The encoded bytes are plain
// ASCII, so fromLatin1 loses nothing.
QString gridOf(const QString& classId) {
    return kGrid + QStringLiteral("?classe=") + QString::fromLatin1(QUrl::toPercentEncoding(classId));
}

QLabel* line(const QString& text, const char* role = nullptr) {
    QLabel* label = kit::plainLabel(text);
    label->setWordWrap(true);
    if (role)
        label->setProperty("kitRole", QString::fromLatin1(role));
    return label;
}

// An option is a pair of shown text first and stored code second. Swapping them would still
// compile, but setValue() calls such as the one for "cours" would no longer find their code.
void fill(kit::Selector* selector, const QList<Choice>& choices) {
    QList<QPair<QString, QString>> options;
    for (const Choice& c : choices)
        options.append({c.label, c.code});
    selector->setOptions(options);
}

// Same pairing for store rows: label and id are callables that pick the shown text and the stored
// value out of a row, so a row type needs no common base or field names.
template <typename T, typename Label, typename Id>
void fill(kit::Selector* selector, const QList<T>& rows, Label label, Id id) {
    QList<QPair<QString, QString>> options;
    for (const T& row : rows)
        options.append({label(row), id(row)});
    selector->setOptions(options);
}

// Selects the stored value, adding it when the list no longer offers it, so
// that saving another change keeps it.
void preset(kit::Selector* selector, const QString& value, const QString& label) {
    // An empty stored value means nothing was chosen, so the selector is left as it stands and no
    // blank option is added.
    if (value.isEmpty())
        return;
    // setValue() returns false when no option holds the value. A stored id "r9" that is no longer
    // listed is then added under its label, or under "r9" itself when the label is empty, and
    // selected on the second try.
    if (!selector->setValue(value)) {
        selector->addOption(label.isEmpty() ? value : label, value);
        selector->setValue(value);
    }
}

// Rows go later, not at once: a selector of a row may still be in use.
void clearLayout(QWidget* list) {
    // Taking index 0 each time empties the layout, since the remaining items shift down; takeAt()
    // returns null once none is left and ends the loop.
    while (QLayoutItem* item = list->layout()->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // deleteLater() only acts once control is back in the event loop, so the old widget is
            // hidden now to keep it from showing beside the new rows.
            widget->hide();
            widget->deleteLater();
        }
        // The layout item came out of the layout with takeAt() and belongs to this code from then
        // on. Deleting it does not delete the widget it wrapped.
        delete item;
    }
}

// A list of records with one button per row in its last column, growing
// with its rows.
kit::RecordsView* rowsView(const QString& accessibleName, const QString& emptyText) {
    auto* view = new kit::RecordsView;
    view->setAccessibleName(accessibleName);
    view->setEmptyText(emptyText);
    view->setFitToRows(true);
    view->setColumnStretch(0);
    return view;
}

QWidget* listBox() {
    auto* list = new QWidget;
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    return list;
}

} // namespace

// ---- common ---------------------------------------------------------------

TimetableScreen::TimetableScreen(shell::AppContext& context, Page page, QWidget* parent)
    : Screen(context, std::move(page), parent) {}

// Without an auth session the answer is false, so the direction's links and buttons stay away
// rather than appear by default.
bool TimetableScreen::isDirection() const {
    return context().auth && shell::isDirectionRole(context().auth->currentUser());
}

// Builds a new store over the shared database for each call, so callers hold no store between
// operations. context().db must be set, as it is dereferenced unchecked.
TimetableStore TimetableScreen::store() const {
    return TimetableStore(*context().db);
}

// The address is captured by value because the click comes long after the reference parameter has
// gone.
void TimetableScreen::addBackLink(const QString& text, const QString& address) {
    m_back = kit::makeButton(text, kit::ButtonKind::Ghost);
    connect(m_back, &QPushButton::clicked, this, [this, address] { goTo(address); });
    body()->addWidget(m_back, 0, Qt::AlignLeft);
}

void TimetableScreen::goTo(const QString& address) const {
    shell::navigateFrom(this, address);
}

// Runs one change and reports whether it went through: true only when the action returned without
// throwing. On false the banner already explains why, so callers just stay where they are and keep
// the user's input.
bool TimetableScreen::write(const std::function<void(sync::SyncEngine&)>& action) {
    try {
        // A missing engine is thrown inside the try so that it takes the same path as a failed
        // write: logged, generic banner, false returned.
        if (!context().sync)
            throw std::runtime_error("moteur de synchronisation indisponible");
        action(*context().sync);
        // An earlier error is cleared only after success. Callers that show a success message must
        // do so after write() returns, or this would wipe it.
        banner()->clear();
        return true;
    } catch (const Refusal& refusal) {
        // A Refusal carries text meant for the user and is shown word for word. Other exceptions
        // go to the log, and the user gets a fixed sentence instead of what().
        banner()->showError(refusal.message());
    } catch (const std::exception& e) {
        qWarning().noquote() << "Erreur enregistrement EDT:" << e.what();
        banner()->showError(QStringLiteral("L'enregistrement a échoué ; rien n'a été écrit. Réessayez."));
    }
    return false;
}

// ---- hub ------------------------------------------------------------------

TimetableHub::TimetableHub(shell::AppContext& context, QWidget* parent)
    : TimetableScreen(context,
                      {.title = QStringLiteral("Emploi du temps"),
                       .subtitle = QStringLiteral("Hub EDT — consultation et configuration hors-ligne."),
                       .loadFailureLine = QStringLiteral("Erreur chargement EDT:"),
                       .offlineBadge = false},
                      parent) {
    m_offline = new kit::Badge(QStringLiteral("Mode hors-ligne"), kit::Tone::Amber);
    header()->setBadge(m_offline);

    m_start = line(kStartText, "secondary");
    body()->addWidget(m_start);
    auto* tiles = new QHBoxLayout;
    for (const char* label : {"Séances", "Créneaux", "Salles", "En attente sync"}) {
        auto* counter = new kit::Counter(QString::fromUtf8(label));
        m_counters.append(counter);
        tiles->addWidget(counter);
    }
    body()->addLayout(tiles);
    m_lastPull = line({}, "tertiary");
    body()->addWidget(m_lastPull);
    m_sync = kit::makeButton(QStringLiteral("Synchroniser"), kit::ButtonKind::Primary);
    connect(m_sync, &QPushButton::clicked, this, [this] { synchronise(); });
    body()->addWidget(m_sync, 0, Qt::AlignLeft);
    banner()->setAutoClearDelay(4000);

    struct Link {
        const char* title;
        const char* caption;
        const char* address;
        bool direction;
    };
    const Link links[] = {
        {"Grille par classe", "Consulter l'emploi du temps hebdomadaire", "/emploi-du-temps/grille", false},
        {"Créneaux horaires", "Gérer les plages horaires de l'école", "/emploi-du-temps/creneaux", true},
        {"Salles", "Ajouter et activer/désactiver les salles", "/emploi-du-temps/salles", true},
        {"Plages par classe", "Matin / après-midi par classe", "/emploi-du-temps/plages", true},
    };
    for (const Link& l : links) {
        // The role is read once, while the screen is being built. Outside the direction only the
        // grid card remains, and m_links then holds a single button.
        if (l.direction && !isDirection())
            continue;
        auto* card = new kit::Card(QString::fromUtf8(l.title));
        card->addWidget(line(QString::fromUtf8(l.caption), "secondary"));
        QPushButton* open = kit::makeButton(QStringLiteral("Ouvrir"), kit::ButtonKind::Secondary);
        open->setAccessibleName(QStringLiteral("Ouvrir : ") + QString::fromUtf8(l.title));
        const QString address = QString::fromLatin1(l.address);
        connect(open, &QPushButton::clicked, this, [this, address] { goTo(address); });
        card->addWidget(open);
        m_links.append(open);
        body()->addWidget(card);
    }
    m_offlineEdit = line(kOfflineEditText, "secondary");
    body()->addWidget(m_offlineEdit);
    body()->addStretch(1);
    // These two calls come last because they touch the badge, counters, labels and sync button
    // created above. QCoro tasks start running as soon as they are called, so load() may run
    // before the constructor returns.
    updateNetworkParts();
    reload();
}

QCoro::Task<> TimetableHub::load() {
    const HubFigures f = store().hubFigures();
    // The order must match the labels the constructor gave the counters: Séances, Créneaux,
    // Salles, En attente sync. The loop below pairs them by index alone, so a fifth figure needs a
    // label, an entry here and a new bound.
    const qint64 figures[] = {f.sessions, f.timeSlots, f.rooms, f.pendingChanges};
    for (int i = 0; i < 4; ++i)
        m_counters.at(i)->setCount(figures[i]);
    // The getting-started text shows only when there are no sessions, no time slots and no
    // recorded pull. A pull that brought nothing back still hides it, and rooms or pending changes
    // play no part.
    m_start->setVisible(f.sessions == 0 && f.timeSlots == 0 && f.lastPullAt.isEmpty());
    m_lastPull->setVisible(!f.lastPullAt.isEmpty());
    // The stored timestamp is converted to local time before formatting, so the user reads the
    // time of their own clock.
    if (!f.lastPullAt.isEmpty())
        m_lastPull->setText(QStringLiteral("Dernière synchro : ") +
                            runtime::formatDateTime(runtime::parseStoredTimestamp(f.lastPullAt).toLocalTime()));
    co_return;
}

void TimetableHub::networkChanged(bool) {
    updateNetworkParts();
}

// Single place that derives the network-dependent widgets from the current state, called at
// construction, on a network change and around a sync. The sync button needs a connection, no sync
// in progress and an engine; the note about offline editing is for the direction only.
void TimetableHub::updateNetworkParts() {
    const bool online = isOnline();
    m_offline->setVisible(!online);
    m_offlineEdit->setVisible(!online && isDirection());
    m_sync->setEnabled(online && !m_syncing && context().sync);
}

QCoro::Task<> TimetableHub::synchronise() {
    // The same conditions as the button's enabled state, checked again so that a call arriving by
    // another path cannot start a second sync.
    if (m_syncing || !isOnline() || !context().sync)
        co_return;
    // Set before the first co_await: while this coroutine is suspended the event loop keeps
    // running, and a further call must find the flag already raised.
    m_syncing = true;
    m_sync->setText(QStringLiteral("Synchronisation…"));
    updateNetworkParts();
    const std::optional<sync::SyncResult> result = co_await guard(context().sync->triggerSync());
    if (!result)
        co_return;
    m_syncing = false;
    m_sync->setText(QStringLiteral("Synchroniser"));
    updateNetworkParts();
    // Awaited so that the counters and the last sync time have been reloaded before the outcome is
    // announced.
    co_await reload();
    // Only the status text "synced" counts as success; whatever else comes back is announced as a
    // failure.
    if (result->statusText() == QLatin1String("synced"))
        banner()->showBriefly(kit::Banner::Kind::Success, QStringLiteral("Synchronisation terminée."));
    else
        banner()->showBriefly(kit::Banner::Kind::Error, QStringLiteral("Échec de la synchronisation."));
}

// ---- grid -----------------------------------------------------------------

TimetableGrid::TimetableGrid(shell::AppContext& context, const QString& classId, QWidget* parent)
    : TimetableScreen(context, {.title = QStringLiteral("Grille par classe"),
                                .subtitle = {},
                                .loadFailureLine = QStringLiteral("Erreur chargement grille EDT:")}, parent)
    , m_requestedClass(classId) {
    addBackLink(QStringLiteral("← Hub EDT"), kHub);
    auto* bar = new QHBoxLayout;
    bar->addWidget(line(QStringLiteral("Classe :")));
    m_class = new kit::Selector(QStringLiteral("Classe"));
    bar->addWidget(m_class, 1);
    if (isDirection()) {
        m_add = kit::makeButton(QStringLiteral("Ajouter une séance"), kit::ButtonKind::Primary);
        connect(m_add, &QPushButton::clicked, this, [this] {
            goTo(QStringLiteral("/emploi-du-temps/seance/nouvelle?classe=") +
                 QString::fromLatin1(QUrl::toPercentEncoding(m_class->value())));
        });
        bar->addWidget(m_add);
    }
    body()->addLayout(bar);
    auto* grid = new QGridLayout;
    // The loop index ties a day to its column, its model in m_days and its view in m_dayViews.
    // showSessions() and dayView() rely on these lists keeping the order of days().
    for (int i = 0; i < days().size(); ++i) {
        const QString dayLabel = days().at(i).label;
        auto* sessions = new kit::RecordsModel<Session>(
            {{QStringLiteral("Séance"),
              [](const Session& s) {
                  // left(5) keeps hours and minutes: "08:00:00" becomes "08:00", and "08:00" stays
                  // as it is. The text always has four lines (times, subject, teacher, room), with
                  // a dash standing in for a missing room.
                  return s.startTime.left(5) + QStringLiteral(" – ") + s.endTime.left(5) + QLatin1Char('\n') +
                         s.subjectName + QStringLiteral("\n👤 ") + s.teacherName + QStringLiteral("\n📍 ") +
                         (s.roomName.isEmpty() ? QStringLiteral("—") : s.roomName);
              }},
             {QStringLiteral("Action"), {}, {}, kit::ColumnLook::Text, [](const Session& s) { return s.id; }}},
            this);
        // The row title is what the edit button's accessible name reads back through RowTitleRole
        // below. For a maths session at 08:00 on a day labelled Lundi, that name ends in "Maths
        // Lundi 08:00", which tells apart buttons that all read "Modifier".
        sessions->setRowTitle([dayLabel](const Session& s) {
            return s.subjectName + QLatin1Char(' ') + dayLabel + QLatin1Char(' ') + s.startTime.left(5);
        });
        // This text stands until showSessions() replaces it, so a grid that is still loading does
        // not claim to have no lessons.
        kit::RecordsView* view = rowsView(dayLabel, QStringLiteral("Chargement…"));
        view->setModel(sessions);
        // A card of four lines per session, under the day's title, wrapped
        // to the column's width.
        view->horizontalHeader()->hide();
        view->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* edit = new kit::RowButtonDelegate(QStringLiteral("Modifier"), view);
        edit->setActionName([](const QModelIndex& index) {
            return QStringLiteral("Modifier la séance : ") + index.data(kit::RecordsModelBase::RowTitleRole).toString();
        });
        view->setItemDelegateForColumn(1, edit);
        // The column is hidden rather than left out, so the model and the column numbers are the
        // same for every role.
        view->setColumnHidden(1, !isDirection());
        // The day's own model is captured because index.row() counts within that day: row 0 of one
        // day and row 0 of another are different sessions.
        connect(view, &kit::RecordsView::actionTriggered, this, [this, sessions](const QModelIndex& index) {
            goTo(QStringLiteral("/emploi-du-temps/seance/") +
                 QString::fromLatin1(QUrl::toPercentEncoding(sessions->row(index.row()).id)));
        });
        m_days.append(sessions);
        m_dayViews.append(view);
        auto* column = new kit::Card(dayLabel);
        column->addWidget(view);
        grid->addWidget(column, 0, i, Qt::AlignTop);
        grid->setColumnStretch(i, 1); // six days of one width
    }
    body()->addLayout(grid);
    body()->addStretch(1);
    connect(m_class, &kit::Selector::valueChanged, this, &TimetableGrid::showSessions);
    reload();
}

QCoro::Task<> TimetableGrid::load() {
    // Filling the selector and choosing a value could each emit valueChanged and query the
    // sessions again. Signals stay blocked until load() ends, and the direct call to
    // showSessions() below does the work once.
    const QSignalBlocker quiet(m_class);
    fill(m_class, store().classes(), [](const SchoolClass& c) { return c.name; },
         [](const SchoolClass& c) { return c.id; });
    // When the requested class is empty or unknown, the first real class is taken. A placeholder
    // occupies index 0, so the first class is then at index 1, otherwise at 0. With no classes at
    // all the selector is left alone.
    if (!m_class->setValue(m_requestedClass) && m_class->optionCount() > 0)
        m_class->setCurrentIndex(m_class->placeholder().isEmpty() ? 0 : 1);
    showSessions();
    co_return;
}

// Fetches the sessions of the selected class once and deals them out to the day models. It runs
// from load() and on each change of class.
void TimetableGrid::showSessions() {
    const QList<Session> sessions = store().sessions(m_class->value());
    for (int i = 0; i < days().size(); ++i) {
        QList<Session> ofDay;
        // The stored day is lowered before comparing, so "Lundi" matches the code "lundi". A
        // session whose day matches no code lands in no column.
        for (const Session& s : sessions)
            if (s.day.toLower() == days().at(i).code)
                ofDay.append(s);
        m_dayViews.at(i)->setEmptyText(QStringLiteral("Pas de cours"));
        m_days.at(i)->setRows(std::move(ofDay));
    }
}

// Expects the day's code, not its label, and compares it exactly. An unknown code gives null,
// which column() turns into an empty list.
kit::RecordsView* TimetableGrid::dayView(const QString& day) const {
    for (int i = 0; i < days().size(); ++i)
        if (days().at(i).code == day)
            return m_dayViews.at(i);
    return nullptr;
}

QStringList TimetableGrid::column(const QString& day) const {
    const kit::RecordsView* view = dayView(day);
    if (!view)
        return {};
    // A day without lessons yields one entry, the placeholder text, so it can be told from an
    // unknown day, which yields none.
    if (view->isShowingEmptyRow())
        return {view->emptyText()};
    QStringList cards;
    for (int r = 0; r < view->rowCount(); ++r)
        cards << view->cellText(r, 0);
    return cards;
}

// ---- session form ---------------------------------------------------------

SessionForm::SessionForm(shell::AppContext& context, const QString& sessionId, const QString& classId,
                         QWidget* parent)
    : TimetableScreen(context, {.title = sessionId.isEmpty() ? QStringLiteral("Ajouter une séance")
                                                             : QStringLiteral("Modifier la séance"),
                                .subtitle = {},
                                .loadFailureLine = QStringLiteral("Erreur chargement séance:")}, parent)
    , m_sessionId(sessionId)
    , m_requestedClass(classId) {
    addBackLink(QStringLiteral("← Grille"), kGrid);
    auto* card = new kit::Card(isNew() ? QStringLiteral("Ajouter une séance") : QStringLiteral("Modifier la séance"));
    m_card = card;
    auto* form = new kit::Form;
    // An edit keeps the session's class: its selector holds it but is not shown.
    m_class = new kit::Selector(QStringLiteral("Classe"), this);
    m_class->hide();
    m_day = new kit::Selector(QStringLiteral("Jour"));
    m_slot = new kit::Selector(QStringLiteral("Créneau"));
    m_subject = new kit::Selector(QStringLiteral("Matière"));
    m_teacher = new kit::Selector(QStringLiteral("Enseignant"));
    m_room = new kit::Selector(isNew() ? QStringLiteral("Salle (optionnel)") : QStringLiteral("Salle"));
    m_room->setPlaceholder(QStringLiteral("— Aucune —"));
    // The selections are required, but an empty one means the list was never
    // pulled: the store's refusal says so, in place of a bare inline error.
    if (isNew()) {
        form->addRow(QStringLiteral("Classe"), m_class);
        // Undoes the hide() above. Qt keeps an explicitly hidden widget hidden when its parent is
        // shown, so the row would otherwise lack its selector.
        m_class->show();
    }
    form->addRow(QStringLiteral("Jour"), m_day);
    form->addRow(QStringLiteral("Créneau"), m_slot);
    form->addRow(QStringLiteral("Matière"), m_subject);
    form->addRow(QStringLiteral("Enseignant"), m_teacher);
    form->addRow(isNew() ? QStringLiteral("Salle (optionnel)") : QStringLiteral("Salle"), m_room);
    // Overlaps are allowed (one slot twice a day is a real case): a warning, never a refusal.
    m_warnings = new kit::Banner;
    form->addWidget(m_warnings);
    m_save = kit::makeButton(QStringLiteral("Enregistrer"), kit::ButtonKind::Primary);
    form->setSubmitButton(m_save);
    connect(form, &kit::Form::submitted, this, &SessionForm::save);
    if (!isNew()) {
        m_delete = kit::makeButton(QStringLiteral("Supprimer"), kit::ButtonKind::Danger);
        connect(m_delete, &QPushButton::clicked, this, &SessionForm::remove);
        form->addUnderSubmit(m_delete);
    }
    card->addWidget(form);
    body()->addWidget(card);
    body()->addStretch(1);
    // The subject is left out, so changing it alone does not recompute the overlap warnings.
    for (kit::Selector* field : {m_class, m_day, m_slot, m_teacher, m_room})
        connect(field, &kit::Selector::valueChanged, this, &SessionForm::updateWarnings);
    reload();
}

QCoro::Task<> SessionForm::load() {
    const TimetableStore s = store();
    // When the edited session no longer exists, the form is hidden and m_found stays false, which
    // makes save() do nothing. Returning here also leaves m_stored empty, so remove() stops as
    // well.
    if (!isNew()) {
        m_stored = s.session(m_sessionId);
        m_found = m_stored.has_value();
        if (!m_found) {
            m_card->hide();
            banner()->showError(QStringLiteral("Séance introuvable."));
            co_return;
        }
    }
    fill(m_class, s.classes(), [](const SchoolClass& c) { return c.name; }, [](const SchoolClass& c) { return c.id; });
    fill(m_day, days());
    fill(m_slot, s.timeSlots(), [](const TimeSlot& t) { return t.label; }, [](const TimeSlot& t) { return t.id; });
    fill(m_subject, s.subjects(), [](const Named& n) { return n.label; }, [](const Named& n) { return n.id; });
    fill(m_teacher, s.teachers(), [](const Named& n) { return n.label; }, [](const Named& n) { return n.id; });
    // Only active rooms are offered. A session held in a room deactivated since then keeps it
    // through preset() below.
    fill(m_room, s.activeRooms(), [](const Room& r) { return r.name; }, [](const Room& r) { return r.id; });
    if (m_stored) {
        m_class->setValue(m_stored->classId);
        m_day->setValue(m_stored->day.toLower());
        // The fallback label for a slot that is no longer listed is built from the session's own
        // times, for example "08:00–09:00".
        preset(m_slot, m_stored->slotId, m_stored->startTime.left(5) + QStringLiteral("–") + m_stored->endTime.left(5));
        preset(m_subject, m_stored->subjectId, m_stored->subjectName);
        preset(m_teacher, m_stored->teacherId, m_stored->teacherName);
        preset(m_room, m_stored->roomId, m_stored->roomName);
    } else {
        m_class->setValue(m_requestedClass);
        m_day->setValue(QStringLiteral("lundi"));
    }
    // The selectors may have signalled changes while they were being filled, with the form half
    // set. This pass judges the final selection.
    updateWarnings();
    co_return;
}

// For an edit the class comes from the stored session, not from the hidden selector, so it holds
// even if that class has left the list. The values are positional and must follow the member order
// of SessionChoice.
SessionChoice SessionForm::choice() const {
    return {m_stored ? m_stored->classId : m_class->value(), m_day->value(), m_slot->value(),
            m_subject->value(),  m_teacher->value(), m_room->value()};
}

// Only informs: saving does not look at the result. A failed lookup is logged and leaves the
// previous warnings standing, without putting an error in the page banner.
void SessionForm::updateWarnings() {
    try {
        const QStringList found = store().overlaps(choice(), m_sessionId);
        if (found.isEmpty())
            m_warnings->clear();
        else
            m_warnings->showWarning(found.join('\n'));
    } catch (const std::exception& e) {
        qWarning().noquote() << "Erreur chargement séances:" << e.what();
    }
}

void SessionForm::save() {
    if (!m_found)
        return;
    // Decides which class's grid opens after the save: the stored class for an edit, the selected
    // one for a new session.
    QString classId = choice().classId;
    const bool saved = write([&](sync::SyncEngine& engine) {
        // The stored session goes along with the new choice, giving the store both the state
        // before and the state wanted.
        if (m_stored)
            store().updateSession(engine, *m_stored, choice());
        else
            store().createSession(engine, choice());
    });
    if (saved)
        goTo(gridOf(classId));
}

void SessionForm::remove() {
    // The conditions are tested left to right, so the question is asked only when there is a
    // session to delete and a dialog service to ask with. Without that service nothing is deleted.
    if (!m_stored || !context().dialogs || !context().dialogs->confirm(QStringLiteral("Supprimer cette séance ?")))
        return;
    // Copied so that the address of the grid can still be built after the deletion, whatever
    // becomes of the stored session.
    const QString classId = m_stored->classId;
    if (write([&](sync::SyncEngine& engine) { store().deleteSession(engine, m_stored->id); }))
        goTo(gridOf(classId));
}

// ---- lists with a form ---------------------------------------------------

ListFormScreen::ListFormScreen(shell::AppContext& context, Page page, const QString& addText,
                               const QString& cardTitle, QWidget* parent)
    : TimetableScreen(context, std::move(page), parent) {
    addBackLink(QStringLiteral("← Hub EDT"), kHub);
    m_view = rowsView(header()->title(), {});
    body()->addWidget(m_view);
    m_add = kit::makeButton(addText, kit::ButtonKind::Primary);
    body()->addWidget(m_add, 0, Qt::AlignLeft);
    auto* card = new kit::Card(cardTitle);
    m_card = card;
    m_form = new kit::Form;
    m_save = kit::makeButton(QStringLiteral("Enregistrer"), kit::ButtonKind::Primary);
    m_form->setSubmitButton(m_save);
    QPushButton* cancel = kit::makeButton(QStringLiteral("Annuler"), kit::ButtonKind::Ghost);
    m_form->addUnderSubmit(cancel);
    card->addWidget(m_form);
    card->hide();
    body()->addWidget(card);
    body()->addStretch(1);
    // Opens the card and puts the cursor in its first field. The check matters because first() on
    // an empty list is invalid, and the rows are added by the derived class.
    connect(m_add, &QPushButton::clicked, this, [this] {
        m_card->show();
        if (!m_form->rows().isEmpty())
            m_form->rows().first()->field()->setFocus();
    });
    // Cancelling only hides the card. What was typed is still there when the form is opened again.
    connect(cancel, &QPushButton::clicked, m_card, &QWidget::hide);
    connect(m_form, &kit::Form::submitted, this, [this] { save(); });
    connect(m_view, &kit::RecordsView::actionTriggered, this,
            [this](const QModelIndex& index) { rowAction(index.row()); });
}

// The model's last column must be the action column, as the delegate is placed there: column 2 of
// a three-column model. Qt views do not take ownership of a delegate, so it is made a child of the
// view to be deleted with it.
void ListFormScreen::setRows(QAbstractItemModel* model, kit::RowButtonDelegate* button) {
    m_view->setModel(model);
    button->setParent(m_view);
    m_view->setItemDelegateForColumn(model->columnCount() - 1, button);
}

// Returns the list as text, one entry per row with its text columns on separate lines. An empty
// list gives its placeholder text, or nothing when none was set, as on the rooms screen. A model
// must have been set first.
QStringList ListFormScreen::lines() const {
    if (m_view->isShowingEmptyRow())
        return m_view->emptyText().isEmpty() ? QStringList() : QStringList{m_view->emptyText()};
    // Leaves out the last column, which holds the button.
    const int textColumns = m_view->model()->columnCount() - 1;
    QStringList out;
    for (int r = 0; r < m_view->rowCount(); ++r) {
        QStringList parts;
        for (int c = 0; c < textColumns; ++c)
            parts << m_view->cellText(r, c);
        out << parts.join('\n');
    }
    return out;
}

void ListFormScreen::closeForm() {
    m_card->hide();
}

// ---- time slots -----------------------------------------------------------

TimeSlotsScreen::TimeSlotsScreen(shell::AppContext& context, QWidget* parent)
    : ListFormScreen(context,
                     {.title = QStringLiteral("Créneaux horaires"),
                      .subtitle = {},
                      .loadFailureLine = QStringLiteral("Erreur chargement créneaux EDT:")},
                     QStringLiteral("Ajouter un créneau"), QStringLiteral("Nouveau créneau"), parent) {
    m_slots = new kit::RecordsModel<TimeSlot>(
        {{QStringLiteral("Créneau"), [](const TimeSlot& s) { return s.label; }},
         {QStringLiteral("Horaire"),
          [](const TimeSlot& s) {
              // A slot from 08:00 to 09:00 reads "08:00 – 09:00 · " followed by the label of its
              // kind, looked up from the stored code.
              return s.start + QStringLiteral(" – ") + s.end + QStringLiteral(" · ") + labelOf(slotKinds(), s.kind);
          }},
         {QStringLiteral("Action"), {}, {}, kit::ColumnLook::Text, [](const TimeSlot& s) { return s.id; }}},
        this);
    auto* remove = new kit::RowButtonDelegate(QStringLiteral("Supprimer"));
    // Looks the row up when the name is asked for, not when the delegate is built, so it follows
    // each reload of the model.
    remove->setActionName([this](const QModelIndex& index) {
        return QStringLiteral("Supprimer le créneau ") + m_slots->row(index.row()).label;
    });
    setRows(m_slots, remove);
    view()->setEmptyText(kEmptyText);

    m_label = new QLineEdit;
    m_label->setPlaceholderText(QStringLiteral("Libellé"));
    m_label->setAccessibleName(QStringLiteral("Libellé"));
    m_start = new kit::TimeField(QStringLiteral("Début"));
    m_start->setTimeText(QStringLiteral("08:00"));
    m_end = new kit::TimeField(QStringLiteral("Fin"));
    m_end->setTimeText(QStringLiteral("09:00"));
    m_kind = new kit::Selector(QStringLiteral("Type"));
    fill(m_kind, slotKinds());
    m_kind->setValue(QStringLiteral("cours"));
    form()->addRow(QStringLiteral("Libellé"), m_label, true);
    form()->addRowPair(QStringLiteral("Début"), m_start, true, QStringLiteral("Fin"), m_end, true);
    form()->addRow(QStringLiteral("Type"), m_kind);
    reload();
}

// Refills the list only. Input in the form is untouched, so a reload does not disturb a slot being
// typed.
QCoro::Task<> TimeSlotsScreen::load() {
    m_slots->setRows(store().timeSlots());
    co_return;
}

void TimeSlotsScreen::rowAction(int row) {
    // Held by value, so the slot named in the question is the one deleted even if the model's rows
    // are replaced while the dialog is open.
    const TimeSlot slot = m_slots->row(row);
    if (!context().dialogs ||
        !context().dialogs->confirm(QStringLiteral("Supprimer le créneau « ") + slot.label + QStringLiteral(" » ?")))
        return;
    if (write([&](sync::SyncEngine& engine) { store().deleteSlot(engine, slot.id); }))
        reload();
}

// When the write fails, the card stays open with its input and the banner gives the reason.
void TimeSlotsScreen::save() {
    if (write([&](sync::SyncEngine& engine) {
            store().createSlot(engine, m_label->text(), m_start->timeText(), m_end->timeText(), m_kind->value());
        })) {
        // Times and kind stay for the next slot, which often follows this one.
        closeForm();
        m_label->clear();
        reload();
    }
}

// ---- rooms ----------------------------------------------------------------

namespace {
// Names what pressing the button will do, not the state the room is in. Both the caption and the
// accessible name use it, so the two cannot disagree.
QString toggleText(const Room& r) {
    return r.active ? QStringLiteral("Désactiver") : QStringLiteral("Activer");
}
} // namespace

RoomsScreen::RoomsScreen(shell::AppContext& context, QWidget* parent)
    : ListFormScreen(context,
                     {.title = QStringLiteral("Salles"),
                      .subtitle = {},
                      .loadFailureLine = QStringLiteral("Erreur chargement salles:")},
                     QStringLiteral("Ajouter une salle"), QStringLiteral("Nouvelle salle"), parent) {
    m_rooms = new kit::RecordsModel<Room>(
        {{QStringLiteral("Salle"), [](const Room& r) { return r.name; }},
         {QStringLiteral("État"),
          [](const Room& r) {
              return labelOf(roomKinds(), r.kind) + QStringLiteral(" · ") +
                     (r.active ? QStringLiteral("Active") : QStringLiteral("Inactive"));
          }},
         {QStringLiteral("Action"), &toggleText, {}, kit::ColumnLook::Text, [](const Room& r) { return r.id; }}},
        this);
    // The button reads "Désactiver" or "Activer", as the room stands.
    auto* toggle = new kit::RowButtonDelegate;
    // For an active room named B12 this gives "Désactiver la salle B12".
    toggle->setActionName([this](const QModelIndex& index) {
        const Room& room = m_rooms->row(index.row());
        return toggleText(room) + QStringLiteral(" la salle ") + room.name;
    });
    setRows(m_rooms, toggle);

    m_name = new QLineEdit;
    m_name->setPlaceholderText(QStringLiteral("Nom de la salle"));
    m_name->setAccessibleName(QStringLiteral("Nom de la salle"));
    m_kind = new kit::Selector(QStringLiteral("Type"));
    fill(m_kind, roomKinds());
    m_kind->setValue(QStringLiteral("classe"));
    form()->addRow(QStringLiteral("Nom"), m_name, true);
    form()->addRow(QStringLiteral("Type"), m_kind);
    reload();
}

QCoro::Task<> RoomsScreen::load() {
    m_rooms->setRows(store().rooms());
    co_return;
}

void RoomsScreen::rowAction(int row) {
    // The store gets a copy of the room as the list last loaded it, including the active state the
    // user saw on the button.
    const Room room = m_rooms->row(row);
    if (write([&](sync::SyncEngine& engine) { store().toggleRoom(engine, room); }))
        reload();
}

// Only the name is cleared after a successful save; the chosen kind stays for the next room. A
// failed write keeps the card open with both values.
void RoomsScreen::save() {
    if (write([&](sync::SyncEngine& engine) { store().createRoom(engine, m_name->text(), m_kind->value()); })) {
        closeForm();
        m_name->clear();
        reload();
    }
}

// ---- layouts --------------------------------------------------------------

LayoutsScreen::LayoutsScreen(shell::AppContext& context, QWidget* parent)
    : TimetableScreen(context, {.title = QStringLiteral("Plages par classe"),
                                .subtitle = {},
                                .loadFailureLine = QStringLiteral("Erreur chargement plages:")}, parent) {
    addBackLink(QStringLiteral("← Hub EDT"), kHub);
    m_list = listBox();
    body()->addWidget(m_list);
    m_save = kit::makeButton(QStringLiteral("Enregistrer les plages"), kit::ButtonKind::Primary);
    connect(m_save, &QPushButton::clicked, this, &LayoutsScreen::save);
    body()->addWidget(m_save, 0, Qt::AlignLeft);
    body()->addStretch(1);
    banner()->setAutoClearDelay(3000);
    reload();
}

QCoro::Task<> LayoutsScreen::load() {
    // The old rows are on their way to deletion, so m_modes must be emptied with them or it would
    // keep pointers to dead selectors. It is then rebuilt so that m_modes[i] belongs to
    // m_layouts[i], the pairing save() depends on.
    clearLayout(m_list);
    m_modes.clear();
    m_layouts = store().layouts();
    // as_const keeps the range loop from detaching the shared list, which would copy it for
    // nothing.
    for (const Layout& l : std::as_const(m_layouts)) {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 4, 0, 4);
        layout->addWidget(line(l.className), 1);
        auto* mode = new kit::Selector(QStringLiteral("Plage de ") + l.className);
        fill(mode, layoutModes());
        mode->setValue(l.mode);
        layout->addWidget(mode);
        m_modes.append(mode);
        m_list->layout()->addWidget(row);
    }
    // With no classes there is nothing to save, so the button stays off.
    m_save->setEnabled(!m_layouts.isEmpty());
    co_return;
}

void LayoutsScreen::save() {
    // The choices go into a copy. m_layouts keeps the last known saved state until the write has
    // succeeded, while the selectors keep what the user picked. The whole list is handed over,
    // changed classes and unchanged ones alike.
    QList<Layout> chosen = m_layouts;
    for (int i = 0; i < chosen.size(); ++i)
        chosen[i].mode = m_modes.at(i)->value();
    m_save->setEnabled(false);
    m_save->setText(QStringLiteral("Enregistrement…"));
    const bool saved = write([&](sync::SyncEngine& engine) { store().saveLayouts(engine, chosen); });
    m_save->setText(QStringLiteral("Enregistrer les plages"));
    // Restored on success and failure alike, so that a failed save can be tried again.
    m_save->setEnabled(!m_layouts.isEmpty());
    // The rows already show what was saved, so m_layouts is updated in place of a reload. The
    // message comes after write(), which clears the banner on success.
    if (saved) {
        m_layouts = chosen;
        banner()->showBriefly(kit::Banner::Kind::Success, kSavedText);
    }
}

// ---- routes ---------------------------------------------------------------

void registerTimetableScreens(shell::ScreenRegistry& registry) {
    using shell::Route;
    // The editing screens: anyone outside the direction lands on the grid.
    const shell::Access direction{shell::RoleGroup::Direction, kGrid};
    // A missing parameter becomes an empty string, which the grid answers by picking the first
    // class. The factories below capture this helper by copy, since the registry may call them
    // after this function has returned.
    const auto query = [](const Route& route, const char* key) {
        return route.queryValue(QString::fromLatin1(key)).value_or(QString());
    };
    // Hiding links on the screens does not close their addresses; the access rule here covers
    // someone who goes to one directly. The hub and the grid set no rule of their own.
    registry.add(QList<shell::ScreenDescriptor>{
        {.pattern = kHub,
         .title = QStringLiteral("Emploi du temps"),
         .factory = [](shell::AppContext& context, const Route&) -> QWidget* { return new TimetableHub(context); },
         .cards = {{shell::HomeKind::Enseignant, 3, QStringLiteral("Emploi du temps"),
                    QStringLiteral("Consulter votre EDT"), shell::icons::calendarDays}}},
        {.pattern = kGrid,
         .title = QStringLiteral("Grille par classe"),
         .factory = [query](shell::AppContext& context, const Route& route) -> QWidget* {
             return new TimetableGrid(context, query(route, "classe"));
         }},
        {.pattern = QStringLiteral("/emploi-du-temps/seance/nouvelle"),
         .title = QStringLiteral("Nouvelle séance"),
         .access = direction,
         .factory = [query](shell::AppContext& context, const Route& route) -> QWidget* {
             // The empty id marks a new session, and the class in the query is preselected. The
             // word "nouvelle" would also fit the ":id" pattern that follows, which would look for
             // a stored session of that id.
             return new SessionForm(context, {}, query(route, "classe"));
         }},
        {.pattern = QStringLiteral("/emploi-du-temps/seance/:id"),
         .title = QStringLiteral("Modifier la séance"),
         .access = direction,
         .factory = [](shell::AppContext& context, const Route& route) -> QWidget* {
             // No class is passed: load() takes it from the stored session.
             return new SessionForm(context, route.param(QStringLiteral("id")), {});
         }},
        {.pattern = QStringLiteral("/emploi-du-temps/creneaux"),
         .title = QStringLiteral("Créneaux horaires"),
         .access = direction,
         .factory = [](shell::AppContext& context, const Route&) -> QWidget* { return new TimeSlotsScreen(context); }},
        {.pattern = QStringLiteral("/emploi-du-temps/salles"),
         .title = QStringLiteral("Salles"),
         .access = direction,
         .factory = [](shell::AppContext& context, const Route&) -> QWidget* { return new RoomsScreen(context); }},
        {.pattern = QStringLiteral("/emploi-du-temps/plages"),
         .title = QStringLiteral("Plages par classe"),
         .access = direction,
         .factory = [](shell::AppContext& context, const Route&) -> QWidget* { return new LayoutsScreen(context); }},
    });
}

} // namespace brevaro::screens::timetable
