// The alarm's settings pane, as the settings dialog embeds it; the nick alarm and
// the background notices, which follow the model's lines once attached.
import { subscribe } from '../../model/changes.js';
import { handleNickAlarm } from './nick-alarm.js';
import { notifyForMessage } from './notify.js';

export { populateAlarmControls, readAlarmControls, setupAlarmPane } from './alarm-pane.js';
export { notifyEvent } from './notify.js';
export { installAudioPriming } from './audio.js';

export function attachAlarms() {
  subscribe('join-seen', (tab, msg, nick) => handleNickAlarm(tab, nick, msg));
  subscribe('message-added', notifyForMessage);
}
