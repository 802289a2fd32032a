// What the local credential costs per offline sign-in, and what it costs
// someone who copied the file: Argon2id (interactive limits) derivation and
// verification against a plain SHA-256 of the same "salt:identifier:password"
// text, measured in the same run. The ratio is the factor by which each
// guess of a password list becomes dearer.

#include "ui/shell/session/LocalCredential.h"

#include <QCryptographicHash>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>

using namespace brevaro::shell;

namespace {

const QString salt = QStringLiteral("6f1c2a8e-3b7d-4c1e-9a55-0d2f7e3b9c41");
const QString identifier = QStringLiteral("awa.diop@ecole.sn");
const QString password = QStringLiteral("Mot de passe 2025");

void BM_Sha256Floor(benchmark::State& state) {
    const QByteArray input = (salt + ':' + identifier + ':' + password).toUtf8();
    for (auto _ : state)
        benchmark::DoNotOptimize(QCryptographicHash::hash(input, QCryptographicHash::Sha256));
}

void BM_Argon2idDerive(benchmark::State& state) {
    const auto limits = PwhashLimits::interactive();
    for (auto _ : state) {
        auto verifier = deriveCredential(salt, identifier, password, limits);
        if (!verifier)
            state.SkipWithError("derivation refused");
        benchmark::DoNotOptimize(verifier);
    }
}

void BM_Argon2idVerify(benchmark::State& state) {
    const auto verifier = deriveCredential(salt, identifier, password, PwhashLimits::interactive());
    if (!verifier) {
        state.SkipWithError("derivation refused");
        return;
    }
    for (auto _ : state) {
        const bool ok = verifyCredential(*verifier, salt, identifier, password);
        if (!ok)
            state.SkipWithError("verification failed");
        benchmark::DoNotOptimize(ok);
    }
}

BENCHMARK(BM_Sha256Floor);
BENCHMARK(BM_Argon2idDerive)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Argon2idVerify)->Unit(benchmark::kMillisecond)->Iterations(10);

template <typename F> double secondsPer(F&& call, int runs) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i)
        call();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // The figure: the verifier's cost as a multiple of the floor.
    const QByteArray input = (salt + ':' + identifier + ':' + password).toUtf8();
    const double floor = secondsPer(
        [&] { benchmark::DoNotOptimize(QCryptographicHash::hash(input, QCryptographicHash::Sha256)); },
        20000);
    const auto verifier = deriveCredential(salt, identifier, password, PwhashLimits::interactive());
    const double verify = secondsPer(
        [&] { benchmark::DoNotOptimize(verifyCredential(*verifier, salt, identifier, password)); }, 5);
    std::printf("offline sign-in check: %.1f ms; SHA-256 floor: %.2f us; ratio %.0fx\n", verify * 1e3,
                floor * 1e6, verify / floor);
    benchmark::Shutdown();
    return 0;
}
