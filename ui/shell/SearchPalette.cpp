/*
 * Searches as the user types, on the server when online and among the local database's pupils
 * otherwise. onTextEdited() raises m_ticket, resets the state, then either matches cached pupils
 * at once or starts the debounce timer that leads to searchOnline(). An answer counts only if its
 * ticket is still current. The outcome sits in m_error, m_searching, m_searched, m_offline and the
 * model's rows; render() derives from them what is visible, so it has to run after they change.
 */
#include "ui/shell/SearchPalette.h"

#include "ui/kit/Button.h"
#include "ui/kit/Card.h"
#include "ui/kit/Fields.h"
#include "ui/kit/Icon.h"
#include "ui/kit/RecordsView.h"
#include "ui/kit/Style.h"
#include "ui/runtime/French.h"
#include "ui/runtime/NetworkFlag.h"
#include "ui/runtime/Timers.h"
#include "ui/runtime/JsonText.h"
#include "ui/shell/AppContext.h"
#include "ui/shell/SessionEnd.h"
#include "ui/shell/session/AuthSession.h"
#include "ui/store/DbService.h"
#include "ui/sync/ApiClient.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace brevaro::shell {

using namespace Qt::StringLiterals;

namespace {

using runtime::idTextOrEmpty;

const QString searchingText = QStringLiteral("Recherche en cours...");
const QString failureFallback = QStringLiteral("Erreur lors de la recherche.");

// The left join keeps pupils without a class, whose class name then reads as empty. The order
// matters beyond display: matchPupils() stops at its limit, so the first names in this order are
// the ones kept.
const char kPupilsSql[] = "SELECT s.id, s.first_name, s.last_name, COALESCE(c.name, '') AS class_name "
                          "FROM students s LEFT JOIN classes c ON c.id = s.class_id "
                          "ORDER BY s.last_name, s.first_name";

// Three types get the green badge; the others, unknown ones included, stay neutral.
std::optional<kit::Tone> badgeTone(const SearchPalette::Result& r) {
    static const QStringList green = {QStringLiteral("student"), QStringLiteral("document"),
                                      QStringLiteral("receipt")};
    return green.contains(r.type) ? kit::Tone::Green : kit::Tone::Neutral;
}

} // namespace

// The context's timers must be set before this runs, since the debounce timer is created here. The
// closing render() puts the status, notice and list in their empty state.
SearchPalette::SearchPalette(AppContext& context, QWidget* window)
    : kit::Overlay(window, QStringLiteral("Recherche"))
    , m_context(context)
    , m_window(window)
    , m_field(new QLineEdit)
    , m_status(kit::plainLabel())
    , m_offlineNotice(kit::plainLabel(QStringLiteral("Hors-ligne : recherche limitée aux élèves de ce poste.")))
    , m_model(new kit::RecordsModel<Result>(
          {
              {QStringLiteral("Type"), [](const Result& r) { return r.type; }, badgeTone},
              {QStringLiteral("Résultat"), [](const Result& r) { return r.title; }},
              {QStringLiteral("Détail"), [](const Result& r) { return r.subtitle; }},
          },
          this))
    , m_view(new kit::RecordsView) {
    setObjectName(QStringLiteral("searchPalette"));
    setPanelWidth(640);

    auto* row = new QHBoxLayout;
    row->addWidget(new kit::IconView(QStringLiteral("search"), 20));
    m_field->setPlaceholderText(QStringLiteral("Rechercher un élève, un document (Cmd + K)..."));
    m_field->setAccessibleName(QStringLiteral("Rechercher un élève ou un document"));
    m_field->setClearButtonEnabled(true);
    row->addWidget(m_field, 1);
    QPushButton* close = kit::makeButton(QStringLiteral("Échap"), kit::ButtonKind::Ghost);
    close->setAccessibleName(QStringLiteral("Fermer la recherche (Échap)"));
    row->addWidget(close);
    body()->addLayout(row);

    m_status->setWordWrap(true);
    body()->addWidget(m_status);
    m_offlineNotice->setProperty("kitRole", "tertiary");
    body()->addWidget(m_offlineNotice);
    m_view->setModel(m_model);
    // Column 1 is the title, which takes the width the type and detail columns leave.
    m_view->setColumnStretch(1);
    m_view->setAccessibleName(QStringLiteral("Résultats de la recherche"));
    m_model->setRowTitle([](const Result& r) { return r.title; });
    body()->addWidget(m_view);

    // The ticket and text are read when the timer fires, not when it starts. As each edit stops
    // the timer and raises the ticket, the two belong to the same, latest text.
    m_debounce = m_context.timers->createTimer(debounceMs, [this] {
        m_searching = true;
        searchOnline(m_ticket, m_field->text());
    });
    m_debounce->setSingleShot(true);

    connect(m_field, &QLineEdit::textChanged, this, &SearchPalette::onTextEdited);
    connect(close, &QPushButton::clicked, this, &kit::Overlay::dismiss);
    // A new opening reads the machine's pupils afresh.
    connect(this, &kit::Overlay::dismissed, this, [this] { m_localPupils.reset(); });
    // Installed on the application, so the shortcut is caught whichever widget of the window has
    // the focus.
    qApp->installEventFilter(this);
    clearAtSessionEnd(m_context, this, &SearchPalette::clear);
    render();
}

SearchPalette::~SearchPalette() = default;

QString SearchPalette::text() const {
    return m_field->text();
}

// Returns to the state of a palette never used. The raised ticket discards an answer still on its
// way, and dropping the cached pupils keeps them from the next person.
void SearchPalette::clear() {
    ++m_ticket;
    m_debounce->stop();
    m_localPupils.reset();
    {
        // Without the blocker, emptying the field would run onTextEdited() in the middle of this
        // reset.
        const QSignalBlocker quiet(m_field);
        m_field->clear();
    }
    m_model->setRows({});
    m_error.clear();
    m_searching = m_searched = m_offline = false;
    dismiss();
    render();
}

bool SearchPalette::isShortcut(const QEvent* event) const {
    // The cast holds only for key events, so the caller has to test the event type first.
    const auto* key = static_cast<const QKeyEvent*>(event);
    // Qt reports the Mac's Command key as Control.
    return key->key() == Qt::Key_K && (key->modifiers() & Qt::ControlModifier) &&
           !(key->modifiers() & (Qt::AltModifier | Qt::ShiftModifier));
}

bool SearchPalette::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // The order of the tests matters: the object must be known to be a widget before the cast to
    // QWidget, and the event to be a key event before isShortcut(). The window test leaves the
    // application's other windows alone.
    if ((type == QEvent::KeyPress || type == QEvent::ShortcutOverride) && watched->isWidgetType() &&
        m_window && static_cast<QWidget*>(watched)->window() == m_window->window() && isShortcut(event)) {
        // Claimed before any field or shortcut sees it (a line edit reads
        // Ctrl+K as "delete to the end of the line").
        event->accept();
        // Qt may send a ShortcutOverride ahead of the key press. Both are claimed, but only the
        // press acts, so one keystroke opens the palette once; if it is open already, the text is
        // selected for retyping.
        if (type == QEvent::KeyPress) {
            if (!isOpen())
                open();
            m_field->setFocus(Qt::ShortcutFocusReason);
            m_field->selectAll();
        }
        return true;
    }
    return kit::Overlay::eventFilter(watched, event);
}

void SearchPalette::resizeEvent(QResizeEvent* event) {
    kit::Overlay::resizeEvent(event);
    // The card 15% below the top; its list scrolls past 60% of the height.
    layout()->setContentsMargins(24, height() * 15 / 100, 24, 24);
    m_view->setMaximumHeight(std::max(120, height() * 60 / 100));
}

void SearchPalette::onTextEdited() {
    // Makes an online search already sent stale, so its answer cannot replace what the new text
    // finds.
    ++m_ticket;
    m_debounce->stop();
    m_error.clear();
    m_searching = false;
    m_searched = false;
    const QString query = m_field->text().trimmed();
    // Without a network flag the palette counts as offline.
    m_offline = !m_context.network || !m_context.network->isOnline();
    // Counted without outer spaces: "a " is one character and searches nothing.
    if (query.size() < 2) {
        m_model->setRows({});
    } else if (m_offline) {
        searchOffline(query);
    } else {
        // Set before the request leaves, so the waiting text shows during the debounce too. The
        // previous rows stay in the model but are hidden as long as a status shows.
        m_searching = true;
        m_debounce->start();
    }
    render();
}

// Answers at once from memory and leaves the render() to its caller.
void SearchPalette::searchOffline(const QString& query) {
    m_searched = true;
    // Pupils are for a signed-in person only: the sign-in screen lists none.
    if (!m_context.auth || !m_context.auth->hasToken()) {
        m_model->setRows({});
        return;
    }
    // Read at the first offline search and reused for later keystrokes until the palette is
    // dismissed or cleared. An empty list counts as read too.
    if (!m_localPupils)
        m_localPupils = readLocalPupils(m_context);
    m_model->setRows(matchPupils(*m_localPupils, query));
}

// Turns the stored pupils into ready results, each with a folded text to match against. Without a
// database, or when the read throws, the list is empty and the search finds nothing.
QList<SearchPalette::LocalPupil> SearchPalette::readLocalPupils(const AppContext& context) {
    QList<LocalPupil> pupils;
    if (!context.db)
        return pupils;
    host::RowSet rows;
    try {
        rows = context.db->read(QString::fromLatin1(kPupilsSql));
    } catch (const std::exception& error) {
        qWarning().noquote() << "Recherche hors-ligne impossible :" << error.what();
        return pupils;
    }
    const int idColumn = rows.column("id"_L1), firstColumn = rows.column("first_name"_L1),
              lastColumn = rows.column("last_name"_L1), classColumn = rows.column("class_name"_L1);
    // Texts and ids as stored, a number as its digits, the way the server's are read.
    pupils.reserve(rows.size());
    for (const auto row : rows) {
        const QString id = row.idTextOrEmpty(idColumn);
        const QString first = row.idTextOrEmpty(firstColumn);
        const QString last = row.idTextOrEmpty(lastColumn);
        const QString classe = row.idTextOrEmpty(classColumn);
        const QString number = runtime::studentNumber(id);
        const QString name = last + QLatin1Char(' ') + first;
        // The detail is "class · number", or the number alone for a pupil without a class.
        const QString subtitle = classe.isEmpty() ? number : classe + QStringLiteral(" · ") + number;
        // Name and number are folded once here, so a keystroke only has to fold the query.
        pupils.append({{id, QStringLiteral("student"), name, subtitle},
                       kit::foldForSearch(name + QLatin1Char(' ') + number)});
    }
    return pupils;
}

// Keeps the pupils whose folded text contains each word of the query, in whatever order and also
// inside a word: "awa dia" finds "diallo awa". Results keep the order of the input list.
QList<SearchPalette::Result> SearchPalette::matchPupils(const QList<LocalPupil>& pupils, const QString& query,
                                                        int limit) {
    const QStringList words = kit::foldForSearch(query).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QList<Result> found;
    // With no words the test below would hold for each pupil, so a blank query is answered with
    // nothing.
    if (words.isEmpty())
        return found;
    for (const LocalPupil& pupil : pupils) {
        bool all = true;
        for (const QString& word : words) {
            if (!pupil.folded.contains(word)) {
                all = false;
                break;
            }
        }
        if (all) {
            found.append(pupil.result);
            if (found.size() >= limit)
                break;
        }
    }
    return found;
}

// The query is taken by value because the coroutine goes on after the timer callback has returned.
// The palette may be gone by then, hence the guarded pointer for everything after the wait.
QCoro::Task<> SearchPalette::searchOnline(quint64 ticket, QString query) {
    QPointer<SearchPalette> self(this);
    sync::ApiClient* api = m_context.api;
    QJsonValue answer;
    QString failure;
    bool failed = false;
    if (!api) {
        failed = true;
    } else {
        try {
            // Encoding keeps the text inside its parameter: "a&b" is sent as "a%26b" and cannot
            // start a second one.
            const QString path =
                QStringLiteral("/search?q=") + QString::fromLatin1(QUrl::toPercentEncoding(query));
            const sync::RequestOptions options;
            auto request = api->get(path, options);
            answer = co_await std::move(request);
        } catch (const sync::RequestFailure& error) {
            failed = true;
            failure = error.message();
        } catch (const std::exception& error) {
            failed = true;
            failure = QString::fromUtf8(error.what());
        }
    }
    // A later keystroke, a sign-out or a closed window makes this answer stale.
    if (!self || ticket != self->m_ticket)
        co_return;
    self->m_searching = false;
    self->m_searched = true;
    if (failed) {
        // Rows of an earlier search would otherwise stay in the model behind the error.
        self->m_model->setRows({});
        self->m_error = failure.isEmpty() ? failureFallback : failure;
    } else {
        const QJsonObject object = answer.toObject();
        // The list is taken from "results" if that is an array, else from "data". If neither is
        // one, the loop runs zero times and the palette reports no result.
        const QJsonValue list =
            object.value(QStringLiteral("results")).isArray() ? object.value(QStringLiteral("results"))
                                                              : object.value(QStringLiteral("data"));
        QList<Result> results;
        for (const QJsonValue& value : list.toArray()) {
            const QJsonObject r = value.toObject();
            results.append({idTextOrEmpty(r.value(QStringLiteral("id"))),
                            idTextOrEmpty(r.value(QStringLiteral("type"))),
                            idTextOrEmpty(r.value(QStringLiteral("title"))),
                            idTextOrEmpty(r.value(QStringLiteral("subtitle")))});
        }
        self->m_error.clear();
        self->m_model->setRows(std::move(results));
    }
    self->render();
}

// The first case that applies wins: an error, then a search under way, then a finished search
// without rows. An empty text means there is nothing to report, and render() shows the results
// only then.
QString SearchPalette::statusText() const {
    if (!m_error.isEmpty())
        return m_error;
    if (m_searching)
        return searchingText;
    if (m_searched && m_field->text().trimmed().size() >= 2 && m_model->rows().isEmpty())
        return QStringLiteral("Aucun résultat trouvé pour \"%1\"").arg(m_field->text());
    return {};
}

bool SearchPalette::showsOfflineNotice() const {
    // Asks for the label's own hidden flag; isVisible() would also be false whenever the palette
    // itself is closed.
    return !m_offlineNotice->isHidden();
}

void SearchPalette::render() {
    const QString status = statusText();
    m_status->setText(status);
    kit::setStyleProperty(m_status, "kitRole", m_error.isEmpty() ? QStringLiteral("secondary") : QStringLiteral("fieldError"));
    m_status->setVisible(!status.isEmpty());
    // The status and the results exclude each other, and the offline notice appears only along
    // with results.
    const bool showResults = status.isEmpty() && !m_model->rows().isEmpty();
    m_offlineNotice->setVisible(showResults && m_offline);
    m_view->setVisible(showResults);
}

} // namespace brevaro::shell
