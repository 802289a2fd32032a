// Two figures of the person's own tools.
// - The offline search palette over a 2,000-pupil machine: a keystroke to its
//   painted results, against the same folded filter over rows already in
//   memory and a bare QListView painting them, in the same run.
// - The profile's password change against the reference server on a thread
//   of its own: the longest stall of the GUI thread while the offline
//   credential is derived again (Argon2id, interactive cost), against the
//   same screen left idle for as long; and the derivation's own time.

#include "bench/screens/ScreenBench.h"
#include "devserver/DevServerThread.h"
#include "tests/sync/SyncFixture.h"
#include "ui/kit/RecordsView.h"
#include "ui/runtime/testing/TestContext.h"
#include "ui/screens/profile/ProfileScreen.h"
#include "ui/shell/AppContext.h"
#include "ui/shell/SearchPalette.h"
#include "ui/shell/session/AuthSession.h"
#include "ui/shell/session/LocalCredential.h"
#include "ui/store/DbService.h"
#include "ui/sync/ApiClient.h"
#include "ui/sync/ServerAddress.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <memory>

using namespace brevaro;
using shell::SearchPalette;

namespace {

constexpr int kPupils = 2000;
const QString kAccount = QStringLiteral("secretaire@demo.brevaro.test");

const char* const kLastNames[] = {"Koné", "Traoré", "N'GUESSAN", "Diallo", "Ouattara", "Bamba", "Yao", "Kouassi",
                                  "Coulibaly", "Touré", "Sangaré", "Konan", "Aka", "Diabaté", "Cissé", "Gbagbo"};
const char* const kFirstNames[] = {"Awa", "Zoé", "Moussa", "Aminata", "Ibrahim", "Fatou", "Jean", "Chloé",
                                   "Yannick", "Mariam", "Serge", "Adama", "Grâce", "Koffi", "Inès", "Salif"};

// What the user types: one letter more, then one less, over and over.
const QString kShort = QStringLiteral("ko");
const QString kLonger = QStringLiteral("kon");

// A machine's offline.db with 2,000 pupils in 40 classes, a signed-in
// person and the palette over an offscreen window.
struct PaletteWorld {
    sync::testing::LocalStore local;
    runtime::testing::TestContext t;
    std::unique_ptr<shell::AuthSession> auth;
    shell::AppContext ctx;
    QWidget window;
    std::unique_ptr<SearchPalette> palette;

    PaletteWorld() {
        QList<host::SqlStatement> seed;
        for (int c = 0; c < 40; ++c)
            seed.append({QStringLiteral("INSERT INTO classes (id, name, school_year) VALUES ($1, $2, '2025-2026')"),
                         {QStringLiteral("c%1").arg(c), QStringLiteral("Classe %1").arg(c)}});
        for (int i = 0; i < kPupils; ++i)
            seed.append({QStringLiteral("INSERT INTO students (id, first_name, last_name, class_id) VALUES ($1, $2, "
                                        "$3, $4)"),
                         {QStringLiteral("%1-0000-4000-8000-000000000000").arg(i, 8, 16, QChar('0')),
                          QString::fromUtf8(kFirstNames[i % 16]), QString::fromUtf8(kLastNames[(i / 16) % 16]),
                          QStringLiteral("c%1").arg(i % 40)}});
        local.db.executeBatch(seed);
        t.network.setOnline(false);
        t.storage.write(shell::keys::authToken, QStringLiteral("tok"));
        auth = std::make_unique<shell::AuthSession>(t.storage);
        ctx = t.context();
        ctx.db = &local.db;
        ctx.auth = auth.get();
        window.resize(1100, 760);
        palette = std::make_unique<SearchPalette>(ctx, &window);
        window.show();
        palette->open();
        palette->findChild<QLineEdit*>()->setText(kShort);
    }
};

// Built on first use, once the application exists; left to the process's end.
PaletteWorld& paletteWorld() {
    static auto* world = new PaletteWorld;
    return *world;
}

void BM_OfflinePaletteKeystroke(benchmark::State& state) {
    QLineEdit* field = paletteWorld().palette->findChild<QLineEdit*>();
    QWidget* list = paletteWorld().palette->resultsView();
    bool longer = false;
    for (auto _ : state) {
        longer = !longer;
        field->setText(longer ? kLonger : kShort);
        benchmark::DoNotOptimize(list->grab());
    }
    state.counters["results"] = double(paletteWorld().palette->results().size());
}

// The floor: the same rows already folded in memory, the same filter, and a
// bare list painting the titles.
void BM_OfflinePaletteFloor(benchmark::State& state) {
    const QList<SearchPalette::LocalPupil> pupils = SearchPalette::readLocalPupils(paletteWorld().ctx);
    QStringListModel model;
    QListView view;
    view.resize(paletteWorld().palette->resultsView()->size());
    view.setModel(&model);
    view.show();
    bool longer = false;
    for (auto _ : state) {
        longer = !longer;
        QStringList titles;
        for (const SearchPalette::Result& r : SearchPalette::matchPupils(pupils, longer ? kLonger : kShort))
            titles << r.title + QStringLiteral(" — ") + r.subtitle;
        model.setStringList(titles);
        benchmark::DoNotOptimize(view.grab());
    }
}

// The longest time the GUI thread went without running its event loop.
class StallMeter {
public:
    StallMeter() {
        m_tick.setInterval(1);
        QObject::connect(&m_tick, &QTimer::timeout, [this] { note(); });
    }
    void begin() {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_tick.start();
    }
    double endSeconds() {
        note();
        m_tick.stop();
        return double(m_longest) / 1e9;
    }

private:
    void note() {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    QTimer m_tick;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// The reference server off the GUI thread, the secretary signed in, her
// offline credential on the machine and her profile screen open.
struct PasswordWorld {
    QTemporaryDir serverDir;
    std::unique_ptr<devserver::DevServerThread> server;
    sync::testing::LocalStore local;
    runtime::testing::TestContext t;
    sync::testing::TestAppInfo appInfo;
    std::unique_ptr<sync::ApiClient> api;
    std::unique_ptr<shell::AuthSession> auth;
    shell::AppContext ctx;
    std::unique_ptr<screens::profile::ProfileScreen> screen;
    QString passwords[2] = {QStringLiteral("Demo-Passe-2026"), QStringLiteral("Autre-Passe-2026")};
    int current = 0;
    QString salt = QStringLiteral("3d3f1c52-6a0e-4f8b-9c1d-2b7e5a4f6c80");

    PasswordWorld() {
        devserver::ServerOptions options;
        options.dataDir = serverDir.path();
        options.studentsPerSchool = 20;
        options.demoPassword = passwords[0];
        options.minimalPasswordCost = true;
        server = std::make_unique<devserver::DevServerThread>(options);
        QString error;
        if (!server->start(&error))
            qFatal("server: %s", qPrintable(error));
        api = std::make_unique<sync::ApiClient>(&t.storage, &appInfo,
                                                *sync::makeServerAddress(server->rootUrl().toString()));
        const QJsonValue login = sync::testing::awaitTask(
            api->post(QStringLiteral("/auth/login"), QJsonObject{{"login", kAccount},
                                                                 {"password", passwords[0]},
                                                                 {"device_name", "Oska Desktop Client"}}));
        const QJsonObject data = login.toObject().value("data").toObject();
        t.storage.write(shell::keys::authToken, data.value("token").toString());
        t.storage.write(shell::keys::user,
                        QString::fromUtf8(QJsonDocument(data.value("user").toObject()).toJson(QJsonDocument::Compact)));
        t.storage.write(shell::keys::localSalt, salt);
        auth = std::make_unique<shell::AuthSession>(t.storage);
        ctx = t.context();
        ctx.db = &local.db;
        ctx.api = api.get();
        ctx.auth = auth.get();
        screen = std::make_unique<screens::profile::ProfileScreen>(ctx);
        screen->resize(1100, 900);
        screen->show();
        while (screen->isLoading())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // Types the change and waits until the screen is done with it.
    void change() {
        const QString next = passwords[1 - current];
        const QList<QLineEdit*> fields = screen->findChildren<QLineEdit*>();
        for (QLineEdit* f : fields) {
            if (f->accessibleName() == QLatin1String("Mot de passe actuel"))
                f->setText(passwords[current]);
            else if (f->accessibleName() == QLatin1String("Nouveau mot de passe") ||
                     f->accessibleName() == QLatin1String("Confirmation"))
                f->setText(next);
        }
        // Her credential as her last online sign-in left it, so that it must follow.
        t.storage.write(shell::keys::localSecret, shell::credentialJson(kAccount, QStringLiteral("$argon2id$ancien")));
        for (QPushButton* b : screen->findChildren<QPushButton*>()) {
            if (b->text() == QLatin1String("Modifier le mot de passe"))
                b->click();
        }
        while (screen->isBusy())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (screen->successText().isEmpty())
            qFatal("password change refused: %s", qPrintable(screen->errorText()));
        current = 1 - current;
    }
};

PasswordWorld& passwordWorld() {
    static auto* world = new PasswordWorld;
    return *world;
}
// How long the last change took, which the idle screen is left for.
double g_lastChangeSeconds = 0;

void BM_PasswordChangeStall(benchmark::State& state) {
    StallMeter meter;
    for (auto _ : state) {
        QElapsedTimer whole;
        whole.start();
        meter.begin();
        passwordWorld().change();
        state.SetIterationTime(meter.endSeconds());
        g_lastChangeSeconds = double(whole.nsecsElapsed()) / 1e9;
    }
}

// The floor: the same screen with nothing to do, for as long as a change takes.
void BM_IdleScreenStall(benchmark::State& state) {
    if (g_lastChangeSeconds == 0) {
        QElapsedTimer whole;
        whole.start();
        passwordWorld().change();
        g_lastChangeSeconds = double(whole.nsecsElapsed()) / 1e9;
    }
    StallMeter meter;
    for (auto _ : state) {
        QElapsedTimer whole;
        whole.start();
        meter.begin();
        while (double(whole.nsecsElapsed()) / 1e9 < g_lastChangeSeconds)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.SetIterationTime(meter.endSeconds());
    }
}

// What the worker spends: one interactive Argon2id derivation.
void BM_CredentialDerivation(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(shell::deriveCredential(passwordWorld().salt, kAccount, QStringLiteral("Autre-Passe-2026"),
                                                         shell::PwhashLimits::interactive()));
}

BENCHMARK(BM_OfflinePaletteKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OfflinePaletteFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PasswordChangeStall)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleScreenStall)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CredentialDerivation)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

// The derivation's time is BM_CredentialDerivation's line; the online search
// waits 300 ms after the last key, beside which the palette's figure stands.
int main(int argc, char** argv) {
    return bench::runFigures(
        argc, argv,
        {{"Offline palette, keystroke to painted results over 2,000 pupils", "BM_OfflinePaletteKeystroke",
          "BM_OfflinePaletteFloor"},
         {"Password change, longest GUI-thread stall", "BM_PasswordChangeStall", "BM_IdleScreenStall"}});
}
