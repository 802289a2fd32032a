// The student records: a pupil's 360 view, the receipts and emergency
// contacts the records screen sends.

#include "tests/devserver/Fixture.h"

#include <QHash>
#include <QMap>
#include <QUrl>

using namespace devserver;
using namespace devserver::test;

namespace {

// Encoding the id keeps it in one path segment: "loc/1 é?" becomes "loc%2F1%20%C3%A9%3F". Left as
// it is, the slash would start a new segment and the question mark a query.
QString context360(const QString& type, const QString& id) {
    return QStringLiteral("/api/v1/graph/context-360/") + type + QLatin1Char('/') +
           QString::fromLatin1(QUrl::toPercentEncoding(id));
}

// The neighbours of each type, their labels in order.
QMap<QString, QStringList> byType(const QJsonObject& answer) {
    // A type without neighbours gets no key, and value() then gives an empty list, so tests can
    // ask for its size or isEmpty() without checking first.
    QMap<QString, QStringList> out;
    for (const QJsonValue& v : answer.value("neighbors").toArray())
        out[v.toObject().value("type").toString()] << v.toObject().value("label").toString();
    return out;
}

} // namespace

// SetUp pulls once and keeps the classes and students as they were then. Tests take pupils from
// that copy and ask the server for the 360 view, which is fetched anew on each call and so shows
// what a push changed.
class StudentsTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        h = {login("secretaire@demo.brevaro.test"), "device-A"};
        const QJsonObject data = pull(h).value("data").toObject();
        // JSON numbers are doubles, so ids are turned into qint64 before they serve as hash keys.
        for (const QJsonValue& v : data.value("classes").toArray())
            classNames.insert(qint64(v.toObject().value("id").toDouble()), v.toObject().value("name").toString());
        students = data.value("students").toArray();
    }

    // Gives the first match, or an empty object when the name is absent; callers check for that
    // before using the id.
    QJsonObject studentNamed(const QString& last) const {
        for (const QJsonValue& v : students)
            if (v.toObject().value("last_name").toString() == last)
                return v.toObject();
        return {};
    }

    HttpResult push(const QJsonObject& change) { return m_http->post("/api/v1/desktop/sync/push", QJsonArray{change}, h); }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failed
    // status the caller still gets whatever JSON came back.
    QJsonObject view(qint64 student) {
        const HttpResult r = m_http->get(context360("student", QString::number(student)), h);
        EXPECT_EQ(r.status, 200) << r.body.toStdString();
        return r.json();
    }

    Headers h;
    QHash<qint64, QString> classNames;
    QJsonArray students;
};

TEST_F(StudentsTest, ThePupilsViewHoldsParentClassTeachersAndReceipts) {
    bool sawReceipt = false;
    // The first twelve pupils must each have a class, one parent and a teacher. The demo pupil
    // without relations therefore has to come later in the list.
    for (int i = 0; i < 12; ++i) {
        const QJsonObject s = students.at(i).toObject();
        const qint64 id = qint64(s.value("id").toDouble());
        const QJsonObject answer = view(id);
        const QMap<QString, QStringList> n = byType(answer);
        SCOPED_TRACE(id);
        EXPECT_EQ(answer.value("center").toObject().value("label").toString(),
                  s.value("last_name").toString() + ' ' + s.value("first_name").toString());
        // Compares the whole list, so a second class or a different name fails. A null class_id
        // would look up 0 here.
        EXPECT_EQ(n.value("class"), QStringList{classNames.value(qint64(s.value("class_id").toDouble()))});
        EXPECT_EQ(n.value("parent").size(), 1);
        EXPECT_FALSE(n.value("teacher").isEmpty());
        for (const QJsonValue& v : answer.value("neighbors").toArray())
            if (v.toObject().value("type") == "parent")
                EXPECT_GE(v.toObject().value("metadata").toObject().value("phone").toString().size(), 8);
        // Not every pupil has to have a receipt; one among the twelve is enough.
        sawReceipt = sawReceipt || !n.value("receipt").isEmpty();
    }
    EXPECT_TRUE(sawReceipt);

    // The demo pupil with no relations at all.
    const QJsonObject lonely = studentNamed("Sanou");
    ASSERT_FALSE(lonely.isEmpty());
    // isNull() is false for a missing key, so the pull must send class_id with an explicit null.
    EXPECT_TRUE(lonely.value("class_id").isNull());
    EXPECT_TRUE(view(qint64(lonely.value("id").toDouble())).value("neighbors").toArray().isEmpty());
}

TEST_F(StudentsTest, AnythingButAPupilOfTheCallersSchoolIsNotFound) {
    const QString own = QString::number(qint64(students.at(0).toObject().value("id").toDouble()));
    const Headers other{login("caissier@baobab.demo.brevaro.test", "device-B"), "device-B"};
    // All four cases expect the same status and message, so the answer does not reveal that a
    // pupil exists in another school.
    const struct {
        const char* why;
        QString path;
        Headers headers;
    } cases[] = {
        {"unknown id", context360("student", "999999"), h},
        {"not a number", context360("student", "abc"), h},
        {"another school's pupil", context360("student", own), other},
        {"another type", context360("teacher", own), h},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const HttpResult r = m_http->get(c.path, c.headers);
        EXPECT_EQ(r.status, 404);
        EXPECT_EQ(r.json().value("message").toString(), QStringLiteral("Élève introuvable."));
    }
    // The same path without a token gives 401, not 404, even though the pupil exists.
    EXPECT_EQ(m_http->get(context360("student", own)).status, 401);
}

TEST_F(StudentsTest, APupilMadeOfflineIsFoundByItsLocalIdAsOneSegment) {
    // The slash, space, accent and question mark each need encoding, so the lookup works only if
    // the server decodes the segment back to this exact id.
    const QString local = QStringLiteral("loc/1 é?");
    ASSERT_EQ(push(change("c-create", "student", "CREATE_STUDENT", local,
                          {{"first_name", "Awa"}, {"last_name", "Zerbo"}, {"telephone_parent", "0707070707"}}))
                  .status,
              200);
    const HttpResult r = m_http->get(context360("student", local), h);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    EXPECT_EQ(r.json().value("center").toObject().value("label").toString(), QStringLiteral("Zerbo Awa"));
    // The phone number is the only thing sent about a parent, and it is enough to give the pupil
    // one parent neighbour.
    EXPECT_EQ(byType(r.json()).value("parent").size(), 1);
}

TEST_F(StudentsTest, AReceiptOfTheRecordsScreenIsKeptOnceFromTheTerminalsBook) {
    const HttpResult allocated = m_http->post("/api/v1/desktop/finance/receipt-book/allocate", QJsonObject{}, h);
    ASSERT_EQ(allocated.status, 200);
    // Both ends belong to the book: start is accepted below, and end + 1 is the first number past
    // it.
    const qint64 start = qint64(allocated.json().value("data").toObject().value("start_number").toDouble());
    const qint64 end = qint64(allocated.json().value("data").toObject().value("end_number").toDouble());
    const qint64 pupil = qint64(students.at(3).toObject().value("id").toDouble());
    // Number and amount are JSON values so that the cases can send text, a fraction or null
    // through the same call.
    const auto offline = [&](const QString& cmid, const QJsonValue& number, const QJsonValue& amount) {
        return push(change(cmid, "finance", "OFFLINE_PAYMENT", QString::number(pupil),
                           {{"amount", amount}, {"receipt_number", number}}));
    };
    // The two amount cases use a number from the book and the three number cases a valid amount,
    // so one field is wrong at a time.
    const struct {
        const char* why;
        QJsonValue number;
        QJsonValue amount;
    } refused[] = {
        {"a fraction of a franc", QString::number(start), 12.5},
        {"no amount", QString::number(start), QJsonValue()},
        {"a number outside the book", QString::number(end + 1), 15000},
        {"not a number", QStringLiteral("12a"), 15000},
        {"zero", QStringLiteral("0"), 15000},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(offline(QStringLiteral("c-%1").arg(c.why), c.number, c.amount).status, 422);
    }

    // The refused changes named this same number twice. That it is accepted now shows that a
    // refusal does not use a number up.
    ASSERT_EQ(offline("c-ok", QString::number(start), 15000).status, 200);
    // The same change again is answered and changes nothing; the number under another change is refused.
    EXPECT_EQ(offline("c-ok", QString::number(start), 15000).status, 200);
    // Only the mutation id differs from "c-ok", so this is a new change and not a replay, and the
    // number counts as used.
    const HttpResult twice = offline("c-again", QString::number(start), 15000);
    EXPECT_EQ(twice.status, 422);
    EXPECT_TRUE(twice.json().value("message").toString().contains("déjà été utilisé")) << twice.body.toStdString();
    // The space after the number keeps, for example, 12 from matching 120. One entry is expected
    // although "c-ok" was sent twice, dated with the current UTC day.
    EXPECT_EQ(byType(view(pupil)).value("receipt").filter(QStringLiteral("Reçu n°%1 ").arg(start)),
              QStringList{QStringLiteral("Reçu n°%1 : 15000 FCFA le %2").arg(start).arg(
                  QDateTime::currentDateTimeUtc().date().toString(Qt::ISODate))});
    // Another terminal cannot use this terminal's numbers.
    const Headers elsewhere{login("secretaire@demo.brevaro.test", "device-C"), "device-C"};
    // The account is the same and start + 1 has not been used, so the device id is what makes the
    // difference.
    EXPECT_EQ(m_http
                  ->post("/api/v1/desktop/sync/push",
                         QJsonArray{change("c-other", "finance", "OFFLINE_PAYMENT", QString::number(pupil),
                                           {{"amount", 1000}, {"receipt_number", QString::number(start + 1)}})},
                         elsewhere)
                  .status,
              422);
}

TEST_F(StudentsTest, AnEmergencyContactSetsTheParentsPhoneByTheClientsRule) {
    const qint64 pupil = qint64(students.at(0).toObject().value("id").toDouble());
    // Asks the server each time, so it shows the stored phone and not the copy made in SetUp.
    // Without a parent it gives an empty string.
    const auto phoneShown = [&] {
        for (const QJsonValue& v : view(pupil).value("neighbors").toArray())
            if (v.toObject().value("type") == "parent")
                return v.toObject().value("metadata").toObject().value("phone").toString();
        return QString();
    };
    const QString before = phoneShown();
    // In order: 7 digits, 16 digits, letters, a doubled plus sign, and nothing at all.
    for (const char* bad : {"1234567", "1234567890123456", "07 07 ab 07", "++22507070707", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(push(change(QStringLiteral("c-%1").arg(bad), "student", "UPDATE_CONTACT", QString::number(pupil),
                              {{"new_phone", bad}}))
                      .status,
                  422);
    }
    // Checked once after the loop: none of the five refusals may have changed the phone.
    EXPECT_EQ(phoneShown(), before);
    ASSERT_EQ(push(change("c-phone", "student", "UPDATE_CONTACT", QString::number(pupil),
                          {{"new_phone", "+225 07.08-09 10 11"}}))
                  .status,
              200);
    // The number has 13 digits, with a leading plus, spaces, a dot and a hyphen. It comes back
    // exactly as typed, so separators are accepted and not stripped.
    EXPECT_EQ(phoneShown(), QStringLiteral("+225 07.08-09 10 11"));
}
