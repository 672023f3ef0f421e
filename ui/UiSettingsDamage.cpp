/*
 * Carries reports of damaged settings files from the settings store to the user. The installed
 * hook appends a copy of each report to a queue guarded by a mutex, whichever thread it runs on.
 * ShowSettingsDamage later takes the whole queue and shows one warning for each report, with the
 * text built by SettingsDamageMessage.
 */
#include "ui/UiSettingsDamage.h"

#include <mutex>
#include <utility>
#include <vector>

#include "ui/UiUtils.h"

namespace {

// Reports wait here from whichever thread first read the settings until the
// main thread shows them. Never freed: the hook may run late in the process.
struct TSettingsDamageQueue {
  std::mutex Lock;
  std::vector<TCFPreferencesDamage> Waiting;
};

TSettingsDamageQueue& SettingsDamageQueue() {
  static auto* const Queue = new TSettingsDamageQueue;
  return *Queue;
}

void KeepSettingsDamage(const TCFPreferencesDamage& Damage) {
  TSettingsDamageQueue& Queue = SettingsDamageQueue();
  std::lock_guard Guard(Queue.Lock);
  Queue.Waiting.push_back(Damage);
}

}  // namespace

TCFPreferencesDamageHook InstallSettingsDamageNotice() { return CFPreferencesSetDamageHook(&KeepSettingsDamage); }

std::string SettingsDamageMessage(const TCFPreferencesDamage& Damage) {
  std::string Message = "The settings file \"" + Damage.FileName + "\" could not be used: " + Damage.Reason +
                        ".\r\rThe program starts with the default settings.";
  if (!Damage.KeptAs.empty())
    Message += " The damaged file was kept as \"" + Damage.KeptAs + "\".";
  else
    Message +=
        " The damaged file could not be kept under another name, so the settings of this session will not be "
        "saved over it. Move it away or mend it to save settings again.";
  return Message;
}

void ShowSettingsDamage() {
  std::vector<TCFPreferencesDamage> Reports;
  {
    TSettingsDamageQueue& Queue = SettingsDamageQueue();
    std::lock_guard Guard(Queue.Lock);
    // The swap empties the queue under the lock, so a second call does not repeat a report. The
    // alerts run after the lock is released: a report that arrives while one is showing is queued
    // for the next call instead of waiting on Lock.
    Reports.swap(Queue.Waiting);
  }
  for (const TCFPreferencesDamage& Damage : Reports)
    ShellAlert(SettingsDamageMessage(Damage), mtWarning, TMsgDlgButtons{mbOK}, {});
}
