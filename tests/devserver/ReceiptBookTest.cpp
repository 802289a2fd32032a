// Receipt-book allocation and the payments that use its numbers.

#include "tests/devserver/Fixture.h"

#include <QFile>
#include <QMessageAuthenticationCode>
#include <algorithm>

using namespace devserver;
using namespace devserver::test;

namespace {

// Both ends are inclusive. The device is the id sent in the request header, not a value read from
// the answer.
struct Book {
    QString device;
    qint64 start = 0;
    qint64 end = 0;
    QString signature;
};

// Works the signature out independently from the key file in the server's data directory:
// HMAC-SHA256 over device, start and end joined by bars, as lower-case hex. For device d-1 and
// numbers 51 to 100 the message is "d-1|51|100".
QString expectedSignature(const QString& dataDir, const Book& b) {
    QFile f(dataDir + "/receipt-book.key");
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    // The file holds the key as hex text, while the HMAC needs the decoded bytes.
    const QByteArray key = QByteArray::fromHex(f.readAll().trimmed());
    const QByteArray msg =
        b.device.toUtf8() + '|' + QByteArray::number(b.start) + '|' + QByteArray::number(b.end);
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(msg, key, QCryptographicHash::Sha256).toHex());
}

} // namespace

class ReceiptBookTest : public ServerTest {
protected:
    Book allocate(const Headers& h) {
        const HttpResult r = m_http->post("/api/v1/desktop/finance/receipt-book/allocate", QJsonObject{}, h);
        EXPECT_EQ(r.status, 200) << r.body.toStdString();
        const QJsonObject d = r.json().value("data").toObject();
        return {h.deviceId, qint64(d.value("start_number").toDouble()),
                qint64(d.value("end_number").toDouble()), d.value("signature").toString()};
    }

    // Number and amount are QJsonValue so that a test can send the wrong type or a fraction. The
    // student is named by the row's entity id, as text, and not in the payload.
    HttpResult pay(const Headers& h, const QString& cmid, qint64 student, const QJsonValue& number,
                   const QString& signature, const QJsonValue& amount = 15000) {
        const QJsonObject payload{{"receipt_number", number},
                                  {"signature", signature},
                                  {"amount", amount},
                                  {"method", "ESPECES"},
                                  {"created_at", "2026-11-20T08:30:00.000Z"}};
        return m_http->post(
            "/api/v1/desktop/sync/push",
            QJsonArray{change(cmid, "payment", "CREATE_PAYMENT", QString::number(student), payload)}, h);
    }

    // Pulls afresh on each call, so two calls around a payment show its effect.
    qint64 balanceOf(const Headers& h, qint64 student) {
        for (const QJsonValue& v : pull(h).value("data").toObject().value("balances").toArray()) {
            if (qint64(v.toObject().value("student_id").toDouble()) == student)
                return qint64(v.toObject().value("balance").toDouble());
        }
        // The explicit failure keeps the returned 0 from passing for a real balance.
        ADD_FAILURE() << "no balance for " << student;
        return 0;
    }
};

TEST_F(ReceiptBookTest, TwentyConcurrentAllocationsNeverOverlap) {
    const QString tokens[] = {login("caissiere@demo.brevaro.test", "d-0"),
                              login("caissier@baobab.demo.brevaro.test", "d-1")};
    QList<QNetworkReply*> replies;
    QList<QString> devices;
    for (int i = 0; i < 20; ++i) {
        // Twenty requests over four devices and two tokens: d-0 and d-2 use the first token, d-1
        // and d-3 the second, five requests per device.
        const QString device = QStringLiteral("d-%1").arg(i % 4);
        devices << device;
        // start() does not run the event loop, so all twenty are pending before the first wait
        // lets any be answered.
        replies << m_http->start("POST", "/api/v1/desktop/finance/receipt-book/allocate",
                                 {tokens[i % 2], device}, "{}");
    }
    QList<Book> books;
    for (int i = 0; i < replies.size(); ++i) {
        const HttpResult r = Http::wait(replies[i]);
        ASSERT_EQ(r.status, 200) << r.body.toStdString();
        const QJsonObject d = r.json().value("data").toObject();
        ASSERT_TRUE(d.value("start_number").isDouble());
        books.append({devices[i], qint64(d.value("start_number").toDouble()),
                      qint64(d.value("end_number").toDouble()), d.value("signature").toString()});
    }
    // Replies need not come in the order of the numbers. Once sorted by start, comparing each book
    // with the one before it rules out an overlap between any two.
    std::sort(books.begin(), books.end(), [](const Book& a, const Book& b) { return a.start < b.start; });
    for (int i = 0; i < books.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(books[i].start, 1);
        // With inclusive ends, 51 to 100 is 100 - 51 + 1 = 50 numbers.
        EXPECT_EQ(books[i].end - books[i].start + 1, 50);
        if (i > 0) {
            // Strictly greater: after a book ending at 50 the next may start at 51 but not at 50.
            // Gaps are accepted.
            EXPECT_GT(books[i].start, books[i - 1].end);
        }
        EXPECT_EQ(books[i].signature, expectedSignature(m_dir.path(), books[i]));
    }
}

// The refusals come first and must leave the balance alone; the accepted payment, its repeat, the
// reuse of its number and the last number of the book then build on one another, so the order
// matters.
TEST_F(ReceiptBookTest, PaymentsAreCheckedAgainstTheTerminalsBooks) {
    const Headers mine{login("caissiere@demo.brevaro.test", "till-1"), "till-1"};
    const Headers other{login("caissier@demo.brevaro.test", "till-2"), "till-2"};
    const Book book = allocate(mine);
    const Book otherBook = allocate(other);
    const qint64 student = qint64(pull(mine)
                                      .value("data")
                                      .toObject()
                                      .value("students")
                                      .toArray()
                                      .at(0)
                                      .toObject()
                                      .value("id")
                                      .toDouble());
    // Later checks are relative to this value, so they do not depend on the generated data.
    const qint64 before = balanceOf(mine, student);

    struct Case {
        const char* name;
        QJsonValue number;
        QString signature;
        QJsonValue amount;
    };
    // Each case departs from a valid payment in one respect. The other terminal's number comes
    // with its own genuine signature, so only the device is wrong. The altered signature swaps its
    // first character for "b" if it was "a" and for "a" otherwise, which keeps the length and
    // always changes the text.
    const Case refused[] = {
        {"number past the end of the book", book.end + 1, book.signature, 15000},
        {"number of another terminal's book", otherBook.start, otherBook.signature, 15000},
        {"signature that does not match", book.start,
         QString(book.signature).replace(0, 1, book.signature[0] == 'a' ? "b" : "a"), 15000},
        {"empty signature", book.start, QString(), 15000},
        {"zero amount", book.start, book.signature, 0},
        {"fractional amount", book.start, book.signature, 1500.5},
        {"number sent as text", QString::number(book.start), book.signature, 15000},
    };
    int n = 0;
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        // A new mutation id per case, so that none can be taken for a repeat of an earlier one.
        const HttpResult r =
            pay(mine, QStringLiteral("refused-%1").arg(n++), student, c.number, c.signature, c.amount);
        EXPECT_EQ(r.status, 422);
        EXPECT_FALSE(r.message().isEmpty());
    }
    EXPECT_EQ(balanceOf(mine, student), before);

    // Five of the refused cases used book.start. Its success here shows that a refusal does not
    // use up the number.
    const HttpResult ok = pay(mine, "paid-1", student, book.start, book.signature);
    ASSERT_EQ(ok.status, 200) << ok.body.toStdString();
    EXPECT_EQ(balanceOf(mine, student), before + 15000);
    // The same change again is not a second payment ...
    EXPECT_EQ(pay(mine, "paid-1", student, book.start, book.signature).status, 200);
    EXPECT_EQ(balanceOf(mine, student), before + 15000);
    // ... but the same number under another change is refused.
    const HttpResult reused = pay(mine, "paid-2", student, book.start, book.signature);
    // The signature is still right for the book, so the refusal comes from the number already
    // being spent.
    EXPECT_EQ(reused.status, 422);
    EXPECT_EQ(balanceOf(mine, student), before + 15000);
    // The last number of the book is still valid.
    EXPECT_EQ(pay(mine, "paid-3", student, book.end, book.signature).status, 200);
    // Two payments of 15000 count; the repeat and the reused number added nothing.
    EXPECT_EQ(balanceOf(mine, student), before + 30000);
}

TEST_F(ReceiptBookTest, RevokedTerminalGetsNoBook) {
    // The login comes before the revocation, so a token is already in hand when the terminal is
    // revoked.
    const Headers h{login("caissiere@demo.brevaro.test", "till-9"), "till-9"};
    m_server->setDeviceRevoked("till-9", true);
    const HttpResult r = m_http->post("/api/v1/desktop/finance/receipt-book/allocate", QJsonObject{}, h);
    EXPECT_EQ(r.status, 403);
    EXPECT_TRUE(r.message().contains(QStringLiteral("révoqué")));
    // Same token, but an empty device id leaves the X-Device-ID header out. That gives 400, not
    // the 403 of a revoked terminal.
    const HttpResult noDevice =
        m_http->post("/api/v1/desktop/finance/receipt-book/allocate", QJsonObject{}, {h.token, QString()});
    EXPECT_EQ(noDevice.status, 400);
}
