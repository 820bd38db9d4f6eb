// Settings store: what one option change and one read cost.
#include "core/settings.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Times single writes and single reads on a store whose file sits in a temporary directory made
// for that benchmark. Both fill the store before the timed loop, with 420 entries for the write
// and one for the read.
void BM_WriteSetting(benchmark::State& state)
{
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("Vistrel.conf")));
    // A store the size the program keeps: 15 presets of 28 keys.
    for (int slot = 1; slot <= 15; ++slot)
        for (int k = 0; k < 28; ++k)
            store.WriteSetting(QStringLiteral("Settings\\%1").arg(slot), QStringLiteral("k%1").arg(k),
                               QStringLiteral("&H8000000F"));
    int i = 0;
    // The value cycles through 0 to 14, so each write differs from the one before it.
    for (auto _ : state)
        store.WriteSetting(QStringLiteral("Settings\\Cmb"), QStringLiteral("ListIndex"), QString::number(i++ % 15));
}
BENCHMARK(BM_WriteSetting)->Unit(benchmark::kMicrosecond);

void BM_ReadSetting(benchmark::State& state)
{
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("Vistrel.conf")));
    store.WriteSetting(QStringLiteral("Settings\\1"), QStringLiteral("MskCol"), QStringLiteral("&HFFFFFF"));
    // Asks for the key written above, so the lookup has an entry to find.
    for (auto _ : state)
        benchmark::DoNotOptimize(store.ReadSetting(QStringLiteral("Settings\\1"), QStringLiteral("MskCol")));
}
BENCHMARK(BM_ReadSetting)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
