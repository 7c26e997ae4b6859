// The console's screen work on the computer: composing a whole screen into command items (text
// measured, CJK runs and labels rendered and converted to column bytes; nothing sent), and one
// line rendered into a packed 16-row bitmap.
#include <benchmark/benchmark.h>

#include "console/display/CustomLCMScreen.h"
#include "deviceaccess/Private/Sources/ConvertStringToBitmap/ConvertStringToBitmap.h"
#include "platform/foundation/Preferences.h"

namespace {

using namespace kite2;

void useLanguage(const char* language) {
  foundation::Preferences::shared().setValue("AppleLanguages", foundation::Value(foundation::Array{foundation::Value(language)}),
                                             foundation::Preferences::kGlobalDomain);
}

// The call screen, with no handset: the composition only.
void BM_ComposeCallScreen(benchmark::State& state, const char* language, const char* name) {
  useLanguage(language);
  CustomLCMScreen screen(foundation::Bundle(KITE2_RESOURCES));
  const HandsetRecords none;
  for (auto _ : state) {
    screen.drawCallStatusByParameter(none, name, "00:01:23", std::nullopt, std::nullopt, std::nullopt, kHoldEnd, true,
                                     false);
    benchmark::DoNotOptimize(screen.getCommandItemCount());
  }
}
BENCHMARK_CAPTURE(BM_ComposeCallScreen, english, "en", "Alice Chen");
BENCHMARK_CAPTURE(BM_ComposeCallScreen, chinese, "zh-Hant", "\u9673\u5c0f\u7f8e");

void BM_ConvertStringToBitmap(benchmark::State& state) {
  const auto font = graphics::Font::named("Arial", 12);
  for (auto _ : state) {
    uint32_t length = 0;
    auto bytes = vardausb::ConvertStringToBitmap::convertToBitmap("Call from Alice \u9673\u5c0f\u7f8e", &length, *font);
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_ConvertStringToBitmap);

}  // namespace

BENCHMARK_MAIN();
