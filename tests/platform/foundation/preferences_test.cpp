#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <vector>

#include "platform/foundation/Paths.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;
using namespace foundation;

namespace {

const char* const kControlCenterDomain = "com.kavro.Control Center";

// What the control center does once before its controller is first used.
void initializeControlCenterDomain() {
  UserDefaults& defaults = UserDefaults::standard();
  if (defaults.persistentDomainForName(kControlCenterDomain)) return;
  defaults.setPersistentDomain(Dictionary{{"Supported Models", Dictionary{}}}, kControlCenterDomain);
  defaults.synchronize();
}

std::string run(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  char buf[512];
  while (pipe && fgets(buf, sizeof buf, pipe.get())) out += buf;
  return out;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(Preferences, FirstStartCreatesTheControlCenterDomainThatPlistutilReads) {
  const fs::path file = kavro::test::TestEnvironment::home() / "config/kavro/com.kavro.Control Center.plist";
  ASSERT_FALSE(fs::exists(file));
  initializeControlCenterDomain();

  // A fresh process view (nothing cached) sees exactly the one empty entry.
  Preferences::shared().synchronize();
  EXPECT_EQ(UserDefaults::standard().persistentDomainForName(kControlCenterDomain),
            (Dictionary{{"Supported Models", Dictionary{}}}));

  // An independent reader agrees: converting to binary and back keeps the same content.
  const std::string xml = run("plistutil -i '" + file.string() + "' -f xml");
  EXPECT_NE(xml.find("<key>Supported Models</key>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<dict/>"), std::string::npos) << xml;
  const std::string roundTrip = run("plistutil -i '" + file.string() + "' -f bin | plistutil -f xml");
  EXPECT_EQ(roundTrip, xml);
}

TEST(Preferences, LaterStartsLeaveAnExistingDomainUntouchedEvenAnEmptyOne) {
  for (const Dictionary& existing : {Dictionary{}, Dictionary{{"Supported Models", Dictionary{{"KROPhoneLuma", Dictionary{}}}}}}) {
    ASSERT_TRUE(PropertyList::write(Paths::preferencesFile(kControlCenterDomain), Value(existing)));
    Preferences::shared().synchronize();
    const std::string before = slurp(Paths::preferencesFile(kControlCenterDomain));
    initializeControlCenterDomain();
    EXPECT_EQ(slurp(Paths::preferencesFile(kControlCenterDomain)), before);
    EXPECT_EQ(UserDefaults::standard().persistentDomainForName(kControlCenterDomain), existing);
  }
}

TEST(Preferences, DomainsAreStoredRemovedAndReadAgainFromDisk) {
  UserDefaults defaults("com.kavro.test");
  EXPECT_FALSE(defaults.persistentDomainForName("com.kavro.other"));
  ASSERT_TRUE(defaults.setPersistentDomain(Dictionary{{"a", 1}}, "com.kavro.other"));

  // Another process writes meanwhile: seen after synchronize, not before.
  ASSERT_TRUE(PropertyList::write(Paths::preferencesFile("com.kavro.other"), Value(Dictionary{{"a", 2}})));
  EXPECT_EQ(defaults.persistentDomainForName("com.kavro.other"), (Dictionary{{"a", 1}}));
  defaults.synchronize();
  EXPECT_EQ(defaults.persistentDomainForName("com.kavro.other"), (Dictionary{{"a", 2}}));

  ASSERT_TRUE(defaults.removePersistentDomainForName("com.kavro.other"));
  EXPECT_FALSE(fs::exists(Paths::preferencesFile("com.kavro.other")));
  EXPECT_FALSE(defaults.persistentDomainForName("com.kavro.other"));

  // A name that would leave the folder is refused, and nothing is written anywhere.
  EXPECT_FALSE(defaults.setPersistentDomain(Dictionary{{"a", 1}}, "../../escaped"));
  EXPECT_FALSE(Preferences::shared().lastError().empty());
  EXPECT_FALSE(fs::exists(kavro::test::TestEnvironment::home() / "escaped.plist"));
}

// Two programs add keys to one domain at the same time, each with its own read-modify-writes:
// every key of both is there at the end. (Without the lock between programs, a write that falls
// between the other's read and write is overwritten.)
TEST(Preferences, TwoProgramsWritingOneDomainLoseNoKeys) {
  const std::string domain = "com.kavro.shared";
  constexpr int kKeys = 150;
  auto addKeys = [&](const std::string& who) {
    int failed = 0;
    for (int i = 0; i < kKeys; ++i) failed += !Preferences::shared().setValue(who + std::to_string(i), Value(i), domain);
    return failed;
  };
  const pid_t other = fork();
  if (other == 0) _exit(addKeys("other ") == 0 ? 0 : 1);
  ASSERT_GT(other, 0);
  EXPECT_EQ(addKeys("this "), 0);
  int status = -1;
  ASSERT_EQ(waitpid(other, &status, 0), other);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const auto stored = Preferences::shared().readPersistentDomain(domain);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->size(), size_t(2 * kKeys));
}

// A read-modify-write starts from what the file holds, whoever changed it since this process
// wrote it: replaced by another program, or edited in place (the same file, even at the same size
// and within the same tick of the file system's clock).
TEST(Preferences, AReadModifyWriteStartsFromTheFileAsAnotherProgramLeftIt) {
  const std::string domain = "com.kavro.edited";
  const fs::path file = Paths::preferencesFile(domain);
  const auto editInPlace = [&](const Dictionary& content) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << PropertyList::toXML(Value(content));
  };
  struct Case {
    const char* how;
    Dictionary stored;  // what the other program leaves
    std::function<void(const Dictionary&)> store;
  };
  const std::vector<Case> cases = {
      {"replaced", {{"counter", 5}}, [&](const Dictionary& content) { PropertyList::write(file, Value(content)); }},
      {"edited in place", {{"counter", 5}, {"note", "theirs"}}, editInPlace},
      {"edited in place, same size", {{"counter", 5}}, editInPlace},
  };
  const auto increment = [](std::optional<Dictionary>& content) {
    if (!content) content.emplace();
    (*content)["counter"] = Value(Value(*content)["counter"].integerValue() + 1);
    return true;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    ASSERT_TRUE(Preferences::shared().setValue("counter", Value(1), domain));
    c.store(c.stored);
    ASSERT_TRUE(Preferences::shared().updatePersistentDomain(domain, increment));
    Dictionary expected = c.stored;
    expected["counter"] = 6;
    EXPECT_EQ(PropertyList::read(file).value_or(Value()), Value(expected));
    // And this process's own write is what the next one starts from.
    ASSERT_TRUE(Preferences::shared().updatePersistentDomain(domain, increment));
    expected["counter"] = 7;
    EXPECT_EQ(Preferences::shared().readPersistentDomain(domain), expected);
    ASSERT_TRUE(Preferences::shared().removePersistentDomain(domain));
  }
}

// A damaged file reads as a missing domain, so its program starts from defaults and stores
// them: the file is first moved aside, never over an earlier one, and the system log says where.
TEST(Preferences, DamagedDomainFileIsMovedAsideAndReadsAsMissingWithAReason) {
  const fs::path file = Paths::preferencesFile("com.kavro.damaged");
  fs::create_directories(file.parent_path());
  std::vector<std::string> log;
  setSystemLogHook([&](const std::string& line) { log.push_back(line); });
  const std::string damaged[] = {
      "<?xml version=\"1.0\"?><plist><dict><key>x",
      PropertyList::toXML(Value(Array{Value(1)})),  // a property list, but no dictionary
  };
  UserDefaults defaults("com.kavro.damaged");
  for (size_t i = 0; i < std::size(damaged); ++i) {
    std::ofstream(file) << damaged[i];
    defaults.synchronize();
    EXPECT_FALSE(defaults.persistentDomainForName("com.kavro.damaged"));
    EXPECT_NE(Preferences::shared().lastError().find(file.string()), std::string::npos);
    EXPECT_EQ(defaults.integerForKey("x"), 0);
    EXPECT_FALSE(fs::exists(file));
    const fs::path aside = file.string() + (i == 0 ? ".unreadable" : ".unreadable-2");
    EXPECT_EQ(slurp(aside), damaged[i]);
    ASSERT_EQ(log.size(), i + 1);
    EXPECT_NE(log[i].find(aside.string()), std::string::npos) << log[i];
  }
  setSystemLogHook({});
}

// Something other than a regular file in a domain file's place — a pipe, a link to a device that
// never ends, a folder — is neither waited on, nor read, nor moved, nor written over, whether it
// stands for a program's own domain or the global one: the program gets its defaults (the
// languages of the environment among them), the system log says so once, and writes fail.
TEST(Preferences, ADomainFileThatIsNoRegularFileGivesTheDefaultsAndStaysAsItIs) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    fs::file_type type;  // what stands there, symbolic links followed
  };
  const Case cases[] = {
      {"a pipe", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, fs::file_type::fifo},
      {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, fs::file_type::character},
      {"a folder", [](const fs::path& p) { fs::create_directories(p / "inside"); }, fs::file_type::directory},
  };
  setenv("LANGUAGE", "zh_TW", 1);
  std::vector<std::string> log;
  setSystemLogHook([&](const std::string& line) { log.push_back(line); });
  UserDefaults defaults("com.kavro.odd");
  defaults.registerDefaults(Dictionary{{"volume", 3}});
  for (const char* domain : {"com.kavro.odd", Preferences::kGlobalDomain}) {
    const fs::path file =
        Paths::preferencesFile(std::string(domain) == Preferences::kGlobalDomain ? ".GlobalPreferences" : domain);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(domain) + ", " + c.what);
      fs::create_directories(file.parent_path());
      c.make(file);
      log.clear();
      Preferences::shared().synchronize();
      // Read on a thread of its own: a read that waits on the pipe is ended (a writer that comes
      // and goes gives it the end of the file) and fails the test instead of holding it up.
      auto reads = std::async(std::launch::async, [&] {
        return std::pair(defaults.integerForKey("volume"), preferredLanguages());
      });
      if (reads.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the read waits on the file";
        ::close(::open(file.c_str(), O_WRONLY | O_NONBLOCK));
      }
      const auto [volume, languages] = reads.get();
      EXPECT_EQ(volume, 3);
      EXPECT_EQ(languages, std::vector<std::string>{"zh-Hant"});
      EXPECT_EQ(defaults.integerForKey("volume"), 3);
      ASSERT_EQ(log.size(), 1u);
      EXPECT_NE(log[0].find(file.string() + ": not a regular file"), std::string::npos) << log[0];

      // Writes and removals fail and leave it as it was.
      EXPECT_FALSE(Preferences::shared().setValue("volume", 7, domain));
      EXPECT_FALSE(Preferences::shared().setPersistentDomain(domain, Dictionary{{"volume", 7}}));
      EXPECT_FALSE(Preferences::shared().removePersistentDomain(domain));
      EXPECT_NE(Preferences::shared().lastError().find("not a regular file"), std::string::npos);
      EXPECT_EQ(fs::status(file).type(), c.type);
      EXPECT_TRUE(fs::is_symlink(file) == (c.type == fs::file_type::character));
      for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == file.filename().string() || name.ends_with(".lock")) << name;
      }
      fs::remove_all(file);
      Preferences::shared().synchronize();
      EXPECT_EQ(defaults.integerForKey("volume"), 3);  // no file: the next odd one is told again
    }
  }
  setSystemLogHook({});
  unsetenv("LANGUAGE");
}

TEST(UserDefaults, ApplicationDomainThenGlobalDomainThenRegisteredDefaults) {
  UserDefaults defaults("com.kavro.test");
  ASSERT_TRUE(Preferences::shared().setPersistentDomain(Preferences::kGlobalDomain,
                                                        Dictionary{{"shared", "global"}, {"both", "global"}}));
  defaults.registerDefaults(Dictionary{{"both", "registered"}, {"fallback", "registered"}, {"volume", 0.5}});
  ASSERT_TRUE(defaults.setObject("app", "both"));

  EXPECT_EQ(defaults.stringForKey("both"), "app");
  EXPECT_EQ(defaults.stringForKey("shared"), "global");
  EXPECT_EQ(defaults.stringForKey("fallback"), "registered");
  EXPECT_FLOAT_EQ(defaults.floatForKey("volume"), 0.5f);

  // Stored in the application's own file, and removable again.
  EXPECT_EQ(Preferences::shared().persistentDomain("com.kavro.test"), (Dictionary{{"both", "app"}}));
  ASSERT_TRUE(defaults.removeObjectForKey("both"));
  EXPECT_EQ(defaults.stringForKey("both"), "global");
}

TEST(UserDefaults, TypedGettersAreLenient) {
  UserDefaults defaults("com.kavro.test");
  defaults.setObject(Dictionary{{"AudioInVolume", 0.5}}, "model");
  defaults.setObject(Array{Value("a"), Value("b")}, "list");
  defaults.setObject(true, "flag");
  defaults.setObject(7, "count");
  defaults.setObject("text", "name");

  EXPECT_TRUE(defaults.boolForKey("flag"));
  EXPECT_EQ(defaults.integerForKey("count"), 7);
  EXPECT_DOUBLE_EQ(defaults.doubleForKey("count"), 7.0);
  EXPECT_EQ(defaults.stringForKey("name"), "text");
  EXPECT_EQ(defaults.arrayForKey("list").size(), 2u);
  EXPECT_DOUBLE_EQ(defaults.dictionaryForKey("model")["AudioInVolume"].doubleValue(), 0.5);

  // Wrong types and missing keys.
  EXPECT_FALSE(defaults.boolForKey("name"));
  EXPECT_EQ(defaults.integerForKey("list"), 0);
  EXPECT_EQ(defaults.stringForKey("count"), "");
  EXPECT_TRUE(defaults.arrayForKey("model").empty());
  EXPECT_TRUE(defaults.dictionaryForKey("missing").empty());
  EXPECT_TRUE(defaults.objectForKey("missing").isNull());
}

TEST(UserDefaults, StandardDefaultsOfAToolUseTheExecutableName) {
  EXPECT_EQ(UserDefaults::standard().applicationDomain(), Paths::executablePath().filename().string());
}

TEST(Preferences, AppleLanguagesFallsBackToTheLocaleEnvironment) {
  const struct {
    const char* language;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* expected;
  } cases[] = {
      {nullptr, nullptr, nullptr, "zh_TW.UTF-8", "zh-Hant"},
      {nullptr, nullptr, nullptr, "zh_HK.Big5-HKSCS", "zh-Hant"},
      {nullptr, nullptr, "zh_Hant_TW", "en_US.UTF-8", "zh-Hant"},
      {nullptr, nullptr, nullptr, "zh_CN.UTF-8", "en"},
      {nullptr, nullptr, nullptr, "de_DE.UTF-8", "en"},
      {nullptr, "C", nullptr, "zh_TW.UTF-8", "en"},
      {"zh_TW:en", "C", nullptr, nullptr, "zh-Hant"},
      {"", nullptr, nullptr, "zh_HK", "zh-Hant"},
      {nullptr, nullptr, nullptr, nullptr, "en"},
  };
  for (const auto& c : cases) {
    const std::pair<const char*, const char*> vars[] = {
        {"LANGUAGE", c.language}, {"LC_ALL", c.lcAll}, {"LC_MESSAGES", c.lcMessages}, {"LANG", c.lang}};
    for (const auto& [name, value] : vars) value ? setenv(name, value, 1) : unsetenv(name);
    EXPECT_EQ(preferredLanguages(), std::vector<std::string>{c.expected}) << (c.lang ? c.lang : "-");
    EXPECT_EQ(UserDefaults::standard().arrayForKey("AppleLanguages"), (Array{Value(c.expected)}));
  }

  // A stored list wins over the environment.
  setenv("LANG", "zh_TW.UTF-8", 1);
  Preferences::shared().setValue("AppleLanguages", Array{Value("en"), Value("zh-Hant")}, Preferences::kGlobalDomain);
  EXPECT_EQ(preferredLanguages(), (std::vector<std::string>{"en", "zh-Hant"}));
}
