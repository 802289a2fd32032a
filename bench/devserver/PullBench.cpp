// How long the reference server takes to serve the pull of a school of 2,000
// students (target: under one second), next to the floor of a trivial
// request on the same connection in the same run.

#include "devserver/DevServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace devserver;

namespace {

// Times a full pull over HTTP from a server started in this process on a temporary directory. main
// fills one Setup on its stack, points g at it, starts the server and signs in once for the token;
// only then may the benchmark run, since fetch reads the address, network manager and token
// through g. Each iteration times a trivial call and then the pull, and the averages go out as
// counters.
struct Setup {
    QTemporaryDir dir;
    std::unique_ptr<DevServer> server;
    QNetworkAccessManager nam;
    QByteArray token;
};

Setup* g = nullptr;

// Turns the asynchronous request into a blocking one: a local event loop runs until the reply
// reports finished, so the body is complete when it is read.
QByteArray fetch(const QString& path, int* status = nullptr) {
    QNetworkRequest req(QUrl(g->server->rootUrl().toString() + path));
    req.setRawHeader("Accept", "application/json");
    req.setRawHeader("X-Device-ID", "bench-device");
    req.setRawHeader("Authorization", "Bearer " + g->token);
    QNetworkReply* reply = g->nam.get(req);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // With no HTTP response the attribute is invalid and toInt() gives 0, which timedMs reports as
    // a failure.
    if (status)
        *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return body;
}

double timedMs(const QString& path, qint64* bytes = nullptr) {
    QElapsedTimer t;
    t.start();
    int status = 0;
    const QByteArray body = fetch(path, &status);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (bytes)
        *bytes = body.size();
    // -1 marks a failed request, as an elapsed time is never negative; 204 passes because an
    // answer without a body is still a success.
    return status == 200 || status == 204 ? ms : -1;
}

void BM_Pull2000Students(benchmark::State& state) {
    double pullTotal = 0, floorTotal = 0;
    qint64 bytes = 0;
    int n = 0;
    for (auto _ : state) {
        // The floor: an authenticated call that does almost nothing.
        const double floor = timedMs("/api/v1/desktop/updater/darwin/aarch64/1.2.10");
        const double pull = timedMs("/api/v1/desktop/sync/pull", &bytes);
        if (floor < 0 || pull < 0) {
            state.SkipWithError("request failed");
            return;
        }
        // Manual time is in seconds, so a 250 ms pull is recorded as 0.25; the floor call stays
        // out of it.
        state.SetIterationTime(pull / 1000.0);
        pullTotal += pull;
        floorTotal += floor;
        ++n;
    }
    state.counters["pull_ms"] = pullTotal / n;
    state.counters["floor_ms"] = floorTotal / n;
    // The ratio of the totals equals the ratio of the averages, as n cancels out.
    state.counters["pull_over_floor"] = pullTotal / floorTotal;
    state.counters["pull_over_1s_target"] = (pullTotal / n) / 1000.0;
    state.counters["body_MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_Pull2000Students)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Setup setup;
    g = &setup;
    ServerOptions o;
    o.dataDir = setup.dir.path();
    o.studentsPerSchool = 2000;
    // Must match the password posted to /auth/login below.
    o.demoPassword = QStringLiteral("bench-password");
    o.minimalPasswordCost = true;
    setup.server = std::make_unique<DevServer>(o);
    QString error;
    if (!setup.server->start(&error)) {
        fprintf(stderr, "server: %s\n", qPrintable(error));
        return 1;
    }
    {
        QNetworkRequest req(QUrl(setup.server->apiUrl().toString() + "/auth/login"));
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply* reply =
            setup.nam.post(req, QJsonDocument(QJsonObject{{"login", "comptable@demo.brevaro.test"},
                                                          {"password", "bench-password"}})
                                    .toJson());
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        setup.token = QJsonDocument::fromJson(reply->readAll())
                          .object()
                          .value("data")
                          .toObject()
                          .value("token")
                          .toString()
                          .toUtf8();
        reply->deleteLater();
    }
    // Qt's JSON lookups yield empty values for a missing key or an unparsable body, so a failed
    // sign-in ends up here as an empty token.
    if (setup.token.isEmpty()) {
        fprintf(stderr, "sign-in failed\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
