// Reading the stored settings at start: the file's values over the defaults,
// with the few shapes the page depends on put right.
import { loadAppConfig } from '../ground/commands.js';
import { freshDefaults, setCurrentSettings } from './settings.js';

export const LEGACY_STORAGE_KEYS = Object.freeze(['velmoirc_settings', 'velmoirc_last_nick']);

const isMap = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

// Earlier versions kept a copy of the settings, passwords included, in local
// storage; it is removed and never read.
export function removeLegacyKeys(storage = globalThis.localStorage) {
  for (const key of LEGACY_STORAGE_KEYS) {
    try {
      storage?.removeItem(key);
    } catch {
      // Storage may be unavailable; the keys then do not exist either.
    }
  }
}

// The record for a stored text; an empty text, broken JSON or anything but an
// object yields the defaults. Unknown keys are kept so they are written back.
export function settingsFromText(text) {
  const record = freshDefaults();
  if (typeof text !== 'string' || !text.trim()) return record;
  let stored;
  try {
    stored = JSON.parse(text);
  } catch {
    return record;
  }
  if (!isMap(stored)) return record;
  for (const [key, value] of Object.entries(stored)) {
    // A stored "__proto__" would replace the record's prototype.
    if (key !== '__proto__') record[key] = value;
  }
  if (record.activeConnection !== 'znc') record.activeConnection = 'direct';
  if (!Array.isArray(record.ignoredNicks)) record.ignoredNicks = [];
  if (!isMap(record.nickColors)) record.nickColors = {};
  if (!isMap(record.nickNotes)) record.nickNotes = {};
  return record;
}

// Every failure of the core's load is a first start with the defaults.
export async function loadSettings() {
  removeLegacyKeys();
  let text = '';
  try {
    text = await loadAppConfig();
  } catch {
    text = '';
  }
  const record = settingsFromText(text);
  setCurrentSettings(record);
  return record;
}
