// Process start to the first painted window: the application against an empty
// Qt window from the same tree, both on the offscreen platform. The time until
// the application behind the waiting screen has loaded is reported beside it.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <vector>

namespace {

QString programPath(const char* relative) {
    return QStringLiteral(BREVARO_BINARY_DIR "/") + QString::fromLatin1(relative);
}

// The resident size of a running process in MiB, from /proc; 0 when unreadable.
double residentMiB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

struct FirstFrame {
    double seconds = -1;       // until the program reports its first frame; -1 when it never does
    double residentMiB = 0;    // its resident size at that moment
    double loadedSeconds = -1; // until it reports its application loaded, when asked to wait for that
};

// Starts the program and measures it at its first frame, then, when asked,
// waits until it has loaded the application behind that frame.
FirstFrame firstFrame(const QString& program, const QString& configHome, bool untilLoaded = false) {
    QProcess process;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("brevaro.startup.debug=true"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    // No server is needed to paint the first frame; keep any sync attempt local.
    env.insert(QStringLiteral("BREVARO_SERVER_URL"), QStringLiteral("http://127.0.0.1:9"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setReadChannel(QProcess::StandardError);

    const auto start = std::chrono::steady_clock::now();
    process.start(program, {});
    QByteArray seen;
    while (!seen.contains("first frame painted")) {
        if (!process.waitForReadyRead(10000) && process.state() != QProcess::Running)
            break;
        seen += process.readAllStandardError();
    }
    const auto end = std::chrono::steady_clock::now();
    FirstFrame result;
    if (seen.contains("first frame painted")) {
        result.seconds = std::chrono::duration<double>(end - start).count();
        result.residentMiB = residentMiB(process.processId());
    }
    while (untilLoaded && result.seconds >= 0 && !seen.contains("application loaded")) {
        if (!process.waitForReadyRead(10000) && process.state() != QProcess::Running)
            break;
        seen += process.readAllStandardError();
    }
    if (untilLoaded && seen.contains("application loaded"))
        result.loadedSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    process.kill();
    process.waitForFinished();
    return result;
}

double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Floor and application alternate within one run so that machine noise hits
// both alike, and medians are compared so that one start slowed by a
// neighbour does not stand for the rest; the ratio is the figure that counts.
void runAgainstFloor(benchmark::State& state, bool freshConfig) {
    QTemporaryDir keptConfig;
    const QString floorProgram = programPath("bench/startup/bench_empty_window");
    const QString appProgram = programPath("host/brevaro-desktop");
    std::vector<double> floorTimes, appTimes, appLoadedTimes;
    double floorResident = 0;
    double appResident = 0;
    for (auto _ : state) {
        QTemporaryDir perRun;
        const FirstFrame floor = firstFrame(floorProgram, keptConfig.path());
        const FirstFrame app = firstFrame(appProgram, freshConfig ? perRun.path() : keptConfig.path(), true);
        if (floor.seconds < 0 || app.seconds < 0 || app.loadedSeconds < 0) {
            state.SkipWithError("a program did not report its first frame or its loaded application");
            return;
        }
        floorTimes.push_back(floor.seconds);
        appTimes.push_back(app.seconds);
        appLoadedTimes.push_back(app.loadedSeconds);
        floorResident = std::max(floorResident, floor.residentMiB);
        appResident = std::max(appResident, app.residentMiB);
        state.SetIterationTime(app.seconds);
    }
    const double floorMedian = medianOf(floorTimes);
    const double appMedian = medianOf(appTimes);
    state.counters["floor_ms"] = floorMedian * 1000.0;
    state.counters["app_ms"] = appMedian * 1000.0;
    state.counters["ratio"] = floorMedian > 0 ? appMedian / floorMedian : 0;
    // Not part of the figure: when the application module behind the waiting
    // screen has loaded and its gate has started, so that no work is hidden.
    state.counters["app_loaded_ms"] = medianOf(appLoadedTimes) * 1000.0;
    // Resident size at the first frame (the largest seen), with the web engine not yet loaded.
    state.counters["floor_rss_MiB"] = floorResident;
    state.counters["app_rss_MiB"] = appResident;
    state.counters["rss_ratio"] = floorResident > 0 ? appResident / floorResident : 0;
}

// A kept configuration: the database already exists, as on every start but the first.
void BM_StartupToFirstFrame(benchmark::State& state) {
    runAgainstFloor(state, false);
}
void BM_FirstStartToFirstFrame(benchmark::State& state) {
    runAgainstFloor(state, true);
}

} // namespace

BENCHMARK(BM_StartupToFirstFrame)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstStartToFirstFrame)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
