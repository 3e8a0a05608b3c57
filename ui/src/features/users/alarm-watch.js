// The nick-alarm watch list as the user menu changes it.
import { currentSettings, changeSettings, persistConfigToFileAndStorage } from '../../model/settings.js';
import { alarmNickKey, isWatchedNick } from '../../model/alarm-nicks.js';

function alarmList() {
  const settings = currentSettings();
  if (!Array.isArray(settings.alarmNicks)) changeSettings({ alarmNicks: [] });
  return settings.alarmNicks;
}

export function isAlarmNick(nick) {
  return isWatchedNick(currentSettings().alarmNicks, nick);
}

// Adds the nick as shown, or removes every entry with its key; the settings
// field shows the new list at once.
export function toggleAlarmNick(nick) {
  const key = alarmNickKey(nick);
  const list = alarmList();
  const kept = list.filter((entry) => alarmNickKey(entry) !== key);
  changeSettings({ alarmNicks: kept.length === list.length ? [...list, nick] : kept });
  const field = document.getElementById('alarmNicks');
  if (field) field.value = currentSettings().alarmNicks.join(', ');
  persistConfigToFileAndStorage();
}
