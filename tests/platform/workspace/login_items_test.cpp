// Login items as the desktop's autostart entries: what a desktop reads at login (the entry's
// keys through GLib's own key-file reader, its Exec line split as GLib splits it to start the
// program), read back, and removed; entries of other programs and files that cannot be read are
// left alone.
#include <gtest/gtest.h>

#include <glib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/Paths.h"
#include "platform/workspace/LoginItems.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;
using workspace::LoginItems;
using Items = std::vector<LoginItems::Item>;

namespace {

fs::path autostart() { return foundation::Paths::autostartDirectory(); }

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// One key of the entry's "Desktop Entry" group as a desktop reads it (nullopt: no such key).
std::optional<std::string> desktopKey(const fs::path& file, const char* key) {
  GKeyFile* keys = g_key_file_new();
  std::optional<std::string> value;
  if (g_key_file_load_from_file(keys, file.c_str(), G_KEY_FILE_NONE, nullptr)) {
    if (gchar* text = g_key_file_get_string(keys, "Desktop Entry", key, nullptr)) {
      value = text;
      g_free(text);
    }
  }
  g_key_file_free(keys);
  return value;
}

// The command line a desktop runs for an Exec value (read as a string value): "%%" is a "%",
// then the words are split as a shell splits them.
std::vector<std::string> execArguments(const std::string& exec) {
  std::string line;
  for (size_t i = 0; i < exec.size(); ++i) {
    line += exec[i];
    if (exec[i] == '%' && i + 1 < exec.size() && exec[i + 1] == '%') ++i;
  }
  std::vector<std::string> args;
  gchar** argv = nullptr;
  if (g_shell_parse_argv(line.c_str(), nullptr, &argv, nullptr)) {
    for (gchar** a = argv; *a; ++a) args.push_back(*a);
    g_strfreev(argv);
  }
  return args;
}

class LoginItemsTest : public testing::Test {
 protected:
  void SetUp() override { fs::remove_all(autostart()); }
  void TearDown() override { fs::remove_all(autostart()); }
};

}  // namespace

TEST_F(LoginItemsTest, AnItemIsAnAutostartEntryThatStartsTheBundlesProgram) {
  const std::string path = "/Applications/KAVRO Control Center.app";
  ASSERT_TRUE(LoginItems::add(path, false));
  ASSERT_TRUE(LoginItems::add(path + "/", true));  // there already: it stays as it is
  ASSERT_TRUE(LoginItems::add("/Applications/kite.2.app/", true));

  const fs::path entry = autostart() / "kavro-control-center.desktop";
  ASSERT_TRUE(fs::is_regular_file(entry));
  EXPECT_EQ(desktopKey(entry, "Type"), "Application");
  EXPECT_EQ(desktopKey(entry, "Name"), "KAVRO Control Center");
  EXPECT_EQ(desktopKey(entry, "X-KAVRO-Path"), path);
  EXPECT_EQ(desktopKey(entry, "Hidden"), std::nullopt);
  const fs::path program =
      kavro::test::TestEnvironment::home() / "root/Applications/KAVRO Control Center.app/Contents/MacOS/KAVRO Control Center";
  EXPECT_EQ(execArguments(desktopKey(entry, "Exec").value_or("")), std::vector<std::string>{program.string()});
  EXPECT_EQ(desktopKey(autostart() / "kite.2.desktop", "X-KAVRO-Path"), "/Applications/kite.2.app/");

  // Read back from the folder, also after the desktop (or the user) changed it.
  EXPECT_EQ(LoginItems::list(), (Items{{path, false}, {"/Applications/kite.2.app/", true}}));
  fs::remove(autostart() / "kite.2.desktop");
  EXPECT_EQ(LoginItems::list(), (Items{{path, false}}));
  EXPECT_TRUE(LoginItems::remove(path + "/"));
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_FALSE(LoginItems::remove(path));
  EXPECT_TRUE(LoginItems::list().empty());
  // No temporary file is left behind.
  EXPECT_TRUE(fs::is_empty(autostart()));
}

// Whatever the path holds, the desktop runs exactly the program: reserved characters are quoted,
// quotes, backslashes, dollars and backquotes escaped, a percent sign doubled.
TEST_F(LoginItemsTest, TheExecLineRunsExactlyTheProgramWhateverItsPathHolds) {
  for (const std::string program :
       {"/opt/kavro/tovaCAP", "/opt/KAVRO Apps/kite.2", "/opt/a\"b/c'd", "/opt/back\\slash $HOME `id`",
        "/opt/100% sure/%u", "/opt/semi;colon|pipe&amp>gt<lt~tilde*star?q#hash(paren)", "/opt/tab\there",
        "/opt/line\nbreak", " /leading space"}) {
    const std::string text = "[Desktop Entry]\nExec=" + LoginItems::execValue(program) + "\n";
    GKeyFile* keys = g_key_file_new();
    ASSERT_TRUE(g_key_file_load_from_data(keys, text.data(), text.size(), G_KEY_FILE_NONE, nullptr)) << text;
    gchar* exec = g_key_file_get_string(keys, "Desktop Entry", "Exec", nullptr);
    ASSERT_NE(exec, nullptr) << text;
    EXPECT_EQ(execArguments(exec), std::vector<std::string>{program}) << text;
    g_free(exec);
    g_key_file_free(keys);
  }
}

// Files in the folder that are not ours are never listed, changed or taken over: an entry of
// another program with our name pushes ours to the next name; junk and entries the desktop marks
// deleted are no items (ours marked deleted is written anew when the item is added again).
TEST_F(LoginItemsTest, EntriesOfOthersAndUnreadableFilesStayAsTheyAre) {
  const std::string others = "[Desktop Entry]\nType=Application\nName=tovaCAP\nExec=/usr/local/bin/tovacap\n";
  const char raw[] = "\0\x01[Desktop Entry\nX-KAVRO-Path\n=\xff\\";
  const std::string junk(raw, sizeof raw - 1);
  writeFile(autostart() / "tovacap.desktop", others);
  writeFile(autostart() / "junk.desktop", junk);
  writeFile(autostart() / "notes.txt", "[Desktop Entry]\nX-KAVRO-Path=/Applications/Notes.app\n");
  writeFile(autostart() / "kite.2.desktop",
            "[Desktop Entry]\nX-KAVRO-Path=/Applications/kite.2.app\nHidden=true\n[Other Group]\nX-KAVRO-Path=/x\n");
  EXPECT_TRUE(LoginItems::list().empty());
  EXPECT_FALSE(LoginItems::existsWithName("kite.2"));

  ASSERT_TRUE(LoginItems::add("/Applications/tovaCAP.app", false));
  EXPECT_EQ(readFile(autostart() / "tovacap.desktop"), others);
  EXPECT_EQ(desktopKey(autostart() / "tovacap-2.desktop", "X-KAVRO-Path"), "/Applications/tovaCAP.app");
  ASSERT_TRUE(LoginItems::add("/Applications/kite.2.app", false));
  EXPECT_EQ(desktopKey(autostart() / "kite.2.desktop", "Hidden"), std::nullopt);
  EXPECT_EQ(LoginItems::list(), (Items{{"/Applications/kite.2.app", false}, {"/Applications/tovaCAP.app", false}}));

  EXPECT_TRUE(LoginItems::removeWithName("tovaCAP"));
  EXPECT_EQ(readFile(autostart() / "tovacap.desktop"), others);
  EXPECT_EQ(readFile(autostart() / "junk.desktop"), junk);
  EXPECT_TRUE(fs::exists(autostart() / "notes.txt"));
}

// A program knows its own items by its bundle's folder name, exactly: another program whose name
// merely ends the same way is not one of them.
TEST_F(LoginItemsTest, AProgramFindsItsItemsByTheExactFolderName) {
  for (const char* path : {"/Applications/kite.2.app/", "/Users/carol/kite.2.app", "/Applications/xkite.2.app"})
    ASSERT_TRUE(LoginItems::add(path, false)) << path;
  EXPECT_EQ(LoginItems::lastComponent("/Applications/kite.2.app/"), "kite.2.app");
  EXPECT_TRUE(LoginItems::existsWithLastComponent("kite.2.app"));
  EXPECT_FALSE(LoginItems::existsWithLastComponent("2.app"));
  EXPECT_TRUE(LoginItems::removeWithLastComponent("kite.2.app"));
  EXPECT_EQ(LoginItems::list(), (Items{{"/Applications/xkite.2.app", false}}));
  EXPECT_FALSE(LoginItems::existsWithLastComponent("kite.2.app"));
  EXPECT_FALSE(LoginItems::removeWithLastComponent("kite.2.app"));
}

// A folder that cannot be read is left as it is: nothing is listed, added or removed there.
TEST_F(LoginItemsTest, AFolderThatCannotBeReadIsLeftAlone) {
  writeFile(autostart(), "not a folder");
  EXPECT_TRUE(LoginItems::list().empty());
  EXPECT_FALSE(LoginItems::add("/Applications/kite.2.app", false));
  EXPECT_FALSE(LoginItems::removeWithLastComponent("kite.2.app"));
  EXPECT_EQ(readFile(autostart()), "not a folder");
}
