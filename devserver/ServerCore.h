#pragma once

// Internals of the reference server: the HTTP front, the router and the
// endpoint handlers. Handlers are split by topic over several sources.

#include "devserver/DevServer.h"
#include "devserver/Sql.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QUrlQuery>
#include <functional>
#include <optional>

class QTcpSocket;
class QHttpServerRequest;

namespace devserver {

class HttpFront;

struct Request {
    QByteArray method;
    QString path;
    QUrlQuery query;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray& name) const;
    QString deviceId() const { return QString::fromUtf8(header("x-device-id")).trimmed(); }
};

struct Response {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;
    bool drop = false; // close the connection without answering

    static Response json(const QJsonObject& object, int status = 200);
    static Response error(int status, const QString& message, const QString& code = {});
    static Response html(const QString& page, int status = 200);
    static Response empty(int status);
};

// Who is calling, from the bearer token.
struct Caller {
    qint64 userId = 0;
    qint64 schoolId = 0;
    QString role;
    QString deviceId;
};

struct Context {
    const Request& request;
    QStringList params; // the values of the {name} segments of the route
    Caller caller;      // filled for routes that need a token
};

using Handler = std::function<Response(Context&)>;

struct Route {
    QByteArray method;
    QStringList segments; // "{}" matches one segment
    bool needsToken = true;
    Handler handler;
};

// One injected fault of the test controls.
struct Fault {
    QString path;
    int remaining = -1; // -1: until reset
    int status = 500;
    QString message;
    bool drop = false;
    int delayMs = 0;
};

struct RequestRecord {
    QString method;
    QString path;
    QJsonObject headers;
    QString at;
};

class ServerCore {
public:
    explicit ServerCore(ServerOptions options);
    ~ServerCore();

    bool start(QString* error);
    void stop();
    quint16 port() const { return m_port; }
    QUrl rootUrl() const;
    QString demoPassword() const { return m_demoPassword; }
    QList<DemoAccount> accounts();
    void setDeviceRevoked(const QString& deviceId, bool revoked);

    // Called by the HTTP front for every complete request.
    void onRequest(const QHttpServerRequest& request, QTcpSocket* socket);

private:
    void addRoutes();
    void route(const char* method, const char* pattern, bool needsToken, Handler handler);
    Response dispatch(const Request& request);
    void write(QTcpSocket* socket, const Request& request, const Response& response);
    void record(const Request& request);
    std::optional<Fault> takeFault(const QString& path, bool wantDelay);

    std::optional<Caller> authenticate(const Request& request);
    bool isRevoked(const QString& deviceId);
    void seeDevice(const QString& deviceId);
    QString hashPassword(const QString& password) const;
    void ensureDemoPasswords();

    // Endpoints.
    Response login(Context& c);
    Response markClient(Context& c);
    Response navigation(Context& c);
    Response push(Context& c);
    Response pull(Context& c);
    Response allocateReceiptBook(Context& c);
    Response updater(Context& c);
    Response releaseFile(Context& c);
    Response bridgePage(Context& c);
    Response downloadPage(Context& c, bool mac);
    Response legalPage(const QString& which);
    Response controlRevoke(Context& c, bool revoked);
    Response controlFail(Context& c);
    Response controlMutations(Context& c);
    Response controlRequests(Context& c);
    Response controlReset(Context& c);
    Response controlRecords(Context& c);
    Response directionDashboard(Context& c, QJsonObject (*view)(Database&, qint64, const QDate&));
    Response meToday(Context& c);
    // The demo school's reference day, else the UTC date.
    QDate today() const;

    // Push helpers: each returns an error text, empty on success.
    QString applyMutation(const Caller& caller, const QString& entityType, const QString& action,
                          const QString& entityId, const QJsonObject& payload,
                          const QString& clientMutationId, QJsonObject& result);
    QString applyCreateStudent(const Caller& caller, const QString& entityId, const QJsonObject& p,
                               QJsonObject& result);
    QString applyAttendance(const Caller& caller, const QString& entityId, const QJsonObject& p);
    QString applyPayment(const Caller& caller, const QString& entityId, const QJsonObject& p,
                         const QString& clientMutationId);
    // A numbered receipt of a terminal's book, as it is kept.
    struct Receipt {
        qint64 number = 0;
        qint64 amount = 0;
        QString method;
        QString signature;
        QString createdAt;
    };
    // The signature of the caller's book that holds this number, or nullopt.
    std::optional<QString> bookSignatureOf(const Caller& caller, qint64 number);
    // Keeps a receipt not used before: the payment, the balance and the
    // instalments it settles.
    QString recordReceipt(const Caller& caller, qint64 student, const Receipt& receipt,
                          const QString& clientMutationId);
    // The student records' changes (StudentsApi.cpp); nullopt when the pair is not one of them.
    std::optional<QString> applyStudentRecordChange(const Caller& caller, const QString& entityType,
                                                    const QString& action, const QString& entityId,
                                                    const QJsonObject& p, const QString& clientMutationId);
    // The calendar, notices, delegations and pupil services (ServicesApi.cpp);
    // nullopt when the pair is not one of theirs.
    std::optional<QString> applyServiceChange(const Caller& caller, const QString& entityType,
                                              const QString& action, const QString& entityId,
                                              const QJsonObject& p);
    // The teaching changes; nullopt when the pair is not one of them.
    std::optional<QString> applyTeaching(const Caller& caller, const QString& entityType, const QString& action,
                                         const QString& entityId, const QJsonObject& p);
    QString applyGrade(const Caller& caller, const QString& entityId, const QJsonObject& p);
    QString applyLogbookEntry(const Caller& caller, const QString& entityId, const QJsonObject& p);
    QString applyExamResult(const Caller& caller, const QString& entityId, const QJsonObject& p);
    QString applyClassCouncil(const Caller& caller, const QString& entityId, const QJsonObject& p);
    QString applySeating(const Caller& caller, const QString& entityId, const QJsonObject& p);
    // The cash-office records; nullopt for an entity type that is not one of them.
    std::optional<QString> applyCashOffice(const Caller& caller, const QString& entityType,
                                           const QString& entityId, const QJsonObject& p);
    std::optional<qint64> resolveStudent(qint64 schoolId, const QString& id);
    std::optional<qint64> resolveEmployee(qint64 schoolId, const QJsonValue& id);
    // Staff and school-life records (SchoolLifeApi.cpp).
    static bool isSchoolLifeChange(const QString& entityType);
    QString applySchoolLife(const Caller& caller, const QString& entityType, const QString& entityId,
                            const QJsonObject& p, const QString& clientMutationId);
    std::optional<qint64> resolveClass(qint64 schoolId, const QJsonValue& id);
    // Timetable changes (TimetableApi.cpp).
    QString applyTimetable(const Caller& caller, const QString& entityType, const QString& action,
                           const QString& entityId, const QJsonObject& p);
    enum class TimetableRecord { Session, Slot, Room };
    // A session, slot or room of the school named by its server id or its public id.
    std::optional<qint64> resolveTimetableRecord(TimetableRecord kind, qint64 schoolId, const QString& id);

    QString receiptSignature(const QString& deviceId, qint64 start, qint64 end) const;

    // The student records: the 360 view of a pupil (StudentsApi.cpp).
    void addStudentRecordRoutes();
    Response studentContext360(Context& c);

    // The cash desk's online side (CashierApi.cpp).
    void addCashierRoutes();
    // The reference day when one is set, else today in UTC: it dates online
    // payments and the day's figures.
    QDate serverDay() const;
    std::optional<Response> refuseUnlessFinance(const Caller& caller);
    std::optional<Response> refuseWithoutDelegation(const Caller& caller, const QString& type);
    Response cashierDashboard(Context& c);
    Response pendingEnrolments(Context& c);
    Response absentDebtors(Context& c);
    Response waveVouchers(Context& c);
    Response expenseList(Context& c);
    Response approveExpense(Context& c);
    Response onlinePayment(Context& c);
    Response controlDelegation(Context& c);
    Response controlPayments(Context& c);

    // The person's own side (AccountApi.cpp): search, assistant, profile,
    // password and deactivation.
    void addAccountRoutes();
    bool isDeactivated(qint64 userId);
    QString avatarDirectory() const;
    QJsonObject profileOf(qint64 userId);
    Response search(Context& c);
    Response assistantChat(Context& c);
    Response profile(Context& c);
    Response updateProfile(Context& c);
    Response updateAvatar(Context& c);
    Response avatarFile(Context& c);
    Response changePassword(Context& c);
    Response deactivateAccount(Context& c);
    // Pre-enrolment, intake and class confirmation (EnrolmentApi.cpp).
    void addEnrolmentRoutes();
    // A queued pre-enrolment; nullopt when the pair is not one of them.
    std::optional<QString> applyEnrolment(const Caller& caller, const QString& entityType, const QString& action,
                                          const QJsonObject& p);

    ServerOptions m_opt;
    Database m_db;
    HttpFront* m_front = nullptr;
    quint16 m_port = 0;
    QString m_demoPassword;
    QByteArray m_receiptSecret;
    QList<Route> m_routes;
    QList<Fault> m_faults;
    QList<RequestRecord> m_requests;
    qint64 m_mutationSeq = 0;
};

// Shared helpers.
QString nowIso();
QByteArray sha256Hex(const QByteArray& data);
QString htmlEscape(const QString& text);
QString htmlPage(const QString& title, const QString& bodyHtml);
// Integer ids sent as numbers or as text ("12", "12.0").
std::optional<qint64> idFromJson(const QJsonValue& value);
std::optional<qint64> idFromText(const QString& text);
// A date written YYYY-MM-DD.
bool isIsoDate(const QJsonValue& v);
// A telephone number: 8 to 15 digits, written with blanks, dots or hyphens
// and one leading + if wanted (the client's rule).
bool isPhoneNumber(const QString& text);
// The roles of the navigation's finance entries.
const QStringList& financeRoles();
// The roles of the school staff (enrolment, pre-enrolment, school life).
const QStringList& schoolStaffRoles();
// The roles of the intake entry and of the class confirmation entry.
const QStringList& intakeRoles();
const QStringList& classConfirmationRoles();

} // namespace devserver
