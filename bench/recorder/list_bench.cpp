// The recordings list reads every recording of the folder when the recorder starts, after each
// recording and after a deletion: the cost of one rescan of a folder of 20 ten-minute call
// recordings of one format (made once by ffmpeg), through the toolkit's list. Needs a display
// (xvfb-run).
#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/image.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "recorder/app/recGlue.h"
#include "recorder/app/recListCtrl.h"
#include "recorder/app/recSettings.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 20;
const char* const kFormats[] = {"WAV", "MP3", "M4A"};
const char* const kCodecs[] = {"-c:a pcm_s16le", "-c:a libmp3lame -b:a 128k", "-c:a aac -b:a 128k"};

// A folder of kFiles recordings of ten minutes, stereo 44.1 kHz, in one format.
fs::path folderOf(int format) {
  const fs::path folder = fs::temp_directory_path() / "kavro-list-bench" / kFormats[format];
  const fs::path first = folder / (std::string("call_00.") + kFormats[format]);
  if (fs::exists(folder / (std::string("call_") + std::to_string(kFiles - 1) + "." + kFormats[format]))) return folder;
  fs::create_directories(folder);
  const std::string command = "ffmpeg -v error -y -f lavfi -i 'sine=frequency=440:sample_rate=44100:duration=600' "
                              "-ac 2 " + std::string(kCodecs[format]) + " '" + first.string() + "'";
  if (std::system(command.c_str()) != 0) return {};
  for (int i = 1; i < kFiles; ++i)
    fs::copy_file(first, folder / ((i < 10 ? "call_0" : "call_") + std::to_string(i) + "." + kFormats[format]),
                  fs::copy_options::overwrite_existing);
  return folder;
}

struct Toolkit {
  Toolkit() {
    static char name[] = "recorder_list_bench";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    wxApp::SetInstance(new wxApp);
    up = wxEntryStart(argc, argv);
    if (!up) return;
    wxInitAllImageHandlers();
    recorder::setMainBundlePath(KAVRO_RECORDER_BUNDLE);
    frame = new wxFrame(nullptr, wxID_ANY, "list");
  }
  bool up = false;
  wxFrame* frame = nullptr;
};

Toolkit& toolkit() {
  static Toolkit t;
  return t;
}

void BM_RescanFolder(benchmark::State& state) {
  Toolkit& t = toolkit();
  const fs::path folder = folderOf(int(state.range(0)));
  if (!t.up || folder.empty()) {
    state.SkipWithError("needs a display and ffmpeg");
    return;
  }
  recorder::recSettings settings;
  auto* list = new recorder::recListCtrl(t.frame, 22, {0, 0}, {520, 210}, settings);
  for (auto _ : state) list->startTraversing(folder.string());
  if (list->GetItemCount() != kFiles) state.SkipWithError("not every recording was listed");
  state.SetLabel(kFormats[state.range(0)]);
  state.counters["per_file_us"] = benchmark::Counter(double(kFiles) * 1e-6, benchmark::Counter::kIsIterationInvariantRate |
                                                                               benchmark::Counter::kInvert);
  list->Destroy();
}
BENCHMARK(BM_RescanFolder)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
