// Applying the answer of a push that reconciles 100 pupils enrolled offline,
// each with a month of marks, over a 2,000-student school that has a month
// of marks of its own, against a floor measured in the same run: the same
// moves (the server-id row, its marks moved, the local row removed, the
// outbox rows SYNCED, the moved marks delivered) as raw prepared sqlite3
// statements that touch only the rows naming them, in one transaction.
// Each iteration starts from its own copy of the same offline.db.
//
// Opening /educateur/rentree/{id} on a compliant file with a 1 MB photo,
// until the photo is shown, against the floor of its three requests (the
// file, its classes, the photo) made raw with QNetworkAccessManager. The
// reference server runs on a thread of its own; the longest stall of the GUI
// thread while the screen opens is measured by a zero-interval timer.

#include "bench/support/GuiStall.h"
#include "bench/support/RatioReporter.h"
#include "bench/support/ReferenceServer.h"
#include "devserver/DevServerThread.h"
#include "host/database/SqliteBridge.h"
#include "tests/sync/SyncFixture.h"
#include "ui/kit/Style.h"
#include "ui/runtime/testing/TestContext.h"
#include "ui/screens/enrolment/IntakeScreens.h"
#include "ui/shell/AppContext.h"
#include "ui/store/DbService.h"
#include "ui/sync/ApiClient.h"
#include "ui/sync/OutboxPush.h"
#include "ui/sync/ServerAddress.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <chrono>
#include <map>
#include <cstdio>
#include <sqlite3.h>
#include <string>
#include <vector>

using namespace brevaro;

namespace {

// Sets two pairs of benchmarks side by side, each pair being the application's own path and a raw
// floor for the same work, then prints their ratios. main builds everything first: PhotoWorld
// holds a running server, a signed-in client and a window, while buildTemplate fills one template
// database. The benchmark functions take only a State, so they reach that data through the globals
// fixture and photoWorld, which must be set before the run starts. The reconcile pair works on
// throwaway copies of the template and times itself by hand; the photo pair shares one server file
// and is timed whole. Results come back as medians looked up by benchmark name, and stalls by the
// labels given to g_stalls.
constexpr int kSchoolStudents = 2000;
// Each of these pupils queues one creation and kSchoolDays marks, so the outbox holds 100 + 100 *
// 22 = 2,300 rows.
constexpr int kOfflinePupils = 100;
constexpr int kSchoolDays = 22; // a month of whole-day marks

// Links the two identities of a pupil enrolled offline: localId is a UUID, serverId a decimal
// number kept as text, such as "2001".
struct Pupil {
    std::string localId;
    std::string serverId;
    std::string createId; // client_mutation_id of its CREATE_STUDENT
};

// Filled once by buildTemplate and then read by both reconcile benchmarks. The sent and results
// members must describe exactly the rows written to the template's outbox, since completePush is
// given them in place of a server's answer. The copies live under root and go with it.
struct Fixture {
    QTemporaryDir root;
    QString templateDir;
    std::vector<Pupil> pupils;
    std::vector<std::string> days;
    QList<sync::SentRow> sent; // every outbox row, as the push sent them
    QJsonObject results;       // the server's mutation_results
    int copies = 0;

    // The counter is shared by both benchmarks and raised on each call, giving db-1, db-2 and so
    // on. No directory is used twice, which matters because QFile::copy does not overwrite an
    // existing file. Only offline.db is copied, so the template must be closed before the first
    // call.
    QString freshDir() {
        const QString dir = root.path() + QStringLiteral("/db-%1").arg(++copies);
        QDir().mkpath(dir);
        QFile::copy(templateDir + QStringLiteral("/offline.db"), dir + QStringLiteral("/offline.db"));
        return dir;
    }
};
Fixture* fixture = nullptr;

// The caller owns the handle and closes it. Without SQLITE_OPEN_CREATE a missing file is not
// created. Foreign key enforcement is a per-connection setting in SQLite, so it is switched on
// here for the template's inserts and for the raw floor alike.
sqlite3* openRaw(const QString& dir) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(dir + QStringLiteral("/offline.db")).constData(), &db,
                    SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
    return db;
}

// Reports on stderr and lets the caller go on. SQLITE_ROW and SQLITE_DONE are the normal outcomes
// of a step and SQLITE_OK that of a prepare, so one test serves both uses.
void check(sqlite3* db, int rc) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
}

// One prepared statement run with text values.
struct Prepared {
    // Borrowed: the connection must outlive this object. The destructor finalizes the statement,
    // so a Prepared has to leave its scope before sqlite3_close, which refuses to close a
    // connection that still has statements.
    sqlite3* db;
    sqlite3_stmt* st = nullptr;
    Prepared(sqlite3* handle, const char* sql)
        : db(handle) {
        check(db, sqlite3_prepare_v2(db, sql, -1, &st, nullptr));
    }
    ~Prepared() { sqlite3_finalize(st); }
    // Binds the values to ?1, ?2 and so on in list order, steps once and resets for the next call.
    // One step is enough because the statements used here return no rows. SQLITE_STATIC means
    // SQLite keeps the pointer without copying, so the strings must stay alive and unchanged until
    // the step is done; that is why callers pass addresses of named strings. Bindings survive a
    // reset, so each call should pass every parameter.
    void run(std::initializer_list<const std::string*> values) {
        int i = 0;
        for (const std::string* v : values)
            sqlite3_bind_text(st, ++i, v->c_str(), int(v->size()), SQLITE_STATIC);
        check(db, sqlite3_step(st));
        sqlite3_reset(st);
    }
};

// The school, the pupils enrolled offline with their marks, and the outbox.
void buildTemplate(Fixture& f) {
    f.templateDir = f.root.path() + QStringLiteral("/template");
    QDir().mkpath(f.templateDir);
    {
        // The application's own store creates the schema, so the template has the tables that
        // DbService expects. The bridge is closed before openRaw opens the same file for the bulk
        // inserts.
        host::SqliteBridge bridge(f.templateDir, {{store::DbService::address, {store::initialMigration()}}});
        store::DbService db(&bridge);
        db.init();
        bridge.close();
    }
    const QDate first(2025, 9, 1);
    // The loop ends on the number of days kept, not on a date. 1 September 2025 is a Monday, so
    // skipping Saturdays and Sundays gives 22 days ending on Tuesday 30 September.
    for (QDate d = first; int(f.days.size()) < kSchoolDays; d = d.addDays(1))
        if (d.dayOfWeek() <= 5)
            f.days.push_back(d.toString(Qt::ISODate).toStdString());

    sqlite3* db = openRaw(f.templateDir);
    // One transaction covers all the inserts: 40 classes, 2,100 students, 46,200 marks and 2,300
    // outbox rows. Left to themselves, they would each be committed separately, which is far
    // slower.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    {
        // ?1 appears twice, so the single bound value serves as both id and name. The block around
        // these statements finalizes them before the connection is closed.
        Prepared cls(db, "INSERT INTO classes (id, name, school_year) VALUES (?1, ?1, '2025-2026')");
        Prepared student(db, "INSERT INTO students (id, first_name, last_name, class_id, revision_id, "
                             "is_local_only) VALUES (?1, 'Prénom', 'NOM', ?2, ?3, ?4)");
        // creneau_id is not set here and takes the schema's default. The raw floor's last update
        // only matches marks whose creneau_id is 'journee', so the two must agree.
        Prepared mark(db, "INSERT INTO attendances (id, student_id, class_id, date, status, is_synced) "
                          "VALUES (?1, ?2, ?3, ?4, 'present', ?5)");
        Prepared outbox(db,
                        "INSERT INTO offline_mutations (client_mutation_id, entity_type, entity_id, action, "
                        "payload) VALUES (?1, ?2, ?3, ?4, ?5)");
        const std::string one = "1", zero = "0", studentType = "student", attendanceType = "attendance",
                          create = "CREATE_STUDENT", markAction = "MARK_ATTENDANCE", empty = "{}";
        for (int c = 0; c < 40; ++c) {
            const std::string id = "c" + std::to_string(c);
            cls.run({&id});
        }
        for (int s = 1; s <= kSchoolStudents + kOfflinePupils; ++s) {
            // Numbers 1 to 2000 are the school's own students, and 2001 to 2100 the pupils
            // enrolled offline. The class comes from the remainder: 2001 % 40 = 1 gives "c1".
            const bool offline = s > kSchoolStudents;
            const std::string classId = "c" + std::to_string(s % 40);
            std::string id = std::to_string(s);
            if (offline) {
                // The number goes into serverId and is not used as a student id in the template,
                // so reconciling can insert a row under it without a clash.
                Pupil p{QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(), id,
                        QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()};
                // From here on id is the UUID, so the student row, the outbox rows and the marks
                // below all hang on the local identity, as they must before reconciling.
                id = p.localId;
                const std::string payload =
                    "{\"first_name\":\"Prénom\",\"last_name\":\"NOM\",\"class_id\":\"" + classId +
                    "\",\"statut_eleve\":\"NAFF\"}";
                student.run({&id, &classId, &zero, &one});
                // The creation is queued before the marks of the same pupil, and f.sent is
                // appended in the same order as the table.
                outbox.run({&p.createId, &studentType, &id, &create, &payload});
                f.sent.append({QString::fromStdString(p.createId), QStringLiteral("student"),
                               QString::fromStdString(id)});
                // Keyed by the creation's mutation id and carrying the same number as serverId, so
                // both benchmarks move a pupil to the same id. Marks get no entry of their own in
                // results.
                f.results.insert(QString::fromStdString(p.createId),
                                 QJsonObject{{QStringLiteral("server_eleve_id"), s}});
                f.pupils.push_back(p);
            } else {
                student.run({&id, &classId, &one, &zero});
            }
            for (const std::string& day : f.days) {
                const std::string markId = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
                // The school's marks start as synced and the offline pupils' as not, so exactly
                // 100 * 22 = 2,200 marks are left to deliver.
                mark.run({&markId, &id, &classId, &day, offline ? &zero : &one});
                if (!offline)
                    continue;
                const std::string cmid = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
                const std::string payload =
                    "{\"date\":\"" + day + "\",\"classe_id\":\"" + classId + "\",\"statut\":\"present\"}";
                outbox.run({&cmid, &attendanceType, &id, &markAction, &payload});
                f.sent.append(
                    {QString::fromStdString(cmid), QStringLiteral("attendance"), QString::fromStdString(id)});
            }
        }
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// SetIterationTime expects seconds as a double, whatever the clock's own tick.
double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void BM_ReconcilePush(benchmark::State& state) {
    for (auto _ : state) {
        // Copying the database, opening it and init all come before t0, so only completePush is
        // timed. The copy already has its schema, hence the empty migration list.
        const QString dir = fixture->freshDir();
        host::SqliteBridge bridge(dir, {});
        store::DbService db(&bridge);
        db.init();
        const auto t0 = std::chrono::steady_clock::now();
        const std::optional<QString> error = sync::completePush(db, fixture->sent, fixture->results);
        state.SetIterationTime(seconds(std::chrono::steady_clock::now() - t0));
        if (error)
            state.SkipWithError(error->toStdString().c_str());
        // Both 0 when the answer was applied in full.
        const auto count = [&db](const QString& sql) { return db.select(sql).first().value("n").toDouble(); };
        // Read after the time has been set, so the queries cost nothing in the result. Before the
        // push these counts are 100 and 2,200. Each iteration overwrites the counters, so the last
        // one is what gets reported.
        state.counters["local_left"] =
            count(QStringLiteral("SELECT COUNT(*) AS n FROM students WHERE is_local_only = 1"));
        state.counters["undelivered"] =
            count(QStringLiteral("SELECT COUNT(*) AS n FROM attendances WHERE is_synced = 0"));
    }
}
// UseManualTime makes the library use the value from SetIterationTime instead of its own clock.
// The count is fixed at 3 because every iteration also pays for an untimed copy of the database.
BENCHMARK(BM_ReconcilePush)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReconcileRaw(benchmark::State& state) {
    for (auto _ : state) {
        const QString dir = fixture->freshDir();
        sqlite3* db = openRaw(dir);
        const auto t0 = std::chrono::steady_clock::now();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        {
            // Copies the local row under the server id, ?2, and clears is_local_only. The local
            // row stays for now, because the marks still point to it.
            Prepared serverRow(db,
                               "INSERT INTO students (id, first_name, last_name, class_id, revision_id, "
                               "is_local_only) SELECT ?2, first_name, last_name, class_id, revision_id, 0 "
                               "FROM students WHERE id = ?1");
            // Runs between the insert and the delete, so each mark names an existing student
            // throughout. Deleting the local row first would leave its marks without a parent.
            Prepared moveMarks(db, "UPDATE attendances SET student_id = ?2 WHERE student_id = ?1");
            Prepared dropLocal(db, "DELETE FROM students WHERE id = ?1");
            Prepared synced(db,
                            "UPDATE offline_mutations SET status = 'SYNCED' WHERE client_mutation_id = ?1");
            Prepared delivered(db,
                               "UPDATE attendances SET is_synced = 1 WHERE student_id = ?1 AND date = ?2 AND "
                               "creneau_id = 'journee'");
            for (const Pupil& p : fixture->pupils) {
                serverRow.run({&p.localId, &p.serverId});
                moveMarks.run({&p.localId, &p.serverId});
                dropLocal.run({&p.localId});
            }
            // Covers all 2,300 outbox rows, creations and marks alike, each found by its mutation
            // id.
            for (const sync::SentRow& row : fixture->sent) {
                const std::string cmid = row.clientMutationId.toStdString();
                synced.run({&cmid});
            }
            // Looks the marks up by serverId, which only works because the first loop has already
            // moved them off localId.
            for (const Pupil& p : fixture->pupils)
                for (const std::string& day : fixture->days)
                    delivered.run({&p.serverId, &day});
        }
        // The timed span takes in preparing and finalizing the statements as well as the commit,
        // but not the opening or closing of the connection.
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        state.SetIterationTime(seconds(std::chrono::steady_clock::now() - t0));
        sqlite3_close(db);
    }
}
BENCHMARK(BM_ReconcileRaw)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- a file with a 1 MB photo ----------------------------------------------

// A noise picture, which PNG cannot shrink: about 1 MB.
QByteArray megabytePhoto() {
    // 590 * 590 pixels of 3 bytes are 1,044,300 bytes, just under 1 MB of 1,048,576. The fixed
    // seed gives the same noise on every run.
    QImage image(590, 590, QImage::Format_RGB888);
    QRandomGenerator noise(7);
    for (int y = 0; y < image.height(); ++y) {
        // Qt pads each line to a multiple of 4 bytes: 590 * 3 = 1,770 bytes of pixels sit in a
        // line of 1,772. Going through scanLine for each row keeps the padding out of the noise.
        uchar* line = image.scanLine(y);
        for (int x = 0; x < image.width() * 3; ++x)
            line[x] = uchar(noise.bounded(256));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The category of the sixth form and its three documents marked.
QCoro::Task<bool> makeCompliant(sync::ApiClient& api, QString id) {
    namespace intake = screens::enrolment::intake;
    // The coroutine takes id by value, so it holds its own copy across suspensions; api is a
    // reference and must outlive the task. Each request is awaited before the next begins, with
    // the category set ahead of the documents.
    auto setting = intake::setCategory(api, id, QStringLiteral("sixieme"));
    co_await std::move(setting);
    const QStringList codes = {QStringLiteral("extrait_naissance"), QStringLiteral("releve_cepe"),
                               QStringLiteral("fiche_inscription_ligne")};
    for (const QString& code : codes) {
        auto marking = intake::markDocument(api, id, code, true);
        co_await std::move(marking);
    }
    co_return true;
}

// Members are destroyed in reverse order, and the declarations rely on it: the window goes first,
// then the client, then the storage and appInfo it points to, then the server and last its
// directory.
struct PhotoWorld {
    QTemporaryDir serverDir;
    std::unique_ptr<devserver::DevServerThread> server;
    runtime::testing::TestContext t;
    sync::testing::TestAppInfo appInfo;
    std::unique_ptr<sync::ApiClient> api;
    shell::AppContext ctx;
    QByteArray token;
    QString fileId;
    qsizetype photoBytes = 0;
    QWidget window;

    PhotoWorld() {
        // The server has to be up first, because its root URL goes into the client's address.
        // Signing in comes next, before any request that needs the session. The token is kept
        // apart for the floor, which writes its own Authorization header.
        server = bench::startReferenceServer(serverDir.path(), 400);
        api = std::make_unique<sync::ApiClient>(&t.storage, &appInfo,
                                                *sync::makeServerAddress(server->rootUrl().toString()));
        token = bench::signInDemo(*api, t.storage, QStringLiteral("educateur@demo.brevaro.test"));
        ctx = t.context();
        ctx.api = api.get();

        // A compliant file of the sixth form, so that its classes are asked too.
        namespace intake = screens::enrolment::intake;
        const QByteArray photo = megabytePhoto();
        photoBytes = photo.size();
        // The level is taken from the server's own list, its first entry, so no id of the
        // reference data is written here.
        const QJsonArray levels = sync::testing::awaitTask(api->get(QStringLiteral("/educateur/preinscriptions/niveaux")))
                                      .toObject()
                                      .value("data")
                                      .toArray();
        fileId = sync::testing::awaitTask(intake::createFile(*api, {.levelId = QString::number(levels.first().toObject().value("id").toInteger()),
                                                         .lastName = QStringLiteral("Sanogo"),
                                                         .firstName = QStringLiteral("Issa"),
                                                         .sex = QStringLiteral("M"),
                                                         .status = QStringLiteral("NAFF"),
                                                         .parentName = QStringLiteral("Sanogo Bakary"),
                                                         .parentPhone = QStringLiteral("0709080706"),
                                                         .photo = host::ChosenFile{"photo.png", "image/png", photo}}));
        sync::testing::awaitTask(makeCompliant(*api, fileId));
        // Sized and shown once, before the measurements, so opening the window itself is not
        // counted in any iteration.
        window.resize(1280, 900);
        window.show();
    }
};

PhotoWorld* photoWorld = nullptr;
// Holds the worst stall of each side under the labels "screen" and "floor"; main reads them back
// by the same words.
bench::StallLog g_stalls;

void BM_OpenFileWithPhoto(benchmark::State& state) {
    qint64 longest = 0;
    for (auto _ : state) {
        bench::StallWatch watch;
        watch.start();
        auto screen = std::make_unique<screens::enrolment::FileScreen>(photoWorld->ctx, photoWorld->fileId);
        // setParent hides a widget, so the explicit show below is needed even though the window is
        // already visible.
        screen->setParent(&photoWorld->window);
        screen->resize(photoWorld->window.size());
        screen->show();
        // The requests finish through the event loop, so it is pumped here until the photo is in.
        // processEvents returns as soon as nothing is pending; 5 ms is only the upper limit of one
        // call.
        while (!screen->hasPhoto())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // repaint paints at once instead of queueing an event, so the drawing falls inside both
        // the timing and the stall watch.
        screen->repaint();
        longest = std::max(longest, watch.stop());
    }
    g_stalls.record(state, "screen", longest);
}

// The floor: the same three requests, raw and one after the other as the
// screen needs them, and the photo decoded.
void BM_OpenFileWithPhotoFloor(benchmark::State& state) {
    // Kept outside the loop, so connections to the server can be reused from one iteration to the
    // next.
    QNetworkAccessManager manager;
    const QString base = photoWorld->server->rootUrl().toString() +
                         QStringLiteral("/api/v1/educateur/preinscriptions/") + photoWorld->fileId;
    // Turns an asynchronous request into a blocking one by pumping events until it finishes, so
    // the next call starts only after this one has its whole body. The reply is read before
    // deleteLater hands it to the event loop for deletion.
    const auto get = [&](const QString& url) {
        QNetworkRequest request{QUrl(url)};
        request.setRawHeader("Authorization", "Bearer " + photoWorld->token);
        QNetworkReply* reply = manager.get(request);
        while (!reply->isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        return body;
    };
    qint64 longest = 0;
    for (auto _ : state) {
        bench::StallWatch watch;
        watch.start();
        // Only the sizes are used: the floor parses no JSON and builds no widgets, so that work
        // shows up in the ratio as the screen's own cost.
        benchmark::DoNotOptimize(get(base).size());
        benchmark::DoNotOptimize(get(base + QStringLiteral("/classes-disponibles")).size());
        QPixmap picture;
        picture.loadFromData(get(base + QStringLiteral("/photo")));
        benchmark::DoNotOptimize(picture.isNull());
        longest = std::max(longest, watch.stop());
    }
    g_stalls.record(state, "floor", longest);
}

// With no manual time the whole loop body counts, including the destruction of the screen at the
// end of each iteration. The library picks the number of iterations.
BENCHMARK(BM_OpenFileWithPhoto)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenFileWithPhotoFloor)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Qt reads the platform when QApplication is constructed, so this must come first. A value
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kit::applyStyle(app);
    // Contains a widget, so it must be created after the application object and destroyed before
    // it, which the order of these locals ensures.
    PhotoWorld photos;
    photoWorld = &photos;
    QLoggingCategory::setFilterRules(QStringLiteral("brevaro.*.info=false"));
    Fixture f;
    fixture = &f;
    // Run once ahead of the benchmarks; every freshDir call depends on the file it leaves.
    buildTemplate(f);
    brevaro::bench::RatioReporter reporter;
    brevaro::bench::runWithMedians(argc, argv, reporter);
    // The medians are in seconds, hence the factor of 1e3 when printing. A line is printed only if
    // both sides gave a positive figure, which also keeps the division valid.
    const double push = reporter.median("BM_ReconcilePush"), raw = reporter.median("BM_ReconcileRaw");
    if (push > 0 && raw > 0)
        std::printf(
            "Applying a push that reconciles %d pupils (%d rows): %.2f ms against %.2f ms for the raw "
            "floor (%.2fx; target at most 3x)\n",
            kOfflinePupils, int(f.sent.size()), push * 1e3, raw * 1e3, push / raw);
    const double open = reporter.median("BM_OpenFileWithPhoto"), floor = reporter.median("BM_OpenFileWithPhotoFloor");
    if (open > 0 && floor > 0)
        std::printf("Opening a file with a %.2f MB photo: %.2f ms against %.2f ms for its three raw requests "
                    "(%.2fx; target at most 1.5x); longest GUI-thread stall %.2f ms (target 50 ms), floor %.2f ms\n",
                    double(photos.photoBytes) / (1024.0 * 1024.0), open * 1e3, floor * 1e3, open / floor,
                    g_stalls.longest("screen"), g_stalls.longest("floor"));
    benchmark::Shutdown();
    return 0;
}
