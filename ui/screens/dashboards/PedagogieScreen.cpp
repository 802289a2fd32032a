/*
 * Draws the pedagogical dashboard from two independent sources: the cached view and a count of
 * pending tasks asked from the API. The constructor starts both, and either may finish first. A
 * view arriving leads to build(), which leaves the tasks tile out while m_tasks is unset; a count
 * arriving is stored in m_tasks and followed by rebuild(), which does nothing until there is a
 * view. Each build recreates the sections from the JSON, so the screen keeps no widget pointers
 * between builds.
 */
#include "ui/screens/dashboards/PedagogieScreen.h"

#include "ui/kit/Card.h"
#include "ui/kit/Charts.h"
#include "ui/shell/AppContext.h"
#include "ui/shell/session/AuthSession.h"
#include "ui/shell/session/Roles.h"
#include "ui/sync/ApiClient.h"
#include "ui/sync/CachedView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

namespace brevaro::screens::dashboards {

using namespace figures;
using kit::Tone;

namespace {

const QString kTasksTitle = QStringLiteral("Instructions des bureaux");

// A figure box: red when its danger holds, else gold when its warning holds,
// else green when it marks a success, else plain ink.
struct Box {
    // The flags default to false so that a caller names only the one that applies, as in {.danger
    // = late > 0}.
    bool danger = false;
    bool warning = false;
    bool success = false;
};
// The order of the tests is the priority. With late = 3, {.danger = late > 0} gives Red; with late
// = 0 no flag is set and the empty result leaves the tile without a tone.
std::optional<Tone> toneOf(Box box) {
    if (box.danger)
        return Tone::Red;
    if (box.warning)
        return Tone::Gold;
    if (box.success)
        return Tone::Green;
    return std::nullopt;
}

// Trusts the server's own flag instead of comparing the mark with 10. A missing or non-boolean
// flag reads as false and gives green.
Tone markTone(const QJsonObject& result) {
    return result.value(QStringLiteral("en_difficulte")).toBool() ? Tone::Red : Tone::Green;
}

// Clicking anywhere on the tile opens what its link opens.
class ClickOpens : public QObject {
public:
    // The parent is the watched tile, so the filter is deleted with it. The link is only borrowed
    // and must live as long; it sits in the same tile.
    ClickOpens(QPushButton* link, QObject* parent)
        : QObject(parent)
        , m_link(link) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // Going through the button's own click keeps the navigation in one place, link().
            // Returning true stops the tile from handling the release as well; other events and
            // other mouse buttons pass through.
            m_link->click();
            return true;
        }
        return false;
    }

private:
    QPushButton* m_link;
};

} // namespace

// Accepts the answer bare or wrapped in a "data" object, and counts distinct keys: items keyed a,
// a, b plus one without a key give 2. An answer of another shape gives 0, not an error.
int PedagogieScreen::countTasks(const QJsonValue& answer) {
    QJsonObject body = answer.toObject();
    if (body.value(QStringLiteral("data")).isObject())
        body = body.value(QStringLiteral("data")).toObject();
    QSet<QString> keys;
    for (const QJsonValue& item : listAt(body, QStringLiteral("items"))) {
        const QString key = textAt(item.toObject(), QStringLiteral("item_key"));
        if (!key.isEmpty())
            keys.insert(key);
    }
    return int(keys.size());
}

QString PedagogieScreen::tasksAddress() {
    // The inner path and label are percent-encoded because they are values of a query: the slash,
    // the space and the accented letter must not be read as part of the outer address.
    return QStringLiteral("/page-web?path=%2Ftoday&label=Mes%20t%C3%A2ches");
}

PedagogieScreen::PedagogieScreen(shell::AppContext& context, QWidget* parent)
    : DashboardScreen(context,
                      Frame{QStringLiteral("Suivi pédagogique"), QStringLiteral("Tableau de bord du Directeur des Études"),
                            context.views ? &context.views->pedagogie : nullptr,
                            QStringLiteral("Chargement du suivi pédagogique…"),
                            QStringLiteral("Actualiser le suivi pédagogique")},
                      parent) {
    // Started here and not in the base constructor because calls to build() only reach this class
    // once the base part is complete.
    reload();
    // The returned task is not awaited, so the coroutine runs on by itself; it has to catch its
    // own errors and check that the screen still exists.
    loadTasks();
}

QCoro::Task<> PedagogieScreen::loadTasks() {
    // Without a session or for other roles no request is sent, and m_tasks stays unset, so the
    // tile never appears.
    const bool director = context().auth && shell::isDirectorOnly(context().auth->currentUser());
    if (!director || !isOnline() || !context().api)
        co_return;
    // The screen can be closed while the request is pending. The guarded pointer then turns null,
    // and no member may be touched after the wait before it has been checked.
    QPointer<PedagogieScreen> self(this);
    // Stays empty when the request fails, which differs from 0: a failure shows no tile, an answer
    // without tasks shows a tile reading 0.
    std::optional<int> count;
    try {
        const QJsonValue answer = co_await context().api->get(QStringLiteral("/me/today?limit=5"));
        count = countTasks(answer);
    } catch (const std::exception&) {
        // The tile is a convenience: without its answer it is simply not there.
    }
    if (!self || !count)
        co_return;
    m_tasks = count;
    // Redraws at once if the view is already on screen; otherwise the stored count waits for the
    // first build.
    rebuild();
}

// The call order is the order on screen, as each builder appends to the same layout, which
// showPayload() has just emptied. The tasks tile takes its figure from m_tasks, the others from
// the view.
void PedagogieScreen::build(const QJsonObject& view) {
    questionCard(QStringLiteral("Les élèves apprennent-ils réellement, les professeurs font-ils leur travail, les "
                                "classes progressent-elles\u00a0?"));
    buildTasksTile();
    buildAdministrative(view);
    buildOverview(view);
    buildResults(view);
    buildStruggling(view);
    buildTeachers(view);
    buildExamClasses(view);
}

void PedagogieScreen::buildTasksTile() {
    if (!m_tasks)
        return;
    auto* tile = new kit::Card;
    tile->setObjectName(QStringLiteral("tasksTile"));
    // Gold marks work that is waiting; a count of 0 keeps the card's ordinary look.
    if (*m_tasks > 0)
        tile->setVariant(QStringLiteral("gold"));
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    texts->addWidget(plain(kTasksTitle, QStringLiteral("eyebrow")));
    texts->addWidget(plain(QString::number(*m_tasks), QStringLiteral("display")));
    row->addLayout(texts, 1);
    // The accessible name carries the count too: with 3 tasks it reads "Instructions des bureaux :
    // 3 — ouvrir Mes tâches".
    QPushButton* open = link(QStringLiteral("Mes tâches →"),
                             kTasksTitle + QStringLiteral(" : ") + QString::number(*m_tasks) +
                                 QStringLiteral(" — ouvrir Mes tâches"),
                             tasksAddress());
    row->addWidget(open, 0, Qt::AlignVCenter);
    tile->body()->addLayout(row);
    tile->setCursor(Qt::PointingHandCursor);
    // Needs the link created above, which is why the filter is installed last. The tile owns the
    // filter and takes it along at the next rebuild.
    tile->installEventFilter(new ClickOpens(open, tile));
    sectionsLayout()->addWidget(tile);
}

void PedagogieScreen::buildAdministrative(const QJsonObject& view) {
    // An absent section is left out altogether. The test looks at the raw value because objectAt()
    // would return an empty object, and the card would then show misleading zeros.
    if (!view.value(QStringLiteral("situation_administrative_scolarite")).isObject())
        return;
    const QJsonObject situation = objectAt(view, QStringLiteral("situation_administrative_scolarite"));
    kit::Card* card = addSection(QStringLiteral("Situation administrative et scolarité"));
    card->headerActions()->addWidget(link(QStringLiteral("Voir les élèves non à jour →"),
                                          QStringLiteral("Voir les élèves non à jour de scolarité"),
                                          QStringLiteral("/debiteurs")));
    card->addWidget(emptyText(QStringLiteral("Lecture seule — pour organiser la pédagogie.")));
    // These three are read as numbers first because each one serves twice, as the text of its tile
    // and as the condition for its tone.
    const double without = numberAt(situation, QStringLiteral("eleves_sans_inscription"));
    const double late = numberAt(situation, QStringLiteral("eleves_non_a_jour"));
    const double parents = numberAt(situation, QStringLiteral("parents_a_orienter"));
    // Six tiles at three per row make two rows. The up-to-date tile is green whatever its value,
    // while the enrolled total and the amount due carry no tone.
    card->addWidget(tiles(
        {tile(QStringLiteral("Élèves inscrits"), countAt(situation, QStringLiteral("eleves_inscrits"))),
         tile(QStringLiteral("Sans inscription"), countText(without), toneOf({.warning = without > 0})),
         tile(QStringLiteral("À jour de scolarité"), countAt(situation, QStringLiteral("eleves_a_jour")),
              toneOf({.success = true})),
         tile(QStringLiteral("Non à jour"), countText(late), toneOf({.danger = late > 0})),
         tile(QStringLiteral("Reste global (non à jour)"), amountAt(situation, QStringLiteral("reste_global_non_a_jour"))),
         tile(QStringLiteral("Parents à orienter"), countText(parents), toneOf({.warning = parents > 0}))},
        3));
}

void PedagogieScreen::buildOverview(const QJsonObject& view) {
    // Unlike the administrative section this card is always drawn: if the member is missing, the
    // counts read 0 and the average shows a dash.
    const QJsonObject overview = objectAt(view, QStringLiteral("vue_generale"));
    kit::Card* card = addSection(QStringLiteral("Vue générale"));
    card->addWidget(tiles({tile(QStringLiteral("Classes actives"), countAt(overview, QStringLiteral("nombre_classes"))),
                           tile(QStringLiteral("Effectif total"), countAt(overview, QStringLiteral("effectif_total"))),
                           tile(QStringLiteral("Moyenne générale"),
                                markAt(overview, QStringLiteral("moyenne_generale_ecole"))),
                           tile(QStringLiteral("Professeurs actifs"),
                                countAt(overview, QStringLiteral("professeurs_actifs")))}));
}

void PedagogieScreen::buildResults(const QJsonObject& view) {
    QHBoxLayout* row = addRow();
    // The two cards differ only in texts and JSON keys, so one loop builds both from this table.
    // `list` names the array in the view and `member` the object inside each entry that holds the
    // name and the average.
    struct Side {
        QString title;
        QString list;
        QString member;
        QString chart;
        bool withHeadcount;
    };
    const Side sides[] = {
        {QStringLiteral("Résultats par classe"), QStringLiteral("resultats_par_classe"), QStringLiteral("classe"),
         QStringLiteral("Moyennes par classe"), true},
        {QStringLiteral("Résultats par matière"), QStringLiteral("resultats_par_matiere"), QStringLiteral("matiere"),
         QStringLiteral("Moyennes par matière"), false},
    };
    for (const Side& side : sides) {
        kit::Card* card = addSection(side.title, row);
        const QJsonArray results = listAt(view, side.list);
        QList<kit::BarList::Bar> bars;
        // At most 12 entries, in the order received; with 15 results the last three appear neither
        // as lines nor as bars. The explicit qsizetype is needed because 12 is an int and std::min
        // wants both arguments of one type.
        for (qsizetype i = 0; i < std::min<qsizetype>(12, results.size()); ++i) {
            const QJsonObject result = objectAt(results[i].toObject(), side.member);
            QString name = textAt(result, QStringLiteral("nom"));
            if (name.isEmpty())
                name = QStringLiteral("—");
            const QString mark = markAt(result, QStringLiteral("moyenne"));
            // Classes show their size, for instance "6e A (32 élèves)"; subjects show the name
            // alone.
            const QString label =
                side.withHeadcount
                    ? name + QStringLiteral(" (") + countAt(result, QStringLiteral("effectif")) + QStringLiteral(" élèves)")
                    : name;
            card->addWidget(listLine(plain(label), figureText(mark, markTone(result))));
            // An entry without an average keeps its line, with a dash, but gets no bar, since a
            // bar at 0 would look like a real mark.
            if (const std::optional<double> average = numberOf(result.value(QStringLiteral("moyenne"))))
                bars.append({name, *average, mark, markTone(result)});
        }
        if (results.isEmpty())
            card->addWidget(emptyText(QStringLiteral("Aucune moyenne calculée.")));
        // Tested on the bars, not the results: when no listed entry has an average, the lines
        // stand without an empty chart.
        if (!bars.isEmpty())
            card->addWidget(marksChart(side.chart, bars));
        // The two cards sit side by side and may differ in length; the stretch keeps the shorter
        // one's lines at the top.
        card->body()->addStretch(1);
    }
}

void PedagogieScreen::buildStruggling(const QJsonObject& view) {
    const QJsonObject struggling = objectAt(view, QStringLiteral("eleves_en_difficulte"));
    kit::Card* card = addSection(QStringLiteral("Élèves en difficulté"));
    // Both totals are sent by the server and not counted from the list below, which is cut at 8
    // pupils, so they can be larger than the number of lines.
    const double under10 = numberAt(struggling, QStringLiteral("moins_de_10"));
    const double under8 = numberAt(struggling, QStringLiteral("moins_de_8"));
    card->addWidget(tiles({tile(QStringLiteral("Moyenne < 10"), countText(under10), toneOf({.warning = under10 > 0})),
                           tile(QStringLiteral("Moyenne < 8 (urgent)"), countText(under8), toneOf({.danger = under8 > 0}))},
                          2));
    const QJsonArray pupils = listAt(struggling, QStringLiteral("liste"));
    for (qsizetype i = 0; i < std::min<qsizetype>(8, pupils.size()); ++i) {
        const QJsonObject pupil = pupils[i].toObject();
        // Red without a test, because being in this list already means the pupil is struggling.
        card->addWidget(pupilLine(pupil, figureText(markAt(pupil, QStringLiteral("moyenne")), Tone::Red)));
    }
}

void PedagogieScreen::buildTeachers(const QJsonObject& view) {
    const QJsonObject teachers = objectAt(view, QStringLiteral("professeurs"));
    kit::Card* card = addSection(QStringLiteral("Professeurs"));
    const double late = numberAt(teachers, QStringLiteral("evaluations_notes_en_retard"));
    const double absent = numberAt(teachers, QStringLiteral("absences_enseignants_jour"));
    // Late marks are a warning and absences a danger, each only above 0. The alerts tile has no
    // tone at any value.
    card->addWidget(tiles({tile(QStringLiteral("Notes en retard"), countText(late), toneOf({.warning = late > 0})),
                           tile(QStringLiteral("Absents aujourd'hui"), countText(absent), toneOf({.danger = absent > 0})),
                           tile(QStringLiteral("Alertes non traitées"),
                                countAt(teachers, QStringLiteral("alertes_pointage_non_traitees")))},
                          3));
}

void PedagogieScreen::buildExamClasses(const QJsonObject& view) {
    // Left out when the view has no such object, as in buildAdministrative(). An object with an
    // empty class list still draws the card, with the text at the end.
    if (!view.value(QStringLiteral("classes_examen")).isObject())
        return;
    const QJsonObject exams = objectAt(view, QStringLiteral("classes_examen"));
    kit::Card* card = addSection(QStringLiteral("Classes d'examen"));
    card->addWidget(tiles({tile(QStringLiteral("Effectif total"), countAt(exams, QStringLiteral("effectif_total"))),
                           tile(QStringLiteral("Moyenne générale"), markAt(exams, QStringLiteral("moyenne_generale")))},
                          2));
    const QJsonArray classes = listAt(exams, QStringLiteral("classes"));
    for (const QJsonValue& value : classes) {
        const QJsonObject entry = value.toObject();
        const QJsonObject klass = objectAt(entry, QStringLiteral("classe"));
        // className() takes the outer entry because it looks up `classe` itself, while level, size
        // and average are read from the inner object. These lines are not capped, and their marks
        // carry no tone.
        card->addWidget(listLine(plain(className(entry) + QStringLiteral(" (") + textAt(klass, QStringLiteral("niveau")) +
                                       QStringLiteral(", ") + countAt(klass, QStringLiteral("effectif")) +
                                       QStringLiteral(" élèves)")),
                                 figureText(markAt(klass, QStringLiteral("moyenne")))));
    }
    if (classes.isEmpty())
        card->addWidget(emptyText(QStringLiteral("Aucune classe d'examen identifiée.")));
}

} // namespace brevaro::screens::dashboards
