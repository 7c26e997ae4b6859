// The console's Skype parser on one notification, with a history of 100 calls and 200 contacts
// loaded: what each text costs the main thread between two pump steps (10 ms apart).
#include <benchmark/benchmark.h>

#include "console/skype/SkypeManager.h"
#include "console/skype/SkypeModels.h"
#include "platform/foundation/SystemLog.h"

namespace {

std::shared_ptr<kite2::SkypeManager> loadedManager() {
  static std::shared_ptr<kite2::SkypeManager> manager = [] {
    foundation::setSystemLogHook([](const std::string&) {});
    auto m = kite2::SkypeManager::createInstance();
    auto& models = kite2::detail::skypeModels();
    std::string ids, handles;
    for (int id = 1000; id > 900; --id) ids += (ids.empty() ? "" : ", ") + std::to_string(id);
    for (int n = 0; n < 200; ++n) handles += (handles.empty() ? "" : ", ") + ("user" + std::to_string(n));
    models.m_SkypeCallsList = std::make_shared<kite2::SkypeCallsList>();
    models.m_SkypeCallsList->pharseCallIdandQueryinfo(ids);
    models.g_contacts = std::make_shared<kite2::SkypeContacts>();
    models.g_contacts->initUserHandleListFromString(handles);
    return m;
  }();
  return manager;
}

void BM_ParseText(benchmark::State& state, const std::string& text) {
  auto manager = loadedManager();
  for (auto _ : state) manager->processResponse(text);
}

BENCHMARK_CAPTURE(BM_ParseText, CallStatus, std::string("CALL 950 STATUS INPROGRESS"));
BENCHMARK_CAPTURE(BM_ParseText, CallDuration, std::string("CALL 950 DURATION 65"));
BENCHMARK_CAPTURE(BM_ParseText, ContactOnlineStatus, std::string("USER user199 ONLINESTATUS AWAY"));
BENCHMARK_CAPTURE(BM_ParseText, ContactDisplayName, std::string("USER user199 DISPLAYNAME Somebody Else"));
BENCHMARK_CAPTURE(BM_ParseText, UnknownText, std::string("CHATMESSAGE 12 STATUS RECEIVED"));

}  // namespace

BENCHMARK_MAIN();
