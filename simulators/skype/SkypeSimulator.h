// The Skype client, simulated: the current user, the contacts, the audio devices, mute and the
// client version, with the client's own command and reply forms; calls and their history, chats,
// contact groups, voicemails and the profile live in areas of their own (SkypeCalls, SkypeChats,
// SkypeGroups, SkypeVoicemails, SkypeProfile), which this class dispatches to.
//
// Replies echo what was asked: "GET AUDIO_IN" -> "AUDIO_IN Built-in Microphone",
// "SEARCH FRIENDS" -> "USERS alice, bob", "GET USER alice FULLNAME" -> "USER alice FULLNAME Alice Smith";
// what the simulator does not know is answered "ERROR <n> <text>" (codes below). A client must
// attach first ("NAME <application>" -> "OK"); the simulator then greets it with "CONNSTATUS
// ONLINE", "CURRENTUSERHANDLE <h>" and "USERSTATUS <s>". The client asks for its protocol version
// with "PROTOCOL n" (answered "PROTOCOL min(n, 7)"); a client that asked for 2 or lower is served
// in the older forms (SkypeOlderProtocol.cpp): it hears the answer to each of its commands also as
// a notification, and chat messages as "MESSAGE <id> ..." rather than "CHATMESSAGE <id> ...".
// Every real change of the state (by a client's SET, by a test, by the scenario) is notified to
// every attached client in the same echo form; setting a value it already has notifies nothing.
//
// The simulator belongs to the thread that created it: call it there only, and let that thread
// run its run loop (delayed attaches and scenario events are run loop timers on the process
// clock). Transports bring commands from elsewhere to that thread (InProcessTransport, SkypeBusServer).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/scripting/Scripting.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "simulators/skype/SkypeCalls.h"
#include "simulators/skype/SkypeChats.h"
#include "simulators/skype/SkypeGroups.h"
#include "simulators/skype/SkypeProfile.h"
#include "simulators/skype/SkypeVoicemails.h"

namespace skypesim {

struct SkypeUser {
  std::string handle;
  std::string fullName;
  std::string displayName;
  std::string onlineStatus = "OFFLINE";  // UNKNOWN OFFLINE ONLINE AWAY NA DND INVISIBLE SKYPEME SKYPEOUT
  int buddyStatus = 3;                   // 0 never a contact, 1 deleted, 2 pending, 3 a contact (friend)
  bool callForwarding = false;           // IS_CF_ACTIVE
};

// One line of the conversation: a command received (the attach handshake included) or a
// notification sent. Replies are not recorded.
struct SkypeTraffic {
  enum class Direction { Command, Notification };
  Direction direction;
  std::string text;
  foundation::Clock::time_point at;
};

class SkypeSimulator {
 public:
  using ClientId = uint64_t;
  using TextFn = std::function<void(const std::string&)>;

  // Error replies.
  enum Error {
    kSyntax = 1,          // "General syntax error": empty or malformed command, control characters
    kUnknownCommand = 2,  // "Unknown command"
    kSearchWhat = 3,      // "SEARCH: unknown WHAT"
    kGetWhat = 7,         // "GET: invalid WHAT"
    kUnknownUser = 9,     // "Unknown user"
    kUserProperty = 10,   // "GET USER: invalid property"
    kSetWhat = 11,        // "SET: invalid WHAT"
    kInvalidValue = 12,   // "Invalid value"
    kUnknownCall = 13,    // "Unknown call"
    kProperty = 14,       // "Invalid property": of a call, chat, group, voicemail or the profile
    kWrongStatus = 15,    // "Not possible in the present status" (answering a finished call ...)
    kUnknownChat = 16,    // "Unknown chat" (or chat message)
    kUnknownGroup = 17,   // "Unknown group"
    kUnknownVoicemail = 18,  // "Unknown voicemail"
    kAlterWhat = 19,      // "ALTER: invalid WHAT"
    kEmptyTarget = 20,    // "Empty target not allowed": CALL or CHAT CREATE without a handle
    kAccessDenied = 68,   // "Access denied": not attached, or the attach was refused
  };
  static std::string errorText(Error code);

  static constexpr int kProtocol = 7;

  SkypeSimulator();
  ~SkypeSimulator();
  SkypeSimulator(const SkypeSimulator&) = delete;
  SkypeSimulator& operator=(const SkypeSimulator&) = delete;

  // --- clients --------------------------------------------------------------------------------
  // A client gets notifications once attached, and hears of the client going away and coming back.
  ClientId addClient(TextFn notify, std::function<void(bool running)> runningChanged = {});
  void removeClient(ClientId client);
  // One command; `reply` runs once, at once or (a delayed attach) later on this thread.
  void receive(ClientId client, const std::string& command, TextFn reply);

  // --- attach control -------------------------------------------------------------------------
  void refuseNextAttach();
  void delayNextAttach(foundation::Clock::duration delay);

  // --- going away -----------------------------------------------------------------------------
  // Quitting detaches every client; attaches still waiting are refused.
  void goAway();
  void comeBack();
  bool isRunning() const { return m_running.load(); }  // any thread

  // --- state ----------------------------------------------------------------------------------
  void addUser(const SkypeUser& user);  // notifies the properties that differ from before
  // FULLNAME, DISPLAYNAME, ONLINESTATUS, BUDDYSTATUS or IS_CF_ACTIVE; creates the user when missing.
  bool setUserProperty(const std::string& handle, const std::string& property, const std::string& value);
  void setVersion(const std::string& version);
  void setCurrentUserHandle(const std::string& handle);
  bool setUserStatus(const std::string& status);
  void setAudioIn(const std::string& device);
  void setAudioOut(const std::string& device);
  void setMute(bool mute);
  // Sends any text as a notification to every attached client.
  void notify(const std::string& text);
  // Runs `work` on this thread's run loop that many seconds from now (0: after the current
  // command has been answered); dropped with the simulator.
  void later(double seconds, std::function<void()> work);

  // --- areas ----------------------------------------------------------------------------------
  SkypeCalls& calls() { return m_calls; }
  SkypeChats& chats() { return m_chats; }
  SkypeGroups& groups() { return m_groups; }
  SkypeVoicemails& voicemails() { return m_voicemails; }
  SkypeProfile& profile() { return m_profile; }

  // One action of the scenario language (docs/skype-scenario.md): a state line in the echo form
  // ("AUDIO_IN USB Headset", "USER bob ONLINESTATUS AWAY", "CALL 7 STATUS MISSED") or a directive
  // ("notify TEXT", "call-from alice", "far-side bob busy", "delay-attach 2.5", "quit" ...).
  // Returns an error text.
  std::optional<std::string> apply(const std::string& action);
  // Reads a scenario: untimed lines apply at once, "at <seconds> <action>" lines run that long
  // after loading. Nothing is applied when any line is wrong; the error names the line.
  std::optional<std::string> loadScenario(const std::string& text);
  // A file's lines "include <file>" take in that file's lines (relative to the file's folder).
  // Reading stops at the first wrong line; a line longer than kMaxScenarioLine, one with a NUL
  // byte, or more than kMaxScenarioBytes in all (includes counted) is wrong, so an endless or
  // binary file ends the load at once.
  static constexpr size_t kMaxScenarioLine = 4096;
  static constexpr size_t kMaxScenarioBytes = 16u << 20;
  std::optional<std::string> loadScenarioFile(const std::filesystem::path& path);
  // What the "quit" directive calls (the program stops its loop).
  void setQuitHandler(std::function<void()> handler) { m_quitHandler = std::move(handler); }

  const std::string& version() const { return m_version; }
  const std::string& currentUserHandle() const { return m_currentUser; }
  const std::string& userStatus() const { return m_userStatus; }
  const std::string& audioIn() const { return m_audioIn; }
  const std::string& audioOut() const { return m_audioOut; }
  bool mute() const { return m_mute; }
  std::optional<SkypeUser> user(const std::string& handle) const;
  bool isAttached(ClientId client) const;
  // The protocol version the client asked for; 0 before it asked.
  int protocolOf(ClientId client) const;

  // --- the client's main window (any thread) ----------------------------------------------------
  // Visible at first; "FOCUS" and bringing the client forward show it, "MINIMIZE" and closing its
  // windows put it away.
  bool windowVisible() const { return m_windowVisible.load(); }
  void setWindowVisible(bool visible) { m_windowVisible = visible; }
  // Carries out a script's action addressed to the client, as the script runner's client handler
  // (scripting::setSkypeClientHandler): nullopt, a failed script, while the client does not run.
  std::optional<scripting::Descriptor> performScriptAction(const scripting::SkypeAction& action);

  // --- traffic --------------------------------------------------------------------------------
  const std::vector<SkypeTraffic>& traffic() const { return m_traffic; }
  // The texts of the commands received, in order.
  std::vector<std::string> commands() const;
  void setTrafficObserver(std::function<void(const SkypeTraffic&)> observer) { m_trafficObserver = std::move(observer); }

  // The run loop of the simulator's thread.
  const std::shared_ptr<foundation::RunLoop>& runLoop() const { return m_loop; }

 private:
  struct Client;
  struct PendingAttach;
  Client* findClient(ClientId id);
  void record(SkypeTraffic::Direction direction, const std::string& text);
  void notifyClient(Client& client, const std::string& text);
  std::string handle(Client& client, const std::string& command, const TextFn& reply, bool& replied);
  void attach(ClientId client, const TextFn& reply);
  // Tells the newly attached client the connection status, the user and the user's status.
  void greet(ClientId client);
  // Commands of the older vocabulary that later clients no longer send ("MUTE ON", "HOOK ON",
  // "MINIMIZE", "OPEN IM <handle>", "MESSAGE <handle> <text>", "SET CALL <id> JOIN_CONFERENCE <id>");
  // nothing when the command is not one of them.
  std::optional<std::string> olderCommand(const std::string& command);
  // A text as a client of that protocol version hears it.
  static std::string inProtocol(int protocol, const std::string& text);
  static bool speaksOlderProtocol(int protocol) { return protocol > 0 && protocol <= 2; }
  std::string get(const std::string& what);
  std::string set(const std::string& what);
  std::string search(const std::string& what);
  std::string alter(const std::string& what);
  SkypeUser* findUser(const std::string& handle);
  // "GET USER <signed-in user> <property>": nothing for a property users do not have.
  std::optional<std::string> signedInUserProperty(const std::string& property);
  // A scenario parsed and not yet applied: the untimed actions and the timed ones.
  struct ParsedScenario {
    std::vector<Action> now;
    std::vector<std::pair<foundation::Clock::duration, Action>> later;
    size_t bytes = 0;  // read so far, includes and all
  };
  // One line into `into`; why it is wrong (without the line's name) otherwise.
  std::optional<std::string> parseScenarioLine(const std::string& line, ParsedScenario& into);
  // Applies the untimed actions and schedules the timed ones.
  void runScenario(ParsedScenario& parsed);
  // Reads and parses a file line by line with its includes taken in, stopping at the first wrong
  // line; the error names the file and its own line.
  std::optional<std::string> readScenarioFile(const std::filesystem::path& path, ParsedScenario& into, int depth);
  // Parses one scenario action into what it does; nullopt and `error` when it is not one.
  std::optional<Action> parseAction(const std::string& action, std::string& error);

  std::shared_ptr<foundation::RunLoop> m_loop;
  std::atomic<bool> m_running{true};
  std::atomic<bool> m_windowVisible{true};
  std::vector<Client> m_clients;
  ClientId m_nextClient = 1;
  std::vector<PendingAttach> m_pendingAttaches;
  bool m_refuseNextAttach = false;
  std::optional<foundation::Clock::duration> m_nextAttachDelay;

  std::string m_version = "2.2.0.35";
  std::string m_currentUser = "kavrotest";
  std::string m_userStatus = "ONLINE";
  std::string m_audioIn = "Built-in Microphone";
  std::string m_audioOut = "Built-in Output";
  bool m_mute = false;
  std::vector<SkypeUser> m_users;  // in the order they were added

  // The areas come after the state they read and go before it.
  SkypeCalls m_calls{*this};
  SkypeChats m_chats{*this};
  SkypeGroups m_groups{*this};
  SkypeVoicemails m_voicemails{*this};
  SkypeProfile m_profile{*this};

  std::vector<SkypeTraffic> m_traffic;
  std::function<void(const SkypeTraffic&)> m_trafficObserver;
  std::vector<std::shared_ptr<foundation::Timer>> m_scenarioTimers;  // and those of later()
  std::function<void()> m_quitHandler;
};

}  // namespace skypesim
