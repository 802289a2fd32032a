// The assistant panel over a real window: what is sent, the shapes of answer
// and failure it turns into messages, citations as chips, and a
// conversation that outlives closing but not a sign-out.

#include "tests/screens/ReferenceSchool.h"
#include "ui/shell/AssistantPanel.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

using brevaro::screens::testing::ScreenRig;
using brevaro::shell::AssistantPanel;
using Reply = brevaro::sync::testing::ScriptedServer::Reply;

namespace {

// The panel is both a child of the window and owned by the pointer. Members are destroyed in
// reverse order, so the panel goes first and leaves the window's list of children; with the two
// members swapped, the window would delete it and the pointer would delete it again.
struct PanelWindow {
    QWidget window;
    std::unique_ptr<AssistantPanel> panel;

    explicit PanelWindow(ScreenRig& rig) {
        window.resize(1100, 720);
        panel = std::make_unique<AssistantPanel>(rig.ctx, &window);
        window.show();
        panel->open();
    }
    // Types and sends a question, then waits for its answer.
    bool ask(const QString& question) {
        panel->field()->insert(question);
        panel->sendButton()->click();
        // False after ten seconds without an answer, which is why callers assert on the result.
        // The click has to set the awaiting state before it returns, or this wait would end at
        // once.
        return QTest::qWaitFor([&] { return !panel->isAwaiting(); }, 10000);
    }
    // The greeting keeps the list from being empty. The reference points into the panel's list, so
    // read it before the next question adds to it.
    const AssistantPanel::Message& last() const { return panel->messages().last(); }
};

// Message ids are the rig's clock in milliseconds, as text. The tests compare them exactly, so
// that clock must stand still while an answer is on its way.
QString nowMs(const ScreenRig& rig, qint64 plus = 0) {
    return QString::number(rig.t.clock.now().toMSecsSinceEpoch() + plus);
}

} // namespace

TEST(AssistantPanel, SendsTheQuestionAsTypedAndGuardsTheSendButton) {
    ScreenRig rig(true);
    // The 300 ms delay holds the answer back long enough to look at the panel while it waits.
    rig.server.setHandler([](const auto&) { return Reply{Reply::Kind::Respond, 200, R"({"answer":"Oui."})", 300}; });
    PanelWindow w(rig);
    ASSERT_EQ(w.panel->messages().size(), 1);
    EXPECT_EQ(w.panel->messages().first().content, AssistantPanel::greeting);
    EXPECT_FALSE(w.panel->sendButton()->isEnabled());

    QTest::keyClicks(w.panel->field(), "   ");
    EXPECT_FALSE(w.panel->sendButton()->isEnabled());
    w.panel->send(); // blank after trimming: ignored
    EXPECT_EQ(w.panel->messages().size(), 1);

    w.panel->field()->clear();
    w.panel->field()->insert("  Combien d'élèves ?");
    ASSERT_TRUE(w.panel->sendButton()->isEnabled());
    w.panel->sendButton()->click();
    EXPECT_TRUE(w.panel->isAwaiting());
    EXPECT_EQ(w.panel->field()->text(), QString());
    // With text in the field, only the pending answer can explain the disabled button below.
    QTest::keyClicks(w.panel->field(), "Et encore ?");
    EXPECT_FALSE(w.panel->sendButton()->isEnabled()); // an answer is awaited
    ASSERT_EQ(w.panel->messages().size(), 2);
    EXPECT_EQ(w.panel->messages().at(1).role, "user");
    EXPECT_EQ(w.panel->messages().at(1).id, nowMs(rig));
    EXPECT_EQ(w.panel->messages().at(1).content, "  Combien d'élèves ?");

    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.panel->isAwaiting(); }, 10000));
    // "Et encore ?" is still in the field, so the button comes back without further typing.
    EXPECT_TRUE(w.panel->sendButton()->isEnabled());
    ASSERT_EQ(rig.server.requests().size(), 1);
    EXPECT_EQ(rig.server.requests().first().path, "/api/v1/assistant/chat");
    // Comparing the whole object also catches an extra key, and shows that the two leading spaces
    // reach the server untrimmed.
    EXPECT_EQ(QJsonDocument::fromJson(rig.server.requests().first().body).object(),
              (QJsonObject{{"message", "  Combien d'élèves ?"}}));
}

TEST(AssistantPanel, EachShapeOfAnswerOrFailureBecomesOneAssistantMessage) {
    // In the first row both keys are present and answer wins over message; the third has neither
    // and gets the fallback sentence; the 503 row gets its message behind "Erreur : ".
    const struct {
        int status;
        const char* body;
        const char* id; // empty: now + 1 ms
        const char* content;
    } cases[] = {
        {200, R"({"request_id":"req-1","answer":"Ligne 1\nLigne 2","message":"ignoré"})", "req-1", "Ligne 1\nLigne 2"},
        {200, R"({"message":"Seulement le message"})", "", "Seulement le message"},
        {200, R"({"success":true})", "", "Je n'ai pas pu générer de réponse."},
        {503, R"({"message":"Assistant en maintenance."})", "", "Erreur : Assistant en maintenance."},
    };
    for (const auto& c : cases) {
        // A new rig for each row, so three messages mean the greeting, the question and its one
        // answer.
        ScreenRig rig(true);
        rig.server.setHandler([&](const auto&) { return Reply::json(c.status, c.body); });
        PanelWindow w(rig);
        ASSERT_TRUE(w.ask("Question"));
        ASSERT_EQ(w.panel->messages().size(), 3) << c.body;
        EXPECT_EQ(w.last().role, "assistant");
        // Without a request_id the answer takes the clock plus 1 ms, which keeps its id apart from
        // that of the question, sent at the same instant of the rig's clock.
        EXPECT_EQ(w.last().id, *c.id ? QString::fromUtf8(c.id) : nowMs(rig, 1)) << c.body;
        EXPECT_EQ(w.last().content, QString::fromUtf8(c.content)) << c.body;
        // Shown as plain text with its line breaks.
        bool shown = false;
        for (QLabel* label : w.panel->findChildren<QLabel*>())
            shown = shown || (label->text() == w.last().content && label->textFormat() == Qt::PlainText);
        EXPECT_TRUE(shown) << c.body;
    }
}

TEST(AssistantPanel, AnswersFromTheReferenceSchoolCiteTheirSourcesAsChips) {
    brevaro::screens::testing::SignedInSchool school;
    // The question has to name a pupil the school really has, so the first one is taken from a
    // sync pull.
    const QJsonObject pupil = school.http->get("/api/v1/desktop/sync/pull", school.headers)
                                  .json()
                                  .value("data")
                                  .toObject()
                                  .value("students")
                                  .toArray()
                                  .first()
                                  .toObject();

    PanelWindow w(*school.rig);
    ASSERT_TRUE(w.ask(QStringLiteral("Où en est %1 %2 ?")
                          .arg(pupil.value("first_name").toString(), pupil.value("last_name").toString())));
    ASSERT_EQ(w.last().citations.size(), 2);
    EXPECT_EQ(w.last().citations.at(0).provider, QStringLiteral("Dossier élève"));
    EXPECT_EQ(w.last().citations.at(1).provider, QStringLiteral("Comptabilité"));
    QStringList chips;
    for (QFrame* chip : w.panel->findChildren<QFrame*>(QStringLiteral("citationChip"))) {
        chips << chip->accessibleName();
        EXPECT_FALSE(chip->toolTip().isEmpty());
    }
    EXPECT_EQ(chips, (QStringList{QStringLiteral("Dossier élève"), QStringLiteral("Comptabilité")}));
    bool heading = false;
    for (QLabel* label : w.panel->findChildren<QLabel*>())
        heading = heading || label->text() == QStringLiteral("Sources vérifiées :");
    EXPECT_TRUE(heading);

    // A guide carries no citation.
    ASSERT_TRUE(w.ask("Bonjour"));
    EXPECT_TRUE(w.last().citations.isEmpty());
}

TEST(AssistantPanel, TheConversationOutlivesClosingButNotASignOut) {
    ScreenRig rig(true);
    rig.server.setHandler([](const auto&) { return Reply::json(200, R"({"answer":"Réponse."})"); });
    PanelWindow w(rig);
    ASSERT_TRUE(w.ask("Première question"));
    // Dismissing hides the panel and keeps its list: greeting, question and answer are there when
    // it opens again.
    w.panel->dismiss();
    EXPECT_FALSE(w.panel->isOpen());
    w.panel->open();
    EXPECT_EQ(w.panel->messages().size(), 3);

    rig.auth->signOut();
    EXPECT_FALSE(w.panel->isOpen());
    ASSERT_EQ(w.panel->messages().size(), 1);
    EXPECT_EQ(w.panel->messages().first().content, AssistantPanel::greeting);
    int bubbles = 0;
    // The widgets are counted apart from the list: a bubble still parented to the panel, even one
    // only marked for later deletion, would be found here.
    for (QFrame* f : w.panel->findChildren<QFrame*>()) {
        if (f->objectName() == "userBubble" || f->objectName() == "assistantBubble")
            ++bubbles;
    }
    EXPECT_EQ(bubbles, 1);
}
