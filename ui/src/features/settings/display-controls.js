// The dialog's display controls and the keys they edit: filled from a record,
// read back into a draft. The controls hold the draft until it is committed.
import { defaultSettings } from '../../model/settings.js';
import { choiceOf, switchOn } from '../../model/choices.js';
import { HEX_COLOR, autoSecondAccent } from '../looks/index.js';

const integer = (value, fallback) => {
  const n = Number.parseInt(value, 10);
  return Number.isNaN(n) ? fallback : n;
};

export function clampUserListFontSize(value) {
  return Math.min(24, Math.max(10, integer(value, 13)));
}

// kind: how the control shows the key. `choice` lists keep their value as text
// and give numbers back for the numeric keys.
export const DISPLAY_CONTROLS = Object.freeze([
  { id: 'optFontFamily', key: 'fontFamily', kind: 'font' },
  { id: 'optFontCustom', key: 'customFont', kind: 'text' },
  { id: 'optFontSize', key: 'fontSize', kind: 'integer', fallback: 14 },
  { id: 'optUserListFontSize', key: 'userListFontSize', kind: 'userListSize' },
  { id: 'optLineHeight', key: 'lineHeight', kind: 'choice' },
  { id: 'optTimestamp', key: 'timestampFormat', kind: 'choice' },
  { id: 'optEmoteSize', key: 'emoteSize', kind: 'choice', numeric: true, fallback: 26 },
  { id: 'optIrcColors', key: 'ircColors', kind: 'switch' },
  { id: 'optEmotes', key: 'emotesEnabled', kind: 'switch' },
  { id: 'optEmojiInInput', key: 'emojiInInput', kind: 'switch' },
  { id: 'optHighlight', key: 'highlightNick', kind: 'switch' },
  { id: 'optInlineImages', key: 'inlineImages', kind: 'switch' },
  { id: 'optNickPalette', key: 'nickPalette', kind: 'choice' },
  { id: 'optNickRole', key: 'nickRoleStyle', kind: 'choice' },
  { id: 'optColorUserList', key: 'colorUserList', kind: 'switch' },
  { id: 'optTheme', key: 'theme', kind: 'choice' },
  { id: 'optAccent', key: 'accent', kind: 'choice' },
  { id: 'optAccentCustom', key: 'customAccent', kind: 'color' },
  { id: 'optAccentCustom2', key: 'customAccent2', kind: 'secondColor' },
  { id: 'optBgTint', key: 'bgTint', kind: 'choice' },
  { id: 'optAccentStrength', key: 'accentStrength', kind: 'choice' },
  { id: 'optGlow', key: 'glow', kind: 'switch' },
  { id: 'optChatLayout', key: 'chatLayout', kind: 'choice' },
  { id: 'optAnimations', key: 'animations', kind: 'switch' },
  { id: 'optOrientation', key: 'orientation', kind: 'choice' },
  { id: 'optUiScale', key: 'uiScale', kind: 'choice', numeric: true, fallback: 100 },
  { id: 'optAutoScroll', key: 'autoScroll', kind: 'switch' },
  { id: 'optRestoreChannel', key: 'restoreLastChannel', kind: 'switch' },
  { id: 'optHistoryChannels', key: 'historyChannels', kind: 'switch' },
  { id: 'optHistoryPrivate', key: 'historyPrivate', kind: 'switch' },
  { id: 'optHistoryDays', key: 'historyDays', kind: 'integer', fallback: 30 },
  { id: 'optHistoryLines', key: 'historyLines', kind: 'integer', fallback: 50000 },
  { id: 'optShowMediaArea', key: 'showMediaArea', kind: 'switch' },
  { id: 'optMediaPosition', key: 'mediaPosition', kind: 'choice' },
  { id: 'optNotifySound', key: 'notifySound', kind: 'switch' },
  { id: 'optNotifyDesktop', key: 'notifyDesktop', kind: 'switch' },
]);

function fillControl(el, control, record) {
  const value = record[control.key];
  switch (control.kind) {
    case 'switch':
      el.checked = switchOn(record, control.key);
      break;
    case 'choice':
      el.value = String(choiceOf(record, control.key));
      break;
    case 'font':
      el.dataset.stored = typeof value === 'string' && value ? value : 'system';
      el.value = el.dataset.stored;
      break;
    case 'text':
      el.value = typeof value === 'string' ? value : '';
      break;
    case 'integer':
      el.value = String(integer(value, control.fallback));
      break;
    case 'userListSize':
      el.value = String(clampUserListFontSize(value));
      break;
    case 'color':
      el.value = HEX_COLOR.test(value ?? '') ? value.toLowerCase() : defaultSettings.customAccent;
      break;
    case 'secondColor': {
      // Not a valid colour: the second colour follows the first.
      const auto = !HEX_COLOR.test(value ?? '');
      el.dataset.auto = String(auto);
      el.value = auto ? autoSecondAccent(record.customAccent) : value.toLowerCase();
      break;
    }
    default:
      break;
  }
}

function readControl(el, control) {
  switch (control.kind) {
    case 'switch':
      return el.checked;
    case 'choice':
      return control.numeric ? integer(el.value, control.fallback) : el.value;
    case 'font':
      // Nothing selected (a stored font the installed list lacks): the font stays.
      return el.selectedIndex === -1 ? el.dataset.stored || 'system' : el.value || 'system';
    case 'text':
      return el.value.trim();
    case 'integer':
      return integer(el.value, control.fallback);
    case 'userListSize':
      return clampUserListFontSize(el.value);
    case 'color':
      return el.value.toLowerCase();
    case 'secondColor':
      return el.dataset.auto === 'true' ? '' : el.value.toLowerCase();
    default:
      return undefined;
  }
}

export function fillDisplayControls(record, root = document) {
  for (const control of DISPLAY_CONTROLS) {
    const el = root.getElementById(control.id);
    if (el) fillControl(el, control, record);
  }
}

// The draft as settings keys. Position and layout fall back to their defaults
// for anything but the other allowed value.
export function readDisplayDraft(root = document) {
  const draft = {};
  for (const control of DISPLAY_CONTROLS) {
    const el = root.getElementById(control.id);
    if (el) draft[control.key] = readControl(el, control);
  }
  if (draft.mediaPosition !== 'top') draft.mediaPosition = 'bottom';
  if (draft.orientation !== 'portrait') draft.orientation = 'landscape';
  return draft;
}
