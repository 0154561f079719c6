// Cost of one fixed-layout field.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "common/compiled_layout.h"
#include "common/fields.h"
#include "common/layout.h"

namespace {

std::vector<float> sample_reals() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> d(-500.0f, 500.0f);
  std::vector<float> v(4096);
  for (float& x : v) x = d(rng);
  return v;
}

void BM_RealField_F9_5(benchmark::State& state) {
  const auto values = sample_reals();
  std::string out;
  out.reserve(1 << 16);
  std::size_t i = 0;
  for (auto _ : state) {
    trajid::append_real_field(out, values[i++ & 4095], 9, 5);
    if (out.size() > 60000) out.clear();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RealField_F9_5);

void BM_IntField_I8(benchmark::State& state) {
  std::string out;
  out.reserve(1 << 16);
  std::int64_t i = 0;
  for (auto _ : state) {
    trajid::append_int_field(out, (i++ * 7919) % 10000000, 8);
    if (out.size() > 60000) out.clear();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IntField_I8);

// Writes one line per iteration: write(out, i, a) with a real from the sample; items are
// fields, items_per_line to a line.
template <class Write>
void lines(benchmark::State& state, int items_per_line, Write write) {
  const auto values = sample_reals();
  std::string out;
  out.reserve(1 << 16);
  std::size_t i = 0;
  for (auto _ : state) {
    const float a = values[i & 4095];
    write(out, i++, a);
    if (out.size() > 60000) out.clear();
  }
  state.SetItemsProcessed(state.iterations() * items_per_line);
}

constexpr char kReportRow[] = R"(I6,2X,I8,3X,I3,4X,I7,3X,F7.2,3X,F7.2,3X,F9.5,3X,F9.5,3X,F9.5,3X,F9.5)";

// A whole report row through the layout: ten fields.
void BM_ReportRow(benchmark::State& state) {
  const trajid::Layout row(kReportRow);
  lines(state, 10, [&row](std::string& out, std::size_t, float a) {
    row.write(out, {17, 3, 12, 1234, a, a * 0.5f, a * 0.01f, a * 0.1f, a * 0.02f, a * 0.03f});
  });
}
BENCHMARK(BM_ReportRow);

// The same row through the layout compiled with the program, and a track file's point line.
void BM_CompiledReportRow(benchmark::State& state) {
  static constexpr trajid::CompiledLayout<kReportRow> row;
  lines(state, 10, [](std::string& out, std::size_t, float a) {
    row.write(out, 17, 3, 12, 1234, a, a * 0.5f, a * 0.01f, a * 0.1f, a * 0.02f, a * 0.03f);
  });
}
BENCHMARK(BM_CompiledReportRow);

void BM_CompiledPointLine(benchmark::State& state) {
  static constexpr trajid::CompiledLayout<R"("Point ",I8,1X,F6.1,1X,F6.1,1X,"1.0",1X,I7,1X,"1.0")"> point;
  lines(state, 1, [](std::string& out, std::size_t i, float a) {
    point.write(out, static_cast<int>(i & 1023), a + 1000.0f, 900.0f - a, static_cast<int>(i & 65535));
  });
}
BENCHMARK(BM_CompiledPointLine);

}  // namespace
