#include "console/skype/SkypeManager.h"

#include "console/skype/SkypeCommand.h"
#include "console/skype/SkypeConversions.h"
#include "console/skype/SkypeMessageQueue.h"
#include "console/skype/SkypeModels.h"
#include "platform/scripting/Scripting.h"
#include "platform/workspace/Workspace.h"

namespace kite2 {

using detail::ModelsGuard;
using detail::skypeModels;

namespace detail {

SkypeModels& skypeModels() {
  static SkypeModels* models = new SkypeModels();  // never destroyed: workers may still run at exit
  return *models;
}

}  // namespace detail

// --- life cycle ----------------------------------------------------------------------------------

std::shared_ptr<SkypeManager> SkypeManager::createInstance() {
  std::shared_ptr<SkypeManager> manager(new SkypeManager());
  manager->m_skypeMessageQueue = SkypeMessageQueue::sharedInstance();
  manager->initWithSkypeMessageQueue(manager->m_skypeMessageQueue);
  return manager;
}

SkypeManager::~SkypeManager() {
  std::lock_guard<std::mutex> guard(m_callbackLock);
  m_skypeResponseNotification = {};
  m_skypeConnectedNotification = {};
}

std::shared_ptr<SkypeContacts> SkypeManager::defaultContacts() {
  auto& models = skypeModels();
  ModelsGuard guard(models.lock);
  if (!models.g_contacts) models.g_contacts = std::make_shared<SkypeContacts>();
  return models.g_contacts;
}

void SkypeManager::freeDefaultContacts() {
  auto& models = skypeModels();
  ModelsGuard guard(models.lock);
  models.g_contacts.reset();
}

void SkypeManager::ClearAllData() {
  auto& models = skypeModels();
  ModelsGuard guard(models.lock);
  if (models.g_contacts) models.g_contacts->removeAllObjects();
  if (models.m_SkypeCallsList) models.m_SkypeCallsList->removeCallListsItem();
  if (models.m_SkypeGroupList) models.m_SkypeGroupList->removeAllObjects();
  if (models.m_SkypeVMList) models.m_SkypeVMList->removeListsItem();
  models.g_contacts.reset();
  models.m_SkypeCallsList.reset();
  models.m_SkypeGroupList.reset();
  models.m_SkypeVMList.reset();
  m_SkypeCallsListReady = false;
}

void SkypeManager::connect() { m_skypeMessageQueue->connectToSkype(); }
void SkypeManager::disconnect() { m_skypeMessageQueue->disconnectToSkype(); }
void SkypeManager::startTimerToCheckConnection() { m_skypeMessageQueue->startTimerToCheckConnection(); }

void SkypeManager::sendSkypeCommand(const std::string& text) {
  if (auto command = m_skypeMessageQueue->getSkypeCommand()) command->sendSkypeCommand(text);
}

// --- results -------------------------------------------------------------------------------------

void SkypeManager::registerSkypeResponseNotification(ResponseCallback callback, std::any refcon) {
  std::lock_guard<std::mutex> guard(m_callbackLock);
  m_skypeResponseNotification = {std::move(callback), {}, std::move(refcon)};
}

void SkypeManager::registerSkypeConnectedNotification(ConnectedCallback callback, std::any refcon) {
  std::lock_guard<std::mutex> guard(m_callbackLock);
  m_skypeConnectedNotification = {{}, std::move(callback), std::move(refcon)};
}

void SkypeManager::sendResponseToCaller(int32_t result, int32_t status, const foundation::Value& param) {
  Callback callback;
  {
    std::lock_guard<std::mutex> guard(m_callbackLock);
    callback = m_skypeResponseNotification;
  }
  if (callback.response) callback.response(callback.refcon, result, status, param);
}

void SkypeManager::report(const std::vector<Result>& results) {
  for (const Result& r : results) sendResponseToCaller(r.code, r.status, r.param);
}

void SkypeManager::skypeConnected() {
  Callback callback;
  {
    std::lock_guard<std::mutex> guard(m_callbackLock);
    callback = m_skypeConnectedNotification;
  }
  if (callback.connected) callback.connected(callback.refcon);
}

// --- sending -------------------------------------------------------------------------------------

void SkypeManager::sendAsyncCommand(const std::string& text) { m_skypeMessageQueue->sendCommand(text); }

std::optional<std::string> SkypeManager::sendSyncCommand(const std::string& text, const std::string& desiredResult) {
  return m_skypeMessageQueue->executeBlockingCommand(text, desiredResult, kTimeout);
}

void SkypeManager::placeCall(const std::string& target) { sendAsyncCommand("CALL " + target); }
void SkypeManager::setMute(bool mute) { sendAsyncCommand(mute ? "MUTE ON" : "MUTE OFF"); }
void SkypeManager::muteStatus() { sendAsyncCommand("GET MUTE"); }

void SkypeManager::startChat(const std::optional<std::string>& handle) {
  if (handle) sendAsyncCommand("OPEN IM " + *handle);
}

void SkypeManager::audioInDevice() { sendAsyncCommand("GET AUDIO_IN"); }
void SkypeManager::audioOutDevice() { sendAsyncCommand("GET AUDIO_OUT"); }
void SkypeManager::setAudioInDevice(const std::string& device) { sendAsyncCommand("SET AUDIO_IN " + device); }
void SkypeManager::setAudioOutDevice(const std::string& device) { sendAsyncCommand("SET AUDIO_OUT " + device); }

int32_t SkypeManager::setCurrentUserStatus(int32_t status) {
  auto word = SkypeOnlineStatusText(status);
  if (!word) return -1;
  sendAsyncCommand("SET USERSTATUS " + *word);
  return status;
}

int32_t SkypeManager::currentUserStatus() {
  return TextToSkypeOnlineStatus(sendSyncCommand("GET USERSTATUS", "USERSTATUS "));
}

int32_t SkypeManager::connectionStatus() {
  return TextToSkypeConnectionStatus(sendSyncCommand("GET CONNSTATUS", "CONNSTATUS "));
}

std::optional<std::string> SkypeManager::currentUserHandle() {
  return sendSyncCommand("GET CURRENTUSERHANDLE", "CURRENTUSERHANDLE ");
}

std::string SkypeManager::skypeOutBalance() {
  return sendSyncCommand("GET PROFILE PSTN_BALANCE", "PROFILE PSTN_BALANCE ").value_or("0");
}

void SkypeManager::joinCallToConference(uint32_t callID, uint32_t masterID) {
  m_skypeMessageQueue->setProperty("CALL", callID, "JOIN_CONFERENCE", std::to_string(masterID), kTimeout);
}

std::shared_ptr<CallCollection> SkypeManager::getCallList(const std::string& search) {
  auto answer = sendSyncCommand(search, "CALLS ");
  if (!answer) return nullptr;
  auto calls = createCallList();
  calls->setItemList(*answer);
  return calls;
}

bool SkypeManager::initContacts(const std::string& search) {
  if (auto contacts = getContactList()) contacts->removeAllObjects();
  auto answer = sendSyncCommand(search, "USERS ");
  if (!answer) return false;
  auto& models = skypeModels();
  ModelsGuard guard(models.lock);
  if (!models.g_contacts) models.g_contacts = std::make_shared<SkypeContacts>();
  models.g_contacts->initUserHandleListFromString(*answer);
  return true;
}

void SkypeManager::removeSkypeContacts() {
  if (auto contacts = getContactList()) contacts->removeAllObjects();
  sendResponseToCaller(kResultContactsRemoved, 0, 2);
}

// --- objects and models --------------------------------------------------------------------------

std::shared_ptr<CallCollection> SkypeManager::createCallList() {
  return std::make_shared<CallCollection>(m_skypeMessageQueue);
}

std::shared_ptr<Call> SkypeManager::getCall(uint32_t callID) {
  return std::make_shared<Call>(callID, m_skypeMessageQueue);
}

std::shared_ptr<User> SkypeManager::getUser(const std::string& handle) {
  return std::make_shared<User>(handle, m_skypeMessageQueue);
}

std::shared_ptr<SkypeContacts> SkypeManager::getContactList() const {
  ModelsGuard guard(skypeModels().lock);
  return skypeModels().g_contacts;
}

std::shared_ptr<SkypeContactsGroup> SkypeManager::getContactGroupList() const {
  ModelsGuard guard(skypeModels().lock);
  return skypeModels().m_SkypeGroupList;
}

std::shared_ptr<SkypeCallsList> SkypeManager::getSkypeCallList() const {
  ModelsGuard guard(skypeModels().lock);
  return skypeModels().m_SkypeCallsList;
}

std::shared_ptr<SkypeVMList> SkypeManager::getSkypeVMList() const {
  ModelsGuard guard(skypeModels().lock);
  return skypeModels().m_SkypeVMList;
}

std::optional<std::string> SkypeManager::getOnScreenName(const std::optional<std::string>& handle) const {
  // Before the contact list has come, everyone is shown as a stranger is: by the handle.
  if (auto contacts = getContactList()) return contacts->getOnScreenName(handle);
  return handle && !handle->empty() ? handle : std::nullopt;
}

int32_t SkypeManager::getOnlineStatus(const std::optional<std::string>& handle) const {
  auto contacts = getContactList();
  return contacts ? contacts->getOnlineStatus(handle) : 0;
}

uint32_t SkypeManager::getUnPlayedVMCount() const {
  auto voicemails = getSkypeVMList();
  return voicemails ? voicemails->getUnPlayedVMCount() : 0;
}

uint32_t SkypeManager::getNotDownloadedVMCount() const {
  auto voicemails = getSkypeVMList();
  return voicemails ? voicemails->getNotDownloadedVMCount() : 0;
}

uint32_t SkypeManager::isUpdateCallsList() const {
  ModelsGuard guard(skypeModels().lock);
  return m_updateSkypeCallsList;
}

uint32_t SkypeManager::isUpdateContactsList() const {
  ModelsGuard guard(skypeModels().lock);
  return m_updateSkypeGroupList;
}

// --- the Skype client application ----------------------------------------------------------------

void SkypeManager::openSkype() { workspace::Workspace::shared().launchApplication("Skype"); }

void SkypeManager::quitSkype() { scripting::run("quit application \"Skype\""); }

}  // namespace kite2
