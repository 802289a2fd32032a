// A receipt and an emergency contact taken offline on the student records
// reach the reference server once, and its 360 view then shows them.
#include "tests/screens/ReferenceSchool.h"
#include "ui/runtime/JsonText.h"
#include "ui/screens/students/Context360Card.h"
#include "ui/screens/students/StudentRecordsScreen.h"

#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <gtest/gtest.h>

using namespace brevaro;
using brevaro::screens::students::StudentRecordsScreen;
using brevaro::screens::testing::ScreenRig;
using brevaro::sync::testing::awaitTask;

namespace {

TEST(StudentRecordsEndToEnd, AnOfflineReceiptAndContactReachTheServerOnce) {
    // Declared before the rig and so destroyed after it: the server outlives the engine that talks
    // to it.
    screens::testing::DemoServer demo;
    QString error;
    ASSERT_TRUE(demo.server.start(&error)) << error.toStdString();
    ScreenRig rig(true, demo.server.rootUrl().toString());
    // A client of its own, apart from the rig's engine, so that the checks read what the server
    // holds and not what the machine believes.
    devserver::test::Http http(demo.server.rootUrl());
    const devserver::test::Headers headers = screens::testing::signInSecretary(rig, demo, http);
    // The test inserts no pupil itself; the local query below relies on those this first sync
    // brings.
    ASSERT_EQ(awaitTask(rig.engine->triggerSync()).status, sync::SyncResult::Status::Synced);
    // The book has to be taken while online, since the offline receipt uses a number from it.
    // receipt_current is the number that receipt will carry.
    ASSERT_TRUE(awaitTask(rig.engine->allocateReceiptBook()));
    const qint64 number = rig.meta("receipt_current").toLongLong();
    const QJsonObject pupil =
        rig.local.rows("SELECT id, last_name, first_name FROM students WHERE class_id IS NOT NULL ORDER BY last_name "
                       "LIMIT 1")
            .value(0);
    const QString id = runtime::idText(pupil.value("id")).value_or(QString());
    // value(0) gives an empty object when no pupil was found, and that ends the test here.
    ASSERT_FALSE(id.isEmpty());

    // Asks the server for the pupil's view afresh on each call and returns the labels of this
    // receipt and the parent's phone. It is called before the sync, after it and after a second
    // one, to compare.
    const auto view = [&] {
        const devserver::test::HttpResult r = http.get(
            "/api/v1/graph/context-360/student/" + QString::fromLatin1(QUrl::toPercentEncoding(id)), headers);
        EXPECT_EQ(r.status, 200) << r.body.toStdString();
        QStringList receipts;
        QString phone;
        for (const QJsonValue& v : r.json().value("neighbors").toArray()) {
            const QJsonObject n = v.toObject();
            // The space after the number is part of the prefix: without it, receipt 12 would also
            // match 120.
            if (n.value("type") == "receipt" && n.value("label").toString().startsWith(QStringLiteral("Reçu n°%1 ").arg(number)))
                receipts << n.value("label").toString();
            if (n.value("type") == "parent")
                phone = n.value("metadata").toObject().value("phone").toString();
        }
        return std::pair{receipts, phone};
    };

    // The inner scope closes this screen before the network returns, so the later sync works from
    // the local store alone.
    rig.t.network.setOnline(false);
    {
        StudentRecordsScreen screen(rig.ctx);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.isLoading(); }, 5000));
        screen.select(id);
        // The reply must be queued before the click, because the click opens the prompt that takes
        // it.
        rig.t.dialogs.queuePrompt(QStringLiteral("15 000"));
        screen.offlinePaymentButton()->click();
        rig.t.dialogs.queuePrompt(QStringLiteral("07 08 09 10 11"));
        screen.contactButton()->click();
        EXPECT_EQ(rig.t.dialogs.alerts(), (QStringList{StudentRecordsScreen::receiptMessage(number),
                                                       StudentRecordsScreen::kDraftSaved}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.context360()->isLoading(); }, 5000));
    }
    // This client ignores the rig's network switch, so an empty list means that the receipt has
    // not left the machine yet.
    EXPECT_TRUE(view().first.isEmpty());

    rig.t.network.setOnline(true);
    ASSERT_EQ(awaitTask(rig.engine->triggerSync()).status, sync::SyncResult::Status::Synced);
    EXPECT_EQ(rig.local.scalar("SELECT status FROM offline_payments").toString(), QStringLiteral("SYNCED"));
    EXPECT_EQ(rig.local.scalar("SELECT COUNT(*) FROM offline_mutations WHERE status <> 'SYNCED'").toInt(), 0);
    const auto [receipts, phone] = view();
    EXPECT_EQ(receipts.size(), 1);
    // The amount typed as "15 000" reaches the server as 15000.
    EXPECT_TRUE(receipts.value(0).contains(QStringLiteral(": 15000 FCFA"))) << receipts.value(0).toStdString();
    EXPECT_EQ(phone, QStringLiteral("07 08 09 10 11"));
    // A second run sends nothing again.
    ASSERT_EQ(awaitTask(rig.engine->triggerSync()).status, sync::SyncResult::Status::Synced);
    // The same list as before, with one receipt in it: a payment sent twice would show up here.
    EXPECT_EQ(view().first, receipts);

    // The file now shows the server's receipt and phone.
    StudentRecordsScreen screen(rig.ctx);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.isLoading(); }, 5000));
    screen.select(id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.context360()->isLoading(); }, 5000));
    EXPECT_TRUE(screen.context360()->failureText().isEmpty());
    // A tile's text is its icon, type and label joined by bars; exactly one tile may carry this
    // receipt.
    EXPECT_EQ(screen.context360()->tileTexts().filter(QStringLiteral("💰|receipt|") + receipts.value(0)).size(), 1);
    EXPECT_EQ(screen.phoneLabel()->text(), QStringLiteral("07 08 09 10 11"));

    // Without the server the number set on this machine is still shown.
    demo.server.stop();
    // A new screen, so nothing is left over from the one that had the server's answer.
    StudentRecordsScreen offline(rig.ctx);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !offline.isLoading(); }, 5000));
    offline.select(id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !offline.context360()->isLoading(); }, 10000));
    // The view reports its failure while the phone stays filled in: one does not blank the other.
    EXPECT_FALSE(offline.context360()->failureText().isEmpty());
    EXPECT_EQ(offline.phoneLabel()->text(), QStringLiteral("07 08 09 10 11"));
}

} // namespace
