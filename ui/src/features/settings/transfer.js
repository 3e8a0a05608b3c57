// Settings transfer: looks, behaviour and the user's lists as a text that can be
// copied to another installation. Credentials and connection data never leave.
import { SETTING_CHOICES } from '../../model/choices.js';
import { HEX_COLOR } from '../../ground/color/color.js';

export const TRANSFER_APP = 'VelmoChat';
export const TRANSFER_FORMAT = 1;
const MAX_LIST_ENTRIES = 1000;
const MAX_MAP_ENTRIES = 5000;
const MAX_ENTRY_LENGTH = 64;

const isMap = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

// Each check returns { value } when the imported value passes, else null.
const pass = (value) => ({ value });
const boolean = (v) => (v === true || v === false ? pass(v) : null);
const oneOf = (key) => (v) => (SETTING_CHOICES[key].includes(v) ? pass(v) : null);
const integer = (min, max) => (v) => (Number.isInteger(v) && v >= min && v <= max ? pass(v) : null);
const text = (max) => (v) => (typeof v === 'string' && v.length <= max ? pass(v.trim()) : null);
const hex = (v) => (typeof v === 'string' && HEX_COLOR.test(v) ? pass(v.toLowerCase()) : null);
const hexOrEmpty = (v) => (v === '' ? pass('') : hex(v));

function stringList(v) {
  if (!Array.isArray(v) || v.length > MAX_LIST_ENTRIES) return null;
  return pass(v.filter((e) => typeof e === 'string' && e.length >= 1 && e.length <= MAX_ENTRY_LENGTH));
}

const map = (valueCheck) => (v) => {
  if (!isMap(v)) return null;
  const entries = Object.entries(v);
  if (entries.length > MAX_MAP_ENTRIES) return null;
  const result = {};
  for (const [key, raw] of entries) {
    if (key.length > MAX_ENTRY_LENGTH || key === '__proto__') continue;
    const checked = valueCheck(raw);
    if (checked) result[key] = checked.value;
  }
  return pass(result);
};

// The transferable keys and the check an imported value must pass.
export const TRANSFER_CHECKS = Object.freeze({
  fontFamily: text(100),
  customFont: text(100),
  fontSize: integer(11, 30),
  lineHeight: oneOf('lineHeight'),
  timestampFormat: oneOf('timestampFormat'),
  ircColors: boolean,
  emotesEnabled: boolean,
  emoteSize: oneOf('emoteSize'),
  emojiInInput: boolean,
  highlightNick: boolean,
  autoScroll: boolean,
  ignoredNicks: stringList,
  showMediaArea: boolean,
  mediaPosition: oneOf('mediaPosition'),
  orientation: oneOf('orientation'),
  uiScale: oneOf('uiScale'),
  restoreLastChannel: boolean,
  historyChannels: boolean,
  historyPrivate: boolean,
  historyDays: integer(1, 3650),
  historyLines: integer(100, 1000000),
  nickPalette: oneOf('nickPalette'),
  nickColors: map(hex),
  nickNotes: map(text(2000)),
  nickRoleStyle: oneOf('nickRoleStyle'),
  colorUserList: boolean,
  theme: oneOf('theme'),
  accent: oneOf('accent'),
  customAccent: hex,
  customAccent2: hexOrEmpty,
  accentStrength: oneOf('accentStrength'),
  bgTint: oneOf('bgTint'),
  glow: boolean,
  chatLayout: oneOf('chatLayout'),
  animations: boolean,
  inlineImages: boolean,
  alarmNicks: stringList,
  alarmSound: boolean,
  alarmFlash: boolean,
  alarmToast: boolean,
  alarmHighlight: boolean,
  notifySound: boolean,
  notifyDesktop: boolean,
});

export function exportSettingsText(settings) {
  const exported = {};
  for (const key of Object.keys(TRANSFER_CHECKS)) {
    if (settings[key] !== undefined) exported[key] = settings[key];
  }
  return JSON.stringify({ app: TRANSFER_APP, format: TRANSFER_FORMAT, settings: exported }, null, 2);
}

// { values, count } with the values that passed their checks, or { error }.
export function parseSettingsTransfer(raw) {
  let parsed;
  try {
    parsed = JSON.parse(raw);
  } catch {
    return { error: 'Der Text ist kein gültiger Export.' };
  }
  if (!isMap(parsed) || parsed.app !== TRANSFER_APP || !isMap(parsed.settings)) {
    return { error: 'Das ist kein VelmoChat-Export.' };
  }
  const values = {};
  for (const [key, check] of Object.entries(TRANSFER_CHECKS)) {
    if (!Object.hasOwn(parsed.settings, key)) continue;
    const checked = check(parsed.settings[key]);
    if (checked) values[key] = checked.value;
  }
  const count = Object.keys(values).length;
  if (!count) return { error: 'Der Export enthält keine gültigen Einstellungen.' };
  return { values, count };
}

export const importedText = (count) => `${count} Einstellungen importiert und gespeichert.`;
