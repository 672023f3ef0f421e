// 10,000 TextOut calls of the class library's canvas beside the same pango
// calls made directly on the same kind of surface, in the same run.

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <string>

#include "platform/graphics/Graphics.h"

namespace {

constexpr int TextBenchCalls = 10000;
const std::string TextBenchText = "Korvexalinth 12345";

void BM_CanvasTextOut(benchmark::State& State) {
  cairo_surface_t* Surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 320, 40);
  cairo_t* Cr = cairo_create(Surface);
  {
    TCairoCanvas Canvas(Cr);
    Canvas.GetFont().SetName("DejaVu Sans");
    Canvas.GetFont().SetSize(12);
    Canvas.GetBrush().SetStyle(bsClear);
    for (auto _ : State) {
      for (int I = 0; I < TextBenchCalls; ++I) Canvas.TextOut(4, 4, TextBenchText);
    }
  }
  cairo_destroy(Cr);
  cairo_surface_destroy(Surface);
  State.SetItemsProcessed(State.iterations() * TextBenchCalls);
}
BENCHMARK(BM_CanvasTextOut)->Unit(benchmark::kMillisecond);

// The reference: one layout with the font, the text set and shown each time.
void BM_PangoShowLayout(benchmark::State& State) {
  cairo_surface_t* Surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 320, 40);
  cairo_t* Cr = cairo_create(Surface);
  PangoContext* Context = pango_font_map_create_context(pango_cairo_font_map_get_default());
  PangoLayout* Layout = pango_layout_new(Context);
  PangoFontDescription* Desc = pango_font_description_from_string("DejaVu Sans");
  pango_font_description_set_size(Desc, 12 * PANGO_SCALE);
  pango_layout_set_font_description(Layout, Desc);
  pango_font_description_free(Desc);
  for (auto _ : State) {
    for (int I = 0; I < TextBenchCalls; ++I) {
      pango_layout_set_text(Layout, TextBenchText.data(), int(TextBenchText.size()));
      cairo_set_source_rgb(Cr, 0, 0, 0);
      cairo_move_to(Cr, 4, 4);
      pango_cairo_show_layout(Cr, Layout);
    }
  }
  g_object_unref(Layout);
  g_object_unref(Context);
  cairo_destroy(Cr);
  cairo_surface_destroy(Surface);
  State.SetItemsProcessed(State.iterations() * TextBenchCalls);
}
BENCHMARK(BM_PangoShowLayout)->Unit(benchmark::kMillisecond);

}  // namespace
