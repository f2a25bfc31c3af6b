// The text paths of a launch: the folding search over entry names and setup data, and the formatter.
#include <benchmark/benchmark.h>

#include <string>

#include "support/formatted_text.h"
#include "support/text_utilities.h"

namespace {

void BM_TextFindFoldingInName(benchmark::State& state) {
  const char* name = "AutoInst_Dravix_Setup_Component_Twelve.EXE";
  for (auto _ : state) benchmark::DoNotOptimize(TextFind(name, ".exe", false, 0));
}
BENCHMARK(BM_TextFindFoldingInName);

void BM_TextAfterInSetupData(benchmark::State& state) {
  // The "Install=" key at the end of a setup-information text of the given size: the worst case.
  std::string data(static_cast<size_t>(state.range(0)), 'x');
  data += "\r\nInstall=Dravix\r\n";
  for (auto _ : state)
    benchmark::DoNotOptimize(TextAfter(data.c_str(), "Install=", false, static_cast<int>(data.size())));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_TextAfterInSetupData)->Arg(1 << 10)->Arg(64 << 10);

void BM_FormatTextDecimal(benchmark::State& state) {
  char buffer[256];
  for (auto _ : state) {
    benchmark::DoNotOptimize(FormatText(buffer, sizeof buffer, "Erreur CreateProcess %d", 0xFFFFFFFF));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FormatTextDecimal);

void BM_FormatTextTitle(benchmark::State& state) {
  char buffer[256];
  for (auto _ : state) {
    benchmark::DoNotOptimize(FormatText(buffer, sizeof buffer, "Virelo Informatique. Dravix %s", "1.0a"));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FormatTextTitle);

}  // namespace
