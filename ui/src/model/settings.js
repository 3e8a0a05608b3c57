// The settings record the page reads. Until the configuration is loaded it is the
// built-in defaults; the settings dialog may lay its unsaved display values over
// it while it renders its preview.
import { BUILD } from '../ground/build-settings.js';
import { saveAppConfig, setNickservPasswords } from '../ground/commands.js';
import { buildNickservMap } from './nickserv-map.js';
import { notify } from './changes.js';

export const defaultSettings = Object.freeze({
  userListFontSize: 13,
  updateChannel: 'stable',
  updateAutoCheck: true,
  fontFamily: 'system',
  customFont: '',
  fontSize: 14,
  lineHeight: 'normal',
  timestampFormat: 'hm',
  ircColors: true,
  emotesEnabled: true,
  emoteSize: 26,
  emojiInInput: true,
  highlightNick: true,
  autoScroll: true,
  ignoredNicks: [],
  showMediaArea: true,
  mediaPosition: 'bottom',
  orientation: 'landscape',
  userListCollapsed: false,
  activeConnection: 'direct',
  directHost: BUILD.ircHost,
  directPort: 6697,
  directNick: '',
  directChannel: '#garten',
  directChannels: [],
  channelKeys: {},
  directPass: '',
  directSsl: true,
  directAutoConnect: false,
  zncHost: '',
  zncPort: 6697,
  zncSsl: true,
  zncUser: '',
  zncNetwork: '',
  zncPass: '',
  debugMode: false,
  uiScale: 100,
  channelOrder: [],
  restoreLastChannel: true,
  lastChannel: '',
  historyChannels: true,
  historyPrivate: true,
  historyDays: 30,
  historyLines: 50000,
  recentNicks: [],
  normalNick: '',
  nickservPasswords: {},
  nickPalette: 'vivid',
  nickColors: {},
  nickNotes: {},
  nickRoleStyle: 'symbol',
  colorUserList: true,
  theme: 'dark',
  accent: 'cyan',
  customAccent: '#ff2bd6',
  customAccent2: '',
  accentStrength: 'normal',
  bgTint: 'subtle',
  glow: false,
  chatLayout: 'classic',
  animations: true,
  inlineImages: false,
  alarmNicks: [],
  alarmSound: true,
  alarmFlash: true,
  alarmToast: false,
  alarmHighlight: true,
  alarmAudio: '',
  alarmAudioName: '',
  notifySound: true,
  notifyDesktop: false,
});

// A deep copy, so that lists and maps of the defaults are never shared.
export function freshDefaults() {
  return structuredClone({ ...defaultSettings });
}

let saved = freshDefaults();
let preview = null;

// The saved record (own nick colours, ignore list and everything that is not a
// display value are always read from here).
export function currentSettings() {
  return saved;
}

// Replaces the whole record (loading, commit and import do this).
export function setCurrentSettings(record) {
  saved = record;
}

// Changes values of the saved record; the record stays the same object.
export function changeSettings(patch) {
  Object.assign(saved, patch);
  notify('settings', patch);
}

// The display values: the dialog's draft while it renders its preview, else the
// saved record. Keys the draft lacks read as unset.
export function displaySettings() {
  return preview ?? saved;
}

export function setPreviewSettings(draft) {
  preview = draft;
}

export function isPreviewing() {
  return preview !== null;
}

// The one writer: the whole record, indented by two spaces, through the core;
// then the core learns the NickServ passwords, whether the save worked or not.
// A failure is only reported on the console; the record in memory stays.
// Subscribers hear of the save at once, before the core has answered.
export async function persistConfigToFileAndStorage() {
  notify('settings-saved', saved);
  try {
    await saveAppConfig(JSON.stringify(saved, null, 2));
  } catch (error) {
    console.warn('Dateispeicherung fehlgeschlagen:', error);
  }
  try {
    await setNickservPasswords(buildNickservMap(saved));
  } catch {
    // The core keeps its previous map; the next save sends it again.
  }
}

// An update ends the program and its installer starts the new version. Whether
// the chat was connected then is kept in the saved record, written before the
// installer starts, so the new version can connect again; the mark lives for
// that one start only and never reaches an export.
const RECONNECT_AFTER_UPDATE = 'reconnectAfterUpdate';

export async function markReconnectAfterUpdate(connected) {
  if (connected) saved[RECONNECT_AFTER_UPDATE] = true;
  else delete saved[RECONNECT_AFTER_UPDATE];
  await persistConfigToFileAndStorage();
}

// True once after an update of a connected program; the mark is gone afterwards.
export function takeReconnectAfterUpdate() {
  if (saved[RECONNECT_AFTER_UPDATE] !== true) return false;
  delete saved[RECONNECT_AFTER_UPDATE];
  persistConfigToFileAndStorage();
  return true;
}
