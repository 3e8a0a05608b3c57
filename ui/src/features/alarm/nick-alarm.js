// The nick alarm: a watched nick entering a channel turns its join line into an
// alarm line and, at most once per 30 s for that nick, plays the alarm sound,
// flashes the taskbar and shows a desktop notice. It acts in front of the
// window too: the point is to call the listener back to the chat.
import { flashWindow, showToast } from '../../ground/commands.js';
import { currentSettings } from '../../model/settings.js';
import { switchOn } from '../../model/choices.js';
import { state } from '../../model/state.js';
import { alarmNickKey, isWatchedNick } from '../../model/alarm-nicks.js';
import { playAlarmSound } from './audio.js';
import { showSoundFallback } from './alarm-pane.js';

export const NICK_ALARM_REPEAT_MS = 30000;
const MAX_ALARM_RECORDS = 200;

// Alarm key → time of the last signalled alarm; the entry inserted first goes
// when the map grows past its bound.
const lastNickAlarm = new Map();

function shouldSignal(key) {
  const now = Date.now();
  const last = lastNickAlarm.get(key);
  if (last !== undefined && now - last < NICK_ALARM_REPEAT_MS) return false;
  lastNickAlarm.set(key, now);
  if (lastNickAlarm.size > MAX_ALARM_RECORDS) lastNickAlarm.delete(lastNickAlarm.keys().next().value);
  return true;
}

// Called once for each join line before it is stored. Until the channel's user
// list has come after the own join, a join line may be history that a bouncer
// replays rather than an arrival, so it stays an ordinary line.
export function handleNickAlarm(channel, nick, msg) {
  if (!state.alarmReadyChannels.has(String(channel).toLowerCase())) return;
  const settings = currentSettings();
  if (!isWatchedNick(settings.alarmNicks, nick)) return;
  const key = alarmNickKey(nick);
  if (state.currentNick && key === alarmNickKey(state.currentNick)) return;

  msg.nickAlarm = true;
  msg.text = `🔔 Nick-Alarm: ${nick} hat ${channel} betreten.`;
  if (!shouldSignal(key)) return;
  if (switchOn(settings, 'alarmSound')) playAlarmSound(settings.alarmAudio, showSoundFallback);
  if (switchOn(settings, 'alarmFlash')) flashWindow().catch(() => {});
  if (switchOn(settings, 'alarmToast')) {
    showToast('VelmoChat – Nick-Alarm', `${nick} hat ${channel} betreten.`).catch((error) =>
      console.warn('Nick-Alarm-Meldung fehlgeschlagen:', error),
    );
  }
}
