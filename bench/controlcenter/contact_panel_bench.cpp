// The contact panel rebuilds its whole outline on every "USER" text Skype sends, and a contact
// list of n friends brings 4n of them after each "SEARCH FRIENDS": the cost of one text (record
// update, sort, outline) with n contacts known, through the Skype connection as the texts arrive.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "controlcenter/core/KROControlCenter.h"
#include "controlcenter/core/KROSkypeController.h"
#include "controlcenter/core/KROUserListPanelController.h"
#include "platform/sim/audio/SimAudioHost.h"
#include "platform/skypeapi/SkypeAPI.h"
#include "platform/skypeapi/SkypeTransport.h"

namespace {

// A Skype client that is not there: the control center sends nothing.
class AbsentSkype : public skypeapi::SkypeTransport {
 public:
  void open(Events) override {}
  void close() override {}
  bool isSkypeAvailable() override { return false; }
  std::optional<std::string> invoke(const std::string&) override { return std::nullopt; }
  void invokeAsync(const std::string&, Reply done) override { done(std::nullopt); }
};

// An outline that is not drawn.
class NoPanel : public kro::UserListPanelView {
 public:
  void reloadOutline() override {}
  int32_t selectedRow() const override { return -1; }
  void selectRow(int32_t) override {}
  void scrollRowToVisible(int32_t) override {}
  std::string searchText() const override { return {}; }
  bool isPanelVisible() const override { return false; }
  void orderOut() override {}
  void makeKeyAndOrderFront() override {}
  void activateIgnoringOtherApps() override {}
};

struct Rig {
  Rig() {
    const auto home = std::filesystem::temp_directory_path() / "kavro-contact-panel-bench";
    std::filesystem::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    skypeapi::SkypeAPI::setTransport(std::make_shared<AbsentSkype>());
    host = sim::SimAudioHost::install(sim::HostDescription::builtInDefault());
    controller = kro::KROControlCenter::create();
    panel.connect(&view);
    panel.awakeFromNib();
  }
  std::shared_ptr<sim::SimAudioHost> host;
  std::shared_ptr<kro::KROControlCenter> controller;
  NoPanel view;
  kro::KROUserListPanelController panel;
};

Rig& rig() {
  static Rig* made = new Rig;
  return *made;
}

void BM_UserTextWithContactsKnown(benchmark::State& state) {
  auto* skype = rig().controller->skypeController();
  const int contacts = int(state.range(0));
  for (int i = int(skype->userList().size()); i < contacts; ++i) {
    const std::string handle = "friend" + std::to_string(i);
    skype->processIncomingMessage("USER " + handle + " FULLNAME Friend Number " + std::to_string(i));
    skype->processIncomingMessage("USER " + handle + " ONLINESTATUS " + (i % 3 ? "ONLINE" : "SKYPEOUT"));
  }
  int i = 0;
  for (auto _ : state) {
    skype->processIncomingMessage("USER friend" + std::to_string(i++ % contacts) + " DISPLAYNAME Someone");
  }
  state.counters["contacts"] = double(skype->userList().size());
}
BENCHMARK(BM_UserTextWithContactsKnown)->Arg(50)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
