// Cost of drawing one handset screen the way the screens draw: a blank 96 x 64 canvas, a
// title, a marker icon, two list rows and the two soft-key hints, Latin and CJK.
#include <benchmark/benchmark.h>

#include "platform/graphics/Canvas.h"
#include "platform/graphics/Png.h"

namespace {

using namespace graphics;

TextStyle style(const char* name, float size, Alignment alignment, float maximum, Colour fg = Colour::black,
                Colour bg = Colour::white) {
  return TextStyle{*Font::named(name, size), fg, bg, ParagraphStyle{alignment, maximum}};
}

TextRun mixed(std::string_view text, const TextStyle& ascii, const TextStyle& other) {
  TextRun run(text, ascii);
  for (std::size_t i = 0; i < run.length(); ++i)
    if (run.text()[i] > 0x7F) run.setStyle(i, 1, other);
  return run;
}

Image drawMenu(const Image& icon, std::string_view title, std::string_view first, std::string_view second) {
  const TextStyle titleAscii = style("Courier", 12, Alignment::centred, 16);
  const TextStyle titleOther = style("Apple LiGothic", 12, Alignment::centred, 16);
  const TextStyle itemAscii = style("Courier", 14, Alignment::left, 16);
  const TextStyle itemOther = style("Apple LiGothic", 16, Alignment::left, 16);
  const TextStyle left = style("Courier", 12, Alignment::left, 16);
  const TextStyle right = style("Courier", 12, Alignment::right, 16);
  Image image(96, 64);
  Canvas canvas(image);
  canvas.fillRect({0, 0, 96, 64}, Colour::white);
  canvas.drawText(mixed(title, titleAscii, titleOther), Rect{0, 48, 96, 16});
  canvas.drawImage(icon, {0, 32});
  const float w = static_cast<float>(icon.width());
  canvas.drawText(mixed(first, itemAscii, itemOther), Rect{w, 32, 96 - w, 16});
  canvas.drawText(mixed(second, itemAscii, itemOther), Rect{w, 16, 96 - w, 16});
  canvas.drawText(TextRun("Select", left), Rect{0, 0, 96, 16});
  canvas.drawText(TextRun("Back", right), Rect{0, 0, 96, 16});
  return image;
}

void BM_LatinMenuScreen(benchmark::State& state) {
  const Image icon(8, 16, Colour::black);
  for (auto _ : state) benchmark::DoNotOptimize(drawMenu(icon, "Menu", "Call logs", "Contacts"));
}
BENCHMARK(BM_LatinMenuScreen);

void BM_ChineseMenuScreen(benchmark::State& state) {
  const Image icon(8, 16, Colour::black);
  for (auto _ : state)
    benchmark::DoNotOptimize(drawMenu(icon, "\u529f\u80fd\u8868", "\u901a\u8a71\u8a18\u9304", "\u806f\u7d61\u4eba"));
}
BENCHMARK(BM_ChineseMenuScreen);

void BM_EncodePng(benchmark::State& state) {
  const Image screen = drawMenu(Image(8, 16, Colour::black), "Menu", "Call logs", "Contacts");
  for (auto _ : state) benchmark::DoNotOptimize(encodePng(screen));
}
BENCHMARK(BM_EncodePng);

}  // namespace

BENCHMARK_MAIN();
