/*
 * Tests the shared screen families with small concrete screens: a view fed by the server, a
 * multi-step wizard and the gallery pages. The server view tests script the replies and switch the
 * network on and off, then wait on isLoading() before they look at the page. The wizard tests keep
 * their answers in the session store under one key, which is how one step hands data to the next,
 * and follow navigation through a real router. Answers must be in the store before a later step is
 * built, or that step sends the user back to the start.
 */
#include "tests/screens/ScreenFixture.h"
#include "tests/support/Accessibility.h"
#include "tests/support/GalleryRender.h"
#include "ui/kit/Badge.h"
#include "ui/kit/Button.h"
#include "ui/kit/PageHeader.h"
#include "ui/kit/Style.h"
#include "ui/runtime/French.h"
#include "ui/screens/common/ServerViewScreen.h"
#include "ui/screens/common/WizardStep.h"
#include "ui/screens/common/gallery/FamiliesGallery.h"
#include "ui/shell/frame/Router.h"
#include "ui/sync/CachedView.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace brevaro;
using namespace brevaro::screens::common;
using brevaro::screens::testing::ScreenRig;
using Reply = brevaro::sync::testing::ScriptedServer::Reply;
using Request = brevaro::sync::testing::ScriptedServer::Request;

namespace {

// ---- server view ----------------------------------------------------------

const QByteArray kStrategiePath = "/api/v1/director/dashboard/strategique";

// Lists the "alertes" of its payload.
class AlertsScreen final : public ServerViewScreen {
public:
    AlertsScreen(shell::AppContext& context, const sync::CachedView& view)
        : ServerViewScreen(context, Page{QStringLiteral("Vue stratégique"), {}, {}, true, false},
                           View{&view, QStringLiteral("Chargement de la vue stratégique…"),
                                QStringLiteral("Actualiser"), QStringLiteral("Actualiser la vue stratégique")}) {
        // The layout has to exist before reload(), because showPayload() uses m_list unchecked.
        // The load starts from this constructor, where the virtual showPayload() already resolves
        // to the override below; during the base constructor it would not.
        m_list = new QVBoxLayout(content());
        reload();
    }
    QStringList alerts() const {
        QStringList texts;
        for (QLabel* l : content()->findChildren<QLabel*>())
            texts << l->text();
        return texts;
    }

protected:
    void showPayload(const QJsonValue& payload) override {
        // Empties the list first, or a reload would show "Solde SMS bas" twice. A layout item does
        // not own its widget, so both are deleted. The new labels need no parent, since the layout
        // gives them to content(), where alerts() finds them.
        while (QLayoutItem* item = m_list->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const QJsonValue& a : payload.toObject().value(QStringLiteral("alertes")).toArray())
            m_list->addWidget(new QLabel(a.toString()));
    }

private:
    QVBoxLayout* m_list = nullptr;
};

// The handler reads status and answer at each request, so a test changes the next reply by
// assigning them. They apply to kStrategiePath alone; other paths get a 503. views holds pointers
// into rig and is declared after it, so it is destroyed first.
struct ServerViewTest : ::testing::Test {
    ScreenRig rig{true};
    std::unique_ptr<sync::CachedViews> views;
    int status = 200;
    QByteArray answer = R"({"data":{"alertes":["Solde SMS bas"]}})";

    void SetUp() override {
        views = std::make_unique<sync::CachedViews>(&rig.local.db, rig.api.get(), &rig.t.storage, &rig.t.clock);
        rig.server.setHandler([this](const Request& request) {
            if (request.path == kStrategiePath)
                return Reply::json(status, answer);
            return Reply::json(503, R"({"message":"indisponible"})");
        });
    }
    std::unique_ptr<AlertsScreen> open() {
        auto screen = std::make_unique<AlertsScreen>(rig.ctx, views->strategie);
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading(); }, 10000));
        return screen;
    }
};

TEST_F(ServerViewTest, FreshOnlineThenTheSnapshotWithItsAgeOfflineAndTheDataKeptWhenALaterLoadFails) {
    auto screen = open();
    EXPECT_TRUE(screen->hasData());
    EXPECT_EQ(screen->alerts(), QStringList{"Solde SMS bas"});
    EXPECT_TRUE(screen->ageBadge()->isHidden());
    EXPECT_FALSE(screen->header()->isOfflineShown());

    // The network goes: the screen reads its snapshot again, by itself.
    rig.t.network.setOnline(false);
    // qWaitFor() tests its condition at once, so this relies on the reload having begun when
    // setOnline() returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading(); }, 10000));
    EXPECT_TRUE(screen->result().fromCache);
    EXPECT_EQ(screen->alerts(), QStringList{"Solde SMS bas"});
    ASSERT_FALSE(screen->ageBadge()->isHidden());
    const QString fetchedAt = *screen->result().fetchedAt;
    EXPECT_EQ(screen->ageBadge()->text(), ServerViewScreen::snapshotAgeText(fetchedAt, false));
    EXPECT_TRUE(screen->ageBadge()->text().endsWith(QStringLiteral(" · hors ligne")));
    EXPECT_TRUE(screen->header()->isOfflineShown());

    // Online again, the server fails: the snapshot, marked as cache.
    status = 500;
    // The failing reply is in place before setOnline(true), since coming back online starts the
    // reload by itself.
    answer = R"({"message":"panne"})";
    rig.t.network.setOnline(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading(); }, 10000));
    EXPECT_TRUE(screen->ageBadge()->text().endsWith(QStringLiteral(" · cache")));
    EXPECT_EQ(screen->alerts(), QStringList{"Solde SMS bas"});
}

TEST_F(ServerViewTest, WithoutDataTheErrorAndARetryThatAssistiveTechnologiesCanPress) {
    rig.t.network.setOnline(false);
    auto screen = open();
    EXPECT_FALSE(screen->hasData());
    EXPECT_EQ(screen->errorText(), sync::CachedView::offlineNoDataMessage);
    EXPECT_EQ(rig.server.countFor(kStrategiePath), 0);

    // The retry is reached with Tab and pressed through its action interface.
    rig.t.network.setOnline(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading(); }, 10000));
    ASSERT_TRUE(screen->hasData());
    status = 500;
    answer = R"({"message":"panne"})";
    // A school with no snapshot yet: a fresh screen on another view fails.
    auto failing = std::make_unique<AlertsScreen>(rig.ctx, views->pedagogie);
    // This view asks for another path and so gets the handler's 503, which is why the text is
    // "indisponible" and not "panne".
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failing->isLoading(); }, 10000));
    EXPECT_EQ(failing->errorText(), QStringLiteral("indisponible")); // the server's own message
    ASSERT_TRUE(brevaro::support::activate(failing.get()));
    failing->refreshButton()->setFocus();
    const QString retryName = QStringLiteral("Réessayer le chargement : Vue stratégique");
    ASSERT_TRUE(brevaro::support::tabTo(retryName));
    QAccessibleInterface* retry = brevaro::support::findAccessible(failing.get(), retryName);
    ASSERT_NE(retry, nullptr);
    // The first load has already been counted, so the retry is proved by exactly one more request.
    const int before = rig.server.countFor("/api/v1/director/dashboard/pedagogie-suivi");
    EXPECT_TRUE(brevaro::support::pressAccessible(retry));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return rig.server.countFor("/api/v1/director/dashboard/pedagogie-suivi") == before + 1; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !failing->isLoading(); }, 10000));
}

TEST_F(ServerViewTest, AnAnswerAfterTheScreenWasLeftIsDropped) {
    rig.server.setHandler([](const Request&) {
        return Reply{Reply::Kind::Respond, 200, R"({"data":{"alertes":["tard"]}})", 200};
    });
    auto screen = std::make_unique<AlertsScreen>(rig.ctx, views->strategie);
    // The load must still be running here, or destroying the screen would not test a late answer.
    ASSERT_TRUE(screen->isLoading());
    screen.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.server.countFor(kStrategiePath) == 1; }, 5000));
    QTest::qWait(400); // the answer arrives and finds no screen: nothing happens
    // The answer is lost for the screen only: the view still stored it, so the next visit has a
    // snapshot to show.
    EXPECT_EQ(views->strategie.load(3)->payload.toObject().value("alertes").toArray().first().toString(),
              QStringLiteral("tard"));
}

// ---- wizard ---------------------------------------------------------------

const QString kKey = QStringLiteral("inscription_wizard_v1");

// The second and the last step of a three-step wizard.
class ClassStep final : public WizardStep {
public:
    // Step 2 of 3 gives the "Étape 2/3" subtitle. The two names listed last are the answers that
    // must already be stored for the step to be admitted; without them it goes to "/inscriptions".
    explicit ClassStep(shell::AppContext& context)
        : WizardStep(context, Page{QStringLiteral("Classe et contact"), QStringLiteral("Classe et téléphone"), {}, true, false},
                     Step{2, 3, kKey, QStringLiteral("/inscriptions"),
                          {QStringLiteral("first_name"), QStringLiteral("last_name")}}) {
        m_phone = new QLineEdit;
        m_phone->setAccessibleName(QStringLiteral("Téléphone parent"));
        body()->addWidget(m_phone);
        m_next = kit::makeButton(QStringLiteral("Continuer →"), kit::ButtonKind::Primary);
        m_next->setAccessibleName(QStringLiteral("Continuer vers la confirmation"));
        connect(m_next, &QPushButton::clicked, this, [this] {
            // Stored before goTo(), so the answer is in the session when the next step reads it.
            // The trim turns " 0700000000 " into "0700000000".
            state().merge({{QStringLiteral("telephone_parent"), m_phone->text().trimmed()}});
            goTo(QStringLiteral("/inscriptions/confirmation"));
        });
        body()->addWidget(m_next);
    }
    QLineEdit* phone() const { return m_phone; }

private:
    QLineEdit* m_phone;
    QPushButton* m_next;
};

class ConfirmStep final : public WizardStep {
public:
    int writes = 0;
    bool failing = false;
    QString lastFailure;

    explicit ConfirmStep(shell::AppContext& context)
        : WizardStep(context, Page{QStringLiteral("Confirmation"), {}, {}, true, false},
                     Step{3, 3, kKey, QStringLiteral("/inscriptions"),
                          {QStringLiteral("first_name"), QStringLiteral("last_name")}}) {}

protected:
    // An exception thrown here is kept in the task and reaches finishedWith() as its text. The
    // body never suspends, so the tests can check the outcome right after finish(), without
    // running the event loop. writes counts successes only, as the throw comes before it.
    QCoro::Task<> complete(QJsonObject state) override {
        if (failing)
            throw std::runtime_error("disque plein");
        ++writes;
        EXPECT_EQ(state.value("last_name").toString(), QStringLiteral("KONÉ"));
        co_return;
    }
    void finishedWith(bool, const QString& failure) override { lastFailure = failure; }
};

shell::RouteTable wizardRoutes() {
    shell::RouteTable table;
    for (const char* pattern : {"/inscriptions", "/inscriptions/classe", "/inscriptions/confirmation"})
        table.add(QString::fromUtf8(pattern));
    return table;
}

// A frame stand-in: the router screens find above them.
struct RoutedHost {
    // The order matters: router receives the address of table, so table is built first. host comes
    // last and is destroyed first, taking its screens with it while the router still exists.
    shell::RouteTable table;
    shell::Router router;
    QWidget host;
    explicit RoutedHost(const QString& address)
        : table(wizardRoutes())
        , router(&table, address) {
        host.setProperty("brevaroRouter", QVariant::fromValue<QObject*>(&router));
        new QVBoxLayout(&host);
    }
    // Adding the screen to the layout makes host its parent, which puts the router property within
    // its reach and passes ownership to host. Callers must not delete the pointer they get back.
    template <typename S>
    S* mount(S* screen) {
        host.layout()->addWidget(screen);
        return screen;
    }
};

TEST(WizardState, MergesRemovesBlanksAndReadsGarbageAsEmpty) {
    runtime::MemoryKeyValueStore session;
    WizardState state(&session, kKey);
    EXPECT_EQ(state.read(), QJsonObject());
    state.merge({{"first_name", "Aïcha"}, {"last_name", "KONÉ"}, {"date_naissance", "2014-03-02"}});
    EXPECT_TRUE(state.holds({"first_name", "last_name"}));
    // A blank value removes a key: the empty date deletes the stored one, while the null class and
    // the phone of two spaces are not kept. The two names are untouched, since merge() changes the
    // keys it is given and no others.
    state.merge({{"date_naissance", ""}, {"class_id", QJsonValue::Null}, {"telephone_parent", "  "}});
    EXPECT_EQ(state.read(), (QJsonObject{{"first_name", "Aïcha"}, {"last_name", "KONÉ"}}));
    EXPECT_TRUE(session.contains(kKey));
    session.write(kKey, QStringLiteral("{pas du json"));
    EXPECT_EQ(state.read(), QJsonObject());
    EXPECT_FALSE(state.holds({"first_name"}));
    state.clear();
    EXPECT_FALSE(session.contains(kKey));
}

TEST(WizardFamily, ALaterStepWithoutItsAnswersGoesBackToTheFirstInPlaceOfItsEntry) {
    ScreenRig rig;
    RoutedHost frame(QStringLiteral("/inscriptions/classe"));
    auto* step = frame.mount(new ClassStep(rig.ctx));
    EXPECT_FALSE(step->isAdmitted());
    EXPECT_EQ(step->header()->subtitle(), QStringLiteral("Étape 2/3 — Classe et téléphone"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame.router.currentPath() == "/inscriptions"; }, 2000));
    // One entry shows that the address was replaced and not added; otherwise going back would
    // return to the refused step.
    EXPECT_EQ(frame.router.entries(), QStringList{"/inscriptions"});
}

TEST(WizardFamily, TheKeyboardAndAssistiveTechnologiesTakeAStepForward) {
    ScreenRig rig;
    // A temporary object is enough, because the answers live in the session store and not in
    // WizardState.
    WizardState(&rig.t.session, kKey).merge({{"first_name", "Aïcha"}, {"last_name", "KONÉ"}});
    RoutedHost frame(QStringLiteral("/inscriptions/classe"));
    auto* step = frame.mount(new ClassStep(rig.ctx));
    ASSERT_TRUE(step->isAdmitted());
    ASSERT_TRUE(brevaro::support::activate(&frame.host));
    step->phone()->setFocus();
    QTest::keyClicks(step->phone(), QStringLiteral(" 0700000000 "));
    ASSERT_TRUE(brevaro::support::tabTo(QStringLiteral("Continuer vers la confirmation")));
    QAccessibleInterface* next =
        brevaro::support::findAccessible(&frame.host, QStringLiteral("Continuer vers la confirmation"));
    ASSERT_TRUE(brevaro::support::pressAccessible(next));
    // A press through the action interface clicks on the next turn of the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame.router.currentPath() == "/inscriptions/confirmation"; }, 2000));
    EXPECT_EQ(WizardState(&rig.t.session, kKey).read().value("telephone_parent").toString(),
              QStringLiteral("0700000000"));
}

TEST(WizardFamily, TheLastStepSavesOnceAndAFailureKeepsTheState) {
    ScreenRig rig;
    WizardState state(&rig.t.session, kKey);
    state.merge({{"first_name", "Aïcha"}, {"last_name", "KONÉ"}});

    ConfirmStep failing(rig.ctx);
    failing.failing = true;
    failing.finish();
    EXPECT_EQ(failing.lastFailure, QStringLiteral("disque plein"));
    EXPECT_TRUE(state.holds({"first_name", "last_name"}));
    // The step must leave its busy state after a failure, so that the user can try again with the
    // answers kept.
    EXPECT_FALSE(failing.isFinishing());

    ConfirmStep step(rig.ctx);
    step.finish();
    EXPECT_EQ(step.writes, 1);
    // Success removes the key itself, which is what makes the second finish() below do nothing.
    EXPECT_FALSE(rig.t.session.contains(kKey));
    // The emptied state allows no second save.
    step.finish();
    EXPECT_EQ(step.writes, 1);
}

// ---- gallery --------------------------------------------------------------

TEST(FamiliesGallery, RendersItsPages) {
    kit::applyStyle(*qApp); // as the application shows them
    const QList<kit::gallery::Section> sections = gallery::buildSections();
    ASSERT_EQ(sections.size(), 5);
    for (const kit::gallery::Section& section : sections) {
        const QImage image = brevaro::support::renderGalleryPage(section);
        ASSERT_FALSE(image.isNull()) << section.name.toStdString();
        // More than 50 sampled colours rules out a blank page, and the pixel near the top left
        // corner must be exactly RGB 250, 248, 244. The section name in the message tells which
        // page failed.
        EXPECT_GT(brevaro::support::sampledColours(image), 50) << section.name.toStdString();
        EXPECT_EQ(QColor(image.pixel(2, 2)), QColor(0xfa, 0xf8, 0xf4)) << section.name.toStdString();
    }
}

} // namespace
