// The allowed values of the enumerated settings and how switches are read. A
// stored value outside its list is shown and used as the default.
import { THEMES, ACCENTS, CUSTOM_ACCENT } from '../ground/color/schemes.js';
import { defaultSettings } from './settings.js';

export const SETTING_CHOICES = Object.freeze({
  lineHeight: ['compact', 'normal', 'cozy'],
  timestampFormat: ['hm', 'hms', 'none'],
  emoteSize: [20, 26, 34, 42],
  mediaPosition: ['bottom', 'top'],
  orientation: ['landscape', 'portrait'],
  uiScale: [75, 90, 100, 110, 125, 150, 175, 200],
  nickPalette: ['vivid', 'pastel', 'contrast', 'cvd'],
  nickRoleStyle: ['off', 'symbol', 'color'],
  theme: THEMES.map((t) => t.id),
  accent: [...ACCENTS.map((a) => a.id), CUSTOM_ACCENT.id],
  accentStrength: ['soft', 'normal', 'strong', 'max'],
  bgTint: ['off', 'subtle', 'medium', 'strong', 'intense'],
  chatLayout: ['classic', 'cards', 'bubble', 'timeline'],
  activeConnection: ['direct', 'znc'],
  updateChannel: ['stable', 'beta'],
});

// Switches that default to on stay on unless switched off explicitly, so a file
// from an older version that lacks them, or holds junk, keeps them on.
export const ON_UNLESS_FALSE = Object.freeze([
  'showMediaArea',
  'restoreLastChannel',
  'historyChannels',
  'historyPrivate',
  'emojiInInput',
  'colorUserList',
  'animations',
  'alarmSound',
  'alarmFlash',
  'alarmHighlight',
  'notifySound',
  'updateAutoCheck',
]);
// Switches that reach outside the window are on only when switched on.
export const ON_ONLY_IF_TRUE = Object.freeze(['alarmToast', 'notifyDesktop']);

export function switchOn(settings, key) {
  const value = settings?.[key];
  if (ON_UNLESS_FALSE.includes(key)) return value !== false;
  if (ON_ONLY_IF_TRUE.includes(key)) return value === true;
  return typeof value === 'boolean' ? value : defaultSettings[key] === true;
}

// The value of an enumerated setting, or its default when it is not allowed.
export function choiceOf(settings, key) {
  const value = settings?.[key];
  return SETTING_CHOICES[key]?.includes(value) ? value : defaultSettings[key];
}
