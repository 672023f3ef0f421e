// The colour table and the interpolator of a gradient. A full rebuild of the
// table with four smooth nodes runs next to a plain loop that evaluates the
// same cubics in double for every one of the 51200 entries; a one-node edit
// of a gradient of 64 smooth nodes next to a full rebuild of it; GetColor of
// a gradient of 256 nodes next to one of 2 nodes.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "fractal/FracGradient.h"

namespace {

void SetEvenNodes(TGradient& G, int32_t Count) {
  G.BeginUpdate();
  TGradientColorItems* Items = G.GetColorItems();
  Items->Clear();
  for (int32_t I = 0; I < Count; ++I) {
    const int32_t Index = Items->InsertNode(I * 400 / Count);
    Items->GetNode(Index)->SetColor(static_cast<uint32_t>(I * 2654435761u) & 0xFFFFFF);
  }
  Items->SetSmooth(true);
  G.EndUpdate("");
}

void FullRebuildFourSmoothNodes(benchmark::State& State) {
  TGradient G(nullptr);  // the defaults: four smooth nodes
  TGradientColorItems* Items = G.GetColorItems();
  for (auto _ : State) {
    Items->UpdateAllSegments();
    benchmark::DoNotOptimize(G.GetColorTable());
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * GradientEntryCount);
}

// The reference: every entry evaluated on its own, three channels.
void PlainCubicLoop(benchmark::State& State) {
  TGradient G(nullptr);
  TGradientColorItems* Items = G.GetColorItems();
  const int32_t N = Items->GetCount();
  std::vector<TGradientSegmentCurve> Curves;
  for (int32_t I = 0; I < N; ++I) {
    Curves.push_back(GetSegmentCurve(*Items, I, RedInterpreter()));
    Curves.push_back(GetSegmentCurve(*Items, I, GreenInterpreter()));
    Curves.push_back(GetSegmentCurve(*Items, I, BlueInterpreter()));
  }
  std::vector<uint32_t> Table(GradientEntryCount);
  const int32_t EntriesPerSegment = GradientEntryCount / N;
  for (auto _ : State) {
    for (int32_t K = 0; K < GradientEntryCount; ++K) {
      const int32_t Segment = K / EntriesPerSegment;
      const double T = static_cast<double>(K % EntriesPerSegment) / EntriesPerSegment;
      uint32_t Entry = 0;
      for (int32_t C = 0; C < 3; ++C) {
        const TGradientSegmentCurve& Curve = Curves[3 * Segment + C];
        const double V = ((Curve.A * T + Curve.B) * T + Curve.C) * T + Curve.D;
        Entry |= (static_cast<uint32_t>(std::nearbyint(V)) & 0xFF) << (8 * C);
      }
      Table[K] = Entry;
    }
    benchmark::DoNotOptimize(Table.data());
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * GradientEntryCount);
}

void OneNodeEditOf64(benchmark::State& State) {
  TGradient G(nullptr);
  SetEvenNodes(G, 64);
  TGradientColorItems* Items = G.GetColorItems();
  for (auto _ : State) {
    Items->UpdateTable(Items->GetNode(17));
    benchmark::DoNotOptimize(G.GetColorTable());
    benchmark::ClobberMemory();
  }
}

void FullRebuildOf64(benchmark::State& State) {
  TGradient G(nullptr);
  SetEvenNodes(G, 64);
  TGradientColorItems* Items = G.GetColorItems();
  for (auto _ : State) {
    Items->UpdateTable(nullptr);
    benchmark::DoNotOptimize(G.GetColorTable());
    benchmark::ClobberMemory();
  }
}

void GetColorOfNodes(benchmark::State& State) {
  TGradient G(nullptr);
  SetEvenNodes(G, static_cast<int32_t>(State.range(0)));
  TGradientInterpolator Interpolator;
  Interpolator.Build(G);
  constexpr int32_t Lookups = 4096;
  for (auto _ : State) {
    float Sum = 0;
    for (int32_t I = 0; I < Lookups; ++I) Sum += Interpolator.GetColor(I * (1.0f / Lookups)).Red;
    benchmark::DoNotOptimize(Sum);
  }
  State.SetItemsProcessed(State.iterations() * Lookups);
}

}  // namespace

BENCHMARK(FullRebuildFourSmoothNodes);
BENCHMARK(PlainCubicLoop);
BENCHMARK(OneNodeEditOf64);
BENCHMARK(FullRebuildOf64);
BENCHMARK(GetColorOfNodes)->Arg(2)->Arg(256);
