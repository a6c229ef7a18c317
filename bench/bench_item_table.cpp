// Times the start-up work of the item table: install (compare or write the
// copy) and parse, against a plain read of the packaged text.
#include "table/item_table.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

static void BM_read_packaged_table(benchmark::State &state)
{
    for (auto _ : state) {
        QFile f(ItemTable::PACKAGED_TABLE);
        f.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(f.readAll());
    }
}
BENCHMARK(BM_read_packaged_table);

// Later starts: the copy is already in place and only compared.
static void BM_create_table_unchanged(benchmark::State &state)
{
    QTemporaryDir dir;
    ItemTable::create_table(dir.path());
    for (auto _ : state)
        benchmark::DoNotOptimize(ItemTable::create_table(dir.path()));
}
BENCHMARK(BM_create_table_unchanged);

// First start: the copy is written as well.
static void BM_create_table_first_start(benchmark::State &state)
{
    QTemporaryDir dir;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(dir.path() + u"/table/table.json"_s);
        state.ResumeTiming();
        benchmark::DoNotOptimize(ItemTable::create_table(dir.path()));
    }
}
BENCHMARK(BM_create_table_first_start);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
