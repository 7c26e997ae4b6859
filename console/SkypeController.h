// kite.2's application controller: the one object behind the main window, the target of every
// device, audio, Skype, key and timer notice of the console. It starts the console, attaches
// and detaches handsets, keeps a record per handset, shows the connection status, follows the
// screen saver and quits in order; it follows Skype's calls and user, handles the handset's keys
// and draws its screens. Its code is split by role over several files (SkypeController*.cpp);
// every role shares the instance variables below.
//
// Threads: the main thread runs start-up, the HID manager's arrivals and removals, the timers,
// the window and the quit. Keys arrive on the active handset's poller thread and are handed to
// the main run loop without waiting (a removal joins the poller on the main thread, so the
// poller must never wait for it); the key callback holds its handset record weakly, so a record
// and its command object are freed at removal. The response, LED and recorder status threads run
// from start-up to quit and are stopped and joined then. The active handset's Skype manager
// reports on the main thread and on its list workers' threads; it is disconnected at the
// handset's removal (so also at quit), and its workers are joined then. Other threads reach the active handset
// through the three accessors, which hand out shared references: what they hold stays alive
// (stopped, at worst) while they use it.
#pragma once

#include <any>
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "console/HIDCommand.h"
#include "console/HIDManager.h"
#include "console/HandsetRecord.h"
#include "console/HandsetSkypeLink.h"
#include "console/MainWindowView.h"
#include "console/VirtualDeviceWrapper.h"
#include "console/display/CustomLCMScreen.h"
#include "console/display/ListScreens.h"
#include "console/skype/ManagerThreads.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Condition.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/Value.h"
#include "platform/mtcoreaudio/MTCoreAudioDevice.h"

namespace kite2 {

// Objects the controller holds, declared here to keep this header light.
class CallCollection;
class SkypeManager;
class UserProfile;  // console/UserProfile.h
class UserItem;     // console/UserItem.h
class DTMF_Buffer;
class VersionController;
class RecorderManager;
class SkypeCall;
class SkypeVM;
class Contacts;

class SkypeController : public std::enable_shared_from_this<SkypeController>,
                        public mtcoreaudio::MTCoreAudioHardwareDelegate,
                        public mtcoreaudio::MTCoreAudioDeviceDelegate {
 public:
  struct Options {
    foundation::Bundle bundle = foundation::Bundle::main();
    // Makes the Skype protocol object of the handset that becomes active; none: no Skype link.
    std::function<std::shared_ptr<HandsetSkypeLink>()> skypeManagerFactory;
    HIDCommandTiming timing;
    // Told on the main thread when a handset was attached (true) or removed (false).
    std::function<void(const HandsetRecord&, bool attached)> handsetReport;
    // Where the recorder's commands go instead of the session bus (tests); none: the bus.
    std::function<void(const std::string&)> recorderCommand;
  };

  // Connection status codes of the status line; kHandsetNotOpened: the handset that came could
  // not be opened (another program holds it) and no other is attached.
  static constexpr int kNoHandset = 0, kSkypeNotConnected = 1, kReady = 3, kHandsetNotOpened = 4;

  static std::shared_ptr<SkypeController> create(MainWindowView* view, Options options);
  virtual ~SkypeController();
  SkypeController(const SkypeController&) = delete;
  SkypeController& operator=(const SkypeController&) = delete;

  // --- start-up and quit (main thread) ---
  void awakeFromNib();
  void applicationDidFinishLaunching();
  // The orderly quit; answers that the application terminates now.
  bool applicationShouldTerminate();
  // Shows the main window when it is hidden; always answers false.
  bool applicationShouldHandleReopen(bool hasVisibleWindows);
  void windowWillMiniaturize();
  void windowWillClose();

  // --- handsets (main thread) ---
  // The HID manager's message: 0 added, 1 removed.
  void deviceNotification(const std::any& refcon, const std::vector<uint32_t>& deviceRefArray, uint8_t message);
  void deviceAdded(uint32_t deviceRef);
  void deviceRemoved(uint32_t deviceRef);
  void releaseMemoryWhenDeviceUnplugged();

  // The active handset (the first record), its command object and its Skype protocol object;
  // none when no handset is attached. Any thread.
  HandsetRecordPtr _getHidInfo() const;
  std::shared_ptr<HIDCommand> _getHidCommand() const;
  std::shared_ptr<HandsetSkypeLink> _getSkypeManager() const;
  // Every record, the active one first.
  std::vector<HandsetRecordPtr> hidInfos() const;

  // The status line: kNoHandset, kSkypeNotConnected, kReady or kHandsetNotOpened.
  void _updateConnectionStatus(int code);
  bool isSkypeConnected() const { return m_bSkypeConnected; }

  // --- the screen saver ---
  void screenSaverStart();
  void screenSaverStop();
  // Wakes the display and quits the screen saver when it runs.
  void stopScreenSaver();

  // --- keys ---
  // The active handset's key callback, on its poller thread: hands the key word to the main run
  // loop and returns at once. refcon: the handset record, held weakly.
  void hidKeyNotification(const std::any& refcon, uint16_t key);
  // The only writer of the screen state (main thread).
  void setLCMUIStatus(uint32_t state);
  uint32_t screenState() const { return m_nUIStatus; }

  // --- Skype results (any thread) ---
  void skypeResponseNotification(const std::any& refcon, int responseResult, int status,
                                 const foundation::Value& parameter);
  // Skype accepted the console (main thread): the first commands, then the list refreshes.
  void skypeConnectedNotification(const std::any& refcon);
  // What the console sends on each attach, in order; a virtual device without an id is left out.
  static void sendFirstSkypeCommands(HandsetSkypeLink& manager, const std::string& virtualMicUid,
                                     const std::string& virtualSpeakerUid);
  // The Skype client went away (main thread).
  void handleSkypeNotAvailable();
  size_t pendingResponses() const;
  // The signed-in user as Skype last reported it (status -1 until known). Main thread.
  int currentUserStatus() const { return m_currentUserInfo.m_currUserStatus; }
  const std::string& currentUserFullName() const { return m_currentUserInfo.m_currUserFullName; }
  const std::string& currentUserHandle() const { return m_currentUserInfo.m_currUserHandle; }
  uint32_t missedCallNumber() const { return m_MissCallNumber; }
  // The call the screens show, and the number of calls the console tracks.
  uint32_t activeCallID() const { return m_activeCallID; }
  size_t trackedCalls() const;

  // --- the handset's audio devices (main thread) ---
  // Takes the record's devices (none: the volume controls are disabled).
  void updateAudioVolume(const HandsetRecordPtr& record);
  // Direction 1 input, else output; ignored without the device or outside 0 to 1.
  void setVolume(float volume, int direction, uint32_t channel);
  // Mutes or unmutes a channel of the handset's input (direction 1) or output device; without
  // the device only the log says so.
  void setMute(bool mute, int direction, uint32_t channel);
  // The earpiece's volume, on output channels 1 and 2 alike.
  void SetSpeakerVolume(float volume);
  void SetMircophoneVolume(float volume);
  void registerDeviceIO(const std::shared_ptr<mtcoreaudio::MTCoreAudioDevice>& device);
  std::shared_ptr<mtcoreaudio::MTCoreAudioDevice> handsetInputDevice() const { return m_myInputDevice; }
  std::shared_ptr<mtcoreaudio::MTCoreAudioDevice> handsetOutputDevice() const { return m_myOutputDevice; }
  const VirtualDeviceWrapper* virtualDeviceWrapper() const { return virtualDevice.get(); }

  // --- the audio page's device pop-ups (main thread) ---
  void _initControlsOnPageAudioSetting();
  // Rebuilds both directions' pop-ups and their id lists, and selects the default devices and the
  // handset's own devices.
  void updateAudioDeviceList();
  void updateAudioHardwareDeviceListDidChange(bool input);
  void _enableSkypeSettings(bool enable);
  // The volume sliders and mute boxes; disabled, the sliders go to 0.
  void _enableVolumeSettings(bool enable);
  // The user's choices; an index outside its pop-up does nothing.
  void onChangeSkypeAudioInDevice(int index);
  void onChangeSkypeAudioOutDevice(int index);
  void onChangeDefaultAudioInDevice(int index);
  void onChangeDefaultAudioOutDevice(int index);
  const AudioDeviceMenus& audioDeviceMenus() const { return m_deviceMenus; }
  // The volume sliders (direction 1 input, else output; 0 to 1 on the slider's scale) and the
  // mute boxes of the audio page.
  void setAdjustVolume(int direction, float value);
  void onChangeAudioMuteSetting(int direction, bool muted);

  // --- state the window and the tests look at ---
  bool displayTimerRunning() const;
  // Whether the response, LED and recorder status threads run.
  bool threadsRunning() const;
  int devAction() const { return m_devAction; }
  bool ledFlashing() const { return m_LEDFlash; }
  const UserProfile* profile() const { return m_profile.get(); }
  int volumeLevel() const { return m_VolumeLevel; }
  float outputVolumeSlider() const { return m_audioPage.outputSlider; }
  // What the console believes the recorder does (1 idle, 2 recording, 3 paused, 4 recording a
  // call, 5 paused in a call; 0 before the first report), and whether it answered.
  uint32_t recorderStatus() const { return m_recStatus; }
  bool recorderAnswered() const { return m_executeTovaCAP; }

  // --- the buzzer, the ring styles and the LED (SkypeControllerTimers.cpp, any thread) ---
  // The buzzer rings (0x9A) or stops; the ring style's preview sounds (0x9C) or stops.
  void _turnOnBuzzer(bool on);
  void _turnOnPreviewBuzzer(bool on);
  void _turnOnLED(bool on);
  // The ring preview timer (main thread): silences the buzzer at its first tick. Stopping it
  // also ends a ring-style preview that is still sounding (a call's ring takes the buzzer).
  void _startPreviewRingerTimer();
  void _stopPreviewRingerTimer();
  // The blink thread blinks while the flag is set; the change takes effect at once.
  void setLEDFlash(bool flash);

  // --- the key and DTMF tones (SkypeControllerTones.cpp) ---
  // The DTMF tone of the character for 200 ms ("+" and other characters without a tone give
  // silence), and the key click ("1" for 80 ms). Main thread; each tone plays on a thread of its
  // own (the main loop never waits for a tone), one after the other; joined at quit.
  void playDTMF(char key);
  void processPlayDTMF();

  // --- preference pages and the About window (SkypeControllerPreferences.cpp, main thread) ---
  // Selects preference page 0 (audio), 1 (function keys) or 2 (ring style) and brings the main
  // window to the front.
  void _showPage(int page);
  void onSoundDevice() { _showPage(0); }
  void onFunctionKey() { _showPage(1); }
  void onRingingStyle() { _showPage(2); }
  void _initControlsOnPageRingerStyle();
  void _initControlsOnPageFunctionKey();
  // The function-key page's picture: 0 no key, 1 to 3 the key F1 to F3 highlighted.
  void _setPeferImage(int style);
  int previewImageStyle() const { return m_nKeyImageStyle; }
  // The pages' controls: the entry chosen (-1: none), the box's state, the slider's value.
  void onChangeKeyF1Action(int index);
  void onChangeKeyF2Action(int index);
  void onChangeKeyF3Action(int index);
  void onChangeRingerStyle(int index);
  void onChangekeyTone(int index);
  void onKeyToneVolume(double value);
  void onChangeLaunchAppOptions(bool on);
  void onChangeSendNoticeCheckBox(bool on);
  bool sendsRecorderNotice() const { return sendRecorderNotice; }
  void onAboutVersion();
  // Loads the buzzer with the ring style's pattern (0 to 9; others load nothing).
  void _setRingerStyle(int style);
  // Plays the ring style on the handset's buzzer for two seconds: the one chosen on the handset's
  // ring-style screen while it shows, else the stored one (silent plays nothing).
  void previewRingerStyle() { processPreviewRingerStyle(); }

  // --- the contacts panel (SkypeControllerContacts.cpp, main thread) ---
  // The handset's keys while no screen takes them; true when the panel took the key.
  bool contactsPanelKey(const HandsetRecordPtr& record, uint8_t key);
  bool contactsPanelShown() const { return m_bUpdateUIAllowed && m_bContactsPanelShow; }
  void _selectItem(UserItem* item);
  // Moves the selection one node forward (down) or back (up).
  void _selectNextItem(bool forward);
  void _searchString(const std::string& text);
  // The handle of the selected contact; none when no contact is selected.
  std::optional<std::string> _currentSelectedContact() const;
  // Multi-tap entry of the handset's keypad: "0" to "9", "*", "#" and "+".
  void receiveKey(char key);
  void setSearchContactsText(bool pending);
  // The search field's text changed (typed on the computer's keyboard).
  void onTextChanged(const std::string& text);
  void contactsListPanelwillClose();
  // Skype reloaded a contact list (0 the Skype contacts, 1 the SkypeOut contacts, 2 both): the
  // outline follows.
  void contactListReloaded(int lists);
  // Function-key actions that need the settings window and the contacts panel.
  void functionKeyNextRingStyle();
  void functionKeyChat();

 protected:
  SkypeController(MainWindowView* view, Options options);

  // A key word of the active handset, on the main thread. The firmware notice (0xFF00) and the
  // ring notice (0x9A00) arrive here too.
  virtual void hidKeyEntry(const HandsetRecordPtr& record, uint16_t key);
  // One result taken from the response queue, on the response thread. What blocks (a call's
  // properties are asked of Skype) is done there; the rest, every change of the screen state
  // with its drawing, is one step on the main run loop, which the response thread waits for.
  virtual void dispatchResponse(const HandsetRecordPtr& record, int responseResult, int status,
                                const foundation::Value& parameter);
  // The one-second display tick while a handset is attached.
  virtual void _UpdateLCMTimeTimer();

 private:
  struct ResponseEntry {
    std::weak_ptr<HandsetRecord> refcon;
    int responseResult = 0;
    int status = 0;
    foundation::Value parameter;
  };

  static void handOverKey(const std::weak_ptr<SkypeController>& controller, const std::any& refcon, uint16_t key);
  // Starts the record that has become the active one: its keys and its Skype link. False when
  // its device cannot be opened; nothing is started then.
  bool startActiveHandset(const HandsetRecordPtr& record);
  // Forgets a handset whose device cannot be opened, and says so in the log and the status line
  // (and as a removal, when it was reported attached while it waited).
  void dropUnopenedHandset(const HandsetRecordPtr& record, bool reportedAttached);
  void stopDisplayTimer();
  // The output slider's position for a device volume and back (the slider's marks are the
  // handset's seven volume levels).
  static float _volumeUI2Real(float slider);
  static float _volumeReal2UI(float device);
  // The slider or mute box of a direction (1 input) follows the device; with the check a silent
  // volume becomes 0.5 and a muted channel is unmuted.
  void _updateVolumeControlForDirection(int direction, bool check, mtcoreaudio::MTCoreAudioDevice& device,
                                        uint32_t channel);
  void _updateMuteControlForDirection(int direction, bool check, mtcoreaudio::MTCoreAudioDevice& device,
                                      uint32_t channel);
  // One step of the handset's volume keys (up or down to the next mark): the output device's
  // volume follows; answers the handset level 0 to 6.
  int handleVolume(bool up);
  // The handset's output volume on both channels (unmuted when its box is on).
  void setOutputVolume(float volume);
  // The volume page: one step, the level sent to the handset, "VOLUME" drawn.
  void showVolumePage(const HandsetRecordPtr& record, bool up);
  // The routing or default device of a direction chosen by its pop-up's index.
  void chooseRoutingDevice(bool input, int index);
  void chooseDefaultDevice(bool input, int index);
  // The routing pop-ups select their entries titled as the handset.
  void selectHandsetInRoutingMenus();
  // Routes the handset's microphone into the virtual microphone and the virtual speaker out on
  // the handset (Skype's sound is on the virtual devices).
  void routeHandsetIntoVirtualDevices();
  // Skype attached: the handset's mute boxes and sliders follow its devices, with a silent volume
  // raised to 0.5 and a muted channel unmuted.
  void checkAudioControlsOnAttach();
  // Once per recorder connection: Skype on the virtual devices, the handset routed into them and
  // announced to the recorder, the routing pop-ups on the handset.
  void setDeviceToSkypeAndTovaCAP();
  // Gives Skype the handset's own devices (preferHandset), else the other devices.
  void sendSkypeAudioDevices(const HandsetRecordPtr& record, bool preferHandset);
  // Skype's device of a direction in place of the virtual one: the handset's own (preferHandset),
  // else the other device of the last scan while it exists, else the system's default device;
  // empty when there is none.
  std::string skypeDeviceInstead(const HandsetRecordPtr& record, bool input, bool preferHandset) const;
  void _updateFirmwareVersion();
  void showStatusIcon(const std::string& infoKey);
  // Thread bodies.
  void processResponse();
  void processLED();
  void synchronizeRecorderStatus();
  // Waits until the LED thread has left its pass.
  void waitForLEDThreadIdle();

  // --- Skype results (SkypeControllerResponses.cpp) ---
  // The active handset's Skype manager, when it is one (not a stand-in).
  std::shared_ptr<SkypeManager> skypeManager() const;
  // The calls the console tracks; made on first use when `create`. Any thread.
  std::shared_ptr<CallCollection> callList(bool create);
  // Runs the step on the main run loop and waits for it; at quit the step is dropped.
  void onMainLoop(std::function<void()> step);
  // Call progress: the call's properties are read here (response thread), then the tracking,
  // the state and the screens change in one main-loop step.
  void processCallStatus(int progress, uint32_t callID, const HandsetRecordPtr& record);
  struct CallEvent;
  void showCallEvent(const CallEvent& event);  // main thread
  // After a call ended: the most important remaining call is announced again (main thread).
  void processRemindCall();
  // Tracked calls still ringing, routing or in progress (each asked of Skype: blocking).
  int checkRemindCallStatus();
  // Keeps Skype's sound on the virtual device of the direction (0 input, 1 output).
  void keepSkypeOnVirtualDevice(int direction, const std::string& device);
  // The handlers of the user's and the lists' results (main thread).
  void processUserStatus(int status);
  void processMuteStatusChange(int status);
  void processCurrentUserFullNameChange(const std::string& name);
  void processCurrentUserHandleChange(const std::string& handle);
  void processQueryCountOfMissedCall(int count);
  void processQueryBalance(const std::string& balance, bool currency);
  void processVMListUpdate();
  void processCallTimeStamp(const foundation::Value& seconds);

  // --- the Skype client's window by script (SkypeControllerSkypeWindow.cpp) ---
  // Whether the client's front window is visible; false when the script fails.
  bool _skypeIsMinimize();
  // Activates the client and shows its main window (the Skype key while Skype is not attached).
  void showSkypeWindowByScript();
  // The call key on the idle screen and in PC mode: a visible client gets "yes", else it comes forward.
  void skypeWindowKey(const HandsetRecordPtr& record);

  // --- the handset's screens (SkypeControllerScreens.cpp, main thread) ---
  CustomLCMScreen screen() const { return CustomLCMScreen(m_options.bundle); }
  ListScreens listScreens() const { return ListScreens(m_options.bundle); }
  std::string getResourceStringbyKey(const std::string& key) const;
  // The idle screen: logged out, or the user's name, voicemail count and any call to remind of.
  void processShowLCMMainScreen();
  // Clears the two pages of a line (0 the soft keys, 3 the top line).
  void clearLCMScreen(int line);
  // The user's full name, else the handle, on the idle screen.
  void drawUserName();
  // A contact was added or deleted while a contact list is shown: the list is made again.
  void processContactDeleteAdd();

  // --- keys and the screen state machine (SkypeControllerKeys.cpp, main thread) ---
  void setLCMPreMenuIndex(uint32_t slot, uint32_t row);
  uint32_t getLCMPreMenuIndex(uint32_t slot) const;
  void LCM_MAIN_Process(const HandsetRecordPtr& record, uint8_t key);
  void LCM_PCMODE_Process(const HandsetRecordPtr& record, uint8_t key);
  void LCM_Default_Process(const HandsetRecordPtr& record, uint8_t key);
  void LCM_Operation_Call(const HandsetRecordPtr& record, uint8_t key);
  void LCM_SkypeOut_Number_Page_Process(const HandsetRecordPtr& record, uint8_t key);
  void NormalStatus(const HandsetRecordPtr& record, uint8_t key);
  // The mute key where no screen takes it: the handset's microphone is muted or unmuted (the
  // opposite of the audio page's box), and Skype's with it while there are calls.
  void muteKeyWithoutScreen();
  // Clears the whole display.
  void clearDisplay(const HandsetRecordPtr& record);
  // Adds the key's character to the SkypeOut number (16 at most) and draws it as a large digit.
  void processSkypeOutNumber(const HandsetRecordPtr& record, uint8_t key);
  void restoreToPreUIScreen();

  // --- the list screens: menus, call lists, contacts, voicemails, settings, recording
  // (SkypeControllerLists.cpp, main thread) ---
  // The screen handlers of the list and recording screens; false when the state is none of them.
  bool listScreenKey(const HandsetRecordPtr& record, uint8_t key);
  void LCM_MISSEDCALL_Process(const HandsetRecordPtr& record, uint8_t key);
  void LCM_MENU_Process(const HandsetRecordPtr& record, uint8_t key);
  void LCM_MENU_Call_Process(const HandsetRecordPtr& record, uint8_t key);
  void LCM_MENU_Call_Item_Process(const HandsetRecordPtr& record, uint8_t key);
  void LCM_MENU_Call_Detail_Process(const HandsetRecordPtr& record, uint8_t key);
  void LCM_MENU_Contact_Group_Process(const HandsetRecordPtr& record, uint8_t key);
  void LCM_MENU_Contact_Item_Process(const HandsetRecordPtr& record, uint8_t key);
  void LCM_MENU_VM_Item_Process(const HandsetRecordPtr& record, uint8_t key);
  void LCM_MENU_VM_Item_Play_Process(const HandsetRecordPtr& record, uint8_t key);
  // "ALTER VOICEMAIL n STOPPLAYBACK" for the voicemail at the selected row, when there is one.
  void stopVoicemailPlayback();
  void LCM_MENU_Setting_Process(const HandsetRecordPtr& record, uint8_t key);
  void LCM_MENU_Setting_Status_Process(const HandsetRecordPtr& record, uint8_t key);
  void LCM_MENU_Setting_Tone_Process(const HandsetRecordPtr& record, uint8_t key);
  void LCM_MENU_Setting_Ring_Tone_Process(const HandsetRecordPtr& record, uint8_t key);
  void LCM_MENU_Setting_Key_Tone_Process(const HandsetRecordPtr& record, uint8_t key);
  // Back to a menu: its rows filled again, the row kept in the slot selected, drawn with the title.
  void returnToMenu(uint32_t state, void (SkypeController::*fill)(), uint32_t slot, const char* title);
  // Up and Down in a menu, wrapping around.
  void moveInMenu(uint8_t key);
  // The record key opens the recorder's screen; any other key goes to the default handler.
  void recordOrDefault(const HandsetRecordPtr& record, uint8_t key);
  // The idle screen's list keys: the menu, the dialed calls, the contacts.
  void openMainMenu();
  void openDialedCallsFromIdle();
  // The contacts list of all contacts; the contacts key's cycle through all, SkypeOut and groups.
  void openAllContactsList(const HandsetRecordPtr& record);
  void contactsKeyCycle(const HandsetRecordPtr& record);
  // The working lists: texts; calls and voicemails by id; contacts by handle, in the contact
  // order. The entry at an index, none when it is gone.
  void setTextList(const std::vector<std::string>& texts, int index = 0);
  std::vector<std::string> textList() const;
  std::shared_ptr<SkypeCall> callAt(int index) const;
  std::shared_ptr<SkypeVM> voicemailAt(int index) const;
  std::shared_ptr<Contacts> contactAt(int index) const;
  void setContactList(std::vector<std::shared_ptr<Contacts>> contacts);
  void initArrayforMenuItem();
  void initArrayforCallList();
  void initArrayforCalls(uint32_t listState);  // the dialed, missed or received calls
  void initArrayforVMItem();
  void initArrayforContactGroupList();
  void initArrayforSettingItem();
  void initArrayforSettingSkypeStatusItem();
  void initArrayforSettingToneItem();
  void initArrayforSettingRingToneItem();
  void initArrayforSettingKeyToneItem();
  void initArrayforAllContactListItem();
  void initArrayforSkypeOutListItem();
  void initArrayforOtherGroupContactListItem(uint32_t group);
  // The selection kept inside the list (the list may have changed under it).
  void clampSelection();
  // Drawing the selected row of the working list.
  void checkTempArrayIdxandDrawItem(const std::optional<std::string>& title, int32_t functionBtn);
  void checkCallTempArrayIdxandDrawItem(const std::optional<std::string>& title, int32_t functionBtn);
  void checkCallTempArrayIdxandDrawDetailItem(int32_t functionBtn);
  void checkSkypeStatusItemIdxandDrawItem(const std::optional<std::string>& title, int32_t functionBtn);
  void checkRingToneItemIdxandDrawItem(const std::optional<std::string>& title, int32_t functionBtn);
  void checkKeyToneItemIdxandDrawItem(const std::optional<std::string>& title, int32_t functionBtn);
  void checkContactItemIdxandDrawItem(const std::optional<std::string>& title, int32_t functionBtn);
  void checkVMItemIdxandDrawItem(const std::optional<std::string>& title, int32_t functionBtn);
  void searchContactListByChar();
  // "SET CALL n SEEN" for a missed call shown.
  void markCallSeen(const std::shared_ptr<SkypeCall>& call);
  // The title of a custom contact group (counted from 1).
  std::string groupTitle(uint32_t group) const;
  // Plays the ring style chosen on the ring-style screen (else the stored one) on the buzzer.
  void processPreviewRingerStyle();
  // One command on the recorder's channel (to the test's hook when there is one), and the
  // recorder started when it has not answered yet.
  void postNotificationToRecorder(const std::string& text);
  void activateRecorder();

  // --- call and function keys (SkypeControllerCallKeys.cpp) ---
  // Runs the work with the active handset's Skype manager on a thread of its own (nothing
  // without a manager); the threads are joined by joinKeyThreads.
  void startKeyThread(std::function<void(SkypeManager&)> work, const char* name);
  void joinKeyThreads();
  void holdKeyProcess();
  void processHoldKey(SkypeManager& manager);
  void processOnHookKey(SkypeManager& manager);
  void processOffHookKey(SkypeManager& manager);
  // Sends the digit as DTMF to the first call in progress.
  void processDigitKeys(SkypeManager& manager, char digit);
  void _functionKeyProcess(uint8_t key);
  void _RedialKeyProcess(SkypeManager& manager);
  void _switchUserStatus(int status, SkypeManager& manager);

  // --- the contacts panel (SkypeControllerContacts.cpp) ---
  void closeContactsPanel();
  void processShowSkypeWindow();
  char getKey(uint8_t key) const;
  void changeNextKeyIndex(uint8_t key);
  void _startKeyTimer();
  void _stopKeyTimer();

  // --- the buzzer and the timers (SkypeControllerTimers.cpp) ---
  void _sendHIDCommand(uint8_t command);
  void _sendHIDCommand(uint8_t command, bool setLed);
  void _previewRingerTimerProcedure();

  // --- the recorder (SkypeControllerRecorder.cpp) ---
  // Runs the step on the main run loop and waits for it; once the recorder thread is stopped the
  // step is dropped.
  void onRecorderLoop(std::function<void()> step);
  // The recorder's answer of a status-thread pass, and its loss (main thread).
  void recorderAnswered(const std::string& status);
  void recorderGone();
  // 1 or 4 recording, 2 paused, 3 the recording ended (the call comes back).
  void drawCallRecordScreen(int selector);
  // 0 record, 1 recording, 2 paused, 3 saving.
  void enteringRecordMainLCM(int mode);
  void callUpTovaCAPAndshowAPStart();
  void runTovaCAPAndToRecordMainScreen();
  void invokeRecordingAndDrawAPStart();
  // One thread waits for the recorder at a time (presence checks every pollMs when `wait`), then
  // hands `then` to the main loop without waiting for it.
  void startRecorderWaiter(bool wait, int pollMs, std::function<void()> then);
  void stopRecorderWaiter();
  // The recorder answered (main thread): the waiter's `then` runs now, once, while its screen
  // still shows; on another screen it is given up.
  void finishRecorderWait();
  void sendRecordingMessageToPartner();
  // The call history changed: the call list or call detail shown is made again (SkypeControllerUpdates.cpp).
  void processCallHistoryUpdate();
  // The recorder screens outside a call (28 to 30) and during a call (33, 34).
  void LCM_RECORD_Process(const HandsetRecordPtr& record, uint8_t key);
  void LCM_OPERATION_INPROGRESS_RECORDING_process(const HandsetRecordPtr& record, uint8_t key);

  // --- tones (SkypeControllerTones.cpp) ---
  struct ToneRequest {
    std::shared_ptr<mtcoreaudio::MTCoreAudioDevice> device;
    char key = 0;
    foundation::Clock::duration length{};
    int keyToneVolume = 0;
  };
  // What a tone needs of the controller, taken on the main thread.
  ToneRequest toneRequest(char key, foundation::Clock::duration length) const;
  // Queues the tone behind those asked for before it; the tone player plays them in turn.
  void startTone(const ToneRequest& request);
  // The tone player's thread body: plays the queued tones until none is left.
  void playQueuedTones();
  void playTone(const ToneRequest& request);
  void allocNewDTMF_outputer(mtcoreaudio::MTCoreAudioDevice& device);
  // The output's format changed: the tone generator takes the output stream as it runs now.
  void _chooseMyAudioStream(mtcoreaudio::MTCoreAudioDevice& device);
  // Drops the tones not yet played and waits for the one that plays.
  void joinToneThreads();
  // The key tone of a key code as the handset's key table has it: the click ("1" for 80 ms) for
  // the keys, none for the volume, record and function keys and for codes that are no key.
  static bool hasKeyTone(uint8_t key);
  // The tones a key sounds beyond its click on the screens without a handler.
  void normalStatusTones(uint8_t key);
  // Tracked calls in progress (each asked of Skype: blocking).
  int _numberOfInprogressCall();
  // The devices come and go, or the system's default devices change.
  void audioHardwareDeviceListDidChange() override;
  void audioHardwareDefaultInputDeviceDidChange() override;
  void audioHardwareDefaultOutputDeviceDidChange() override;
  // The handset's volume and mute as the audio page shows them.
  void audioDeviceVolumeDidChange(mtcoreaudio::MTCoreAudioDevice& device, uint32_t channel, int direction) override;
  void audioDeviceMuteDidChange(mtcoreaudio::MTCoreAudioDevice& device, uint32_t channel, int direction) override;
  // The audio framework's notices: after a change of the output's format the next tone first
  // has the generator take the output stream anew.
  void audioDeviceNominalSampleRateDidChange(mtcoreaudio::MTCoreAudioDevice& device) override;
  void audioDeviceStreamsListDidChange(mtcoreaudio::MTCoreAudioDevice& device) override;
  void audioDeviceChannelsByStreamDidChange(mtcoreaudio::MTCoreAudioDevice& device, int direction) override;

  MainWindowView* const m_view;
  const Options m_options;
  mutable std::mutex m_hidInfosLock;           // guards the records list; changed on the main thread only
  std::vector<HandsetRecordPtr> m_hidInfos;  // the first record is the active handset

  // --- instance variables; the window's controls (sliders, pop-ups, check boxes, the status
  // icon and text, the contacts panel) are the main window's (MainWindowView) ---

  // Handset, LED and buzzer state.
  int m_nLEDCtrlType = 0;
  uint8_t m_digit = 0;
  uint8_t m_keyPressed = 0;
  uint8_t m_searchCharIndex = 0;
  std::shared_ptr<foundation::Timer> m_previewRingerTimer;
  std::shared_ptr<foundation::Timer> m_2secs_Timer;
  std::shared_ptr<foundation::Timer> m_UpdateLcmTime_Timer;
  std::optional<std::filesystem::path> m_customImage;
  std::string m_strSearch;
  std::atomic<int> m_devAction{0};  // 1 LED on, 2 buzzer on, 4 ring preview, 8/16 the user chose Skype's input/output
  int m_nKeyImageStyle = 0;
  std::unique_ptr<HIDManager> m_hidManager;

  // Flags and shared objects.
  std::atomic<bool> m_bSkypeConnected{false};
  std::atomic<bool> m_isContinueProcessResponse{false};
  std::atomic<bool> m_isProcessResponseThreadDone{true};
  bool m_isContinueLEDThread = false;  // guarded by m_statusLock
  bool m_isLEDThreadDone = true;       // guarded by m_statusLock: the LED thread is not in a pass
  std::atomic<bool> m_bUpdateUIAllowed{false};
  bool m_bConnectSkypeFirstTimes = false;
  std::atomic<bool> m_bUpdaeStreamFormat{false};
  bool m_bContactsPanelShow = false;
  std::atomic<bool> m_bChangeVolumeUI{false};
  std::atomic<bool> m_bContinueSkypeAudiooutThread{false};
  std::mutex m_statusLock;
  foundation::Condition m_statusChanged;
  mutable std::mutex m_callListLock;  // guards the m_callList pointer
  std::shared_ptr<CallCollection> m_callList;
  std::shared_ptr<UserProfile> m_profile;
  struct {
    int m_currUserStatus = -1;
    std::string m_currUserFullName;
    std::string m_currUserHandle;
  } m_currentUserInfo;
  std::shared_ptr<mtcoreaudio::MTCoreAudioDevice> m_myInputDevice, m_myOutputDevice;
  mutable std::mutex m_responseLock;  // guards m_responseQueue
  foundation::Condition m_responseArrived;
  std::deque<ResponseEntry> m_responseQueue;
  std::vector<std::string> m_osAudioInDeviceUIDs, m_osAudioOutDeviceUIDs;  // the routing pop-ups' ids
  std::vector<std::string> m_defaultInDeviceUIDs, m_defaultOutDeviceUIDs;  // the default pop-ups' ids
  AudioDeviceMenus m_deviceMenus;
  std::shared_ptr<DTMF_Buffer> m_DTMF_output;
  std::array<std::atomic<float>, 2> m_outputVolume{};  // the user's volume of output channels 1 and 2 (read by the tones)
  // What the audio page shows: the sliders (the output one on the marks' scale) and the mute boxes.
  struct {
    float inputSlider = 0, outputSlider = 0;
    bool inputMute = false, outputMute = false;
  } m_audioPage;
  std::shared_ptr<VersionController> m_VersionPanel;

  // Display screen state.
  std::atomic<uint32_t> m_nUIStatus{0};  // written on the main thread, read by the response thread
  foundation::Array tempSelectArray;
  // The call list a call's detail was opened from (3, 4 or 5): the detail's back key returns there
  // also after another screen was shown over the detail.
  uint32_t m_callDetailList = 0;
  int tempSelectArrayIndex = 0;
  uint32_t pre_nUIStatus = 0, prepre_nUIStatus = 0;
  int pre_tempSelectArrayIndex = 0;
  uint32_t pre_nUIStatusForCallDetail = 0;
  uint32_t m_backMenuorMain = 0;
  std::array<uint32_t, 10> m_PreMenuIndex{};
  uint32_t m_UICounter = 0;
  uint32_t m_StopBuzzerCount = 0;
  std::atomic<uint32_t> m_InprogressCallDuration{0};
  std::atomic<int32_t> m_CurrentCallType{0};
  int m_VolumeLevel = 0;
  int PushVolumePreCallstatus = 0, PushVolumePreparameter = 0;
  std::optional<std::string> m_SkypeOutNumber;
  uint8_t m_QuickListFlag = 0;
  uint32_t m_QuickListIdx = 0;
  // The contact list shown was chosen in the group list (its row is pre_tempSelectArrayIndex),
  // not reached with the contacts key, whose steps the quick-list flag follows.
  bool m_contactListFromGroupList = false;
  char m_ContactSearchChar = 0;
  std::string m_JumpString;
  uint32_t m_quickUpCount = 0, m_quickDownCount = 0;
  uint32_t m_currentLCMkeyCount = 0;

  // Calls and recorder.
  uint32_t m_activeCallID = 0;
  int m_activeCallProgress = -1;  // the progress the active call was last shown in
  uint32_t m_MissCallNumber = 0;
  bool m_MuteStatus = false;
  std::atomic<bool> m_LEDFlash{false};
  bool m_FirstQueryMissedCall = false;
  std::atomic<bool> m_isConf{false};
  bool volumeChangedByAP = false;
  bool m_prgP2P = false;
  std::shared_ptr<RecorderManager> m_recMgr;
  std::string m_recordingTitleStr;
  std::atomic<uint32_t> m_recStatus{0};
  std::atomic<bool> m_executeTovaCAP{false};
  std::unique_ptr<VirtualDeviceWrapper> virtualDevice;
  std::atomic<bool> m_stopSynchronizeTovaCAP{false};
  bool m_holdFirstCallNewOne = false;
  bool sendRecorderNotice = false;
  std::atomic<bool> m_screenSaverRuning{false};

  // The call keys' threads.
  ManagerThreads m_keyThreads;

  // The threads that run from start-up to quit.
  foundation::Thread m_responseThread, m_ledThread, m_recorderThread;
  std::mutex m_recorderLock;
  foundation::Condition m_recorderStop;
  // The one thread that waits for the recorder to answer, and its generation (a new waiter or
  // the quit ends the wait of an older one).
  foundation::Thread m_recorderWaiter;
  std::atomic<uint64_t> m_recorderWaitGeneration{0};
  // What the waiter does once the recorder answers, and the screen it waits on (main thread).
  std::function<void()> m_recorderWaitThen;
  uint32_t m_recorderWaitState = 0;

  // The minute the idle screen's clock shows (-1: none drawn yet).
  int m_lastDrawnMinute = -1;

  // Tones: one at a time, in the order they were asked for, on the tone player's thread (the
  // generator and the device it plays on are the player's alone while it runs).
  std::shared_ptr<mtcoreaudio::MTCoreAudioDevice> m_toneDevice;
  // Counted up as a tone takes the output's volume and again once the user's is back (odd while
  // a tone has it): a volume read while the count moved is the tone's, not the user's.
  std::atomic<uint64_t> m_toneVolumeChanges{0};
  std::mutex m_toneQueueLock;  // guards the queue, the player's thread and its running flag
  std::deque<ToneRequest> m_toneQueue;
  bool m_tonePlayerRunning = false;
  foundation::Thread m_tonePlayer;  // last: joined before the rest goes
};

}  // namespace kite2
