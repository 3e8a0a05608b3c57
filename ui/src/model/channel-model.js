// Rules for channel names: the main channel, room keys, join lines and lists of
// further rooms.
import { currentSettings } from './settings.js';
import { DEFAULT_CHANNEL } from './constants.js';

const CHANNEL_PATTERN = /^#[^\s,\x07]{1,49}$/u;

export function isValidChannelName(name) {
  return typeof name === 'string' && CHANNEL_PATTERN.test(name);
}

// Any run of leading "#" becomes exactly one; a name without one gets it.
export function normaliseChannelName(raw) {
  return `#${String(raw).trim().replace(/^#+/, '')}`;
}

export function mainChannel(settings = currentSettings()) {
  const raw = typeof settings?.directChannel === 'string' ? settings.directChannel.trim() : '';
  if (!raw) return DEFAULT_CHANNEL;
  const name = normaliseChannelName(raw);
  return isValidChannelName(name) ? name : DEFAULT_CHANNEL;
}

export function roomKeys(settings = currentSettings()) {
  const keys = settings?.channelKeys;
  return keys && typeof keys === 'object' && !Array.isArray(keys) ? { ...keys } : {};
}

export function joinLine(channel, explicitKey, settings = currentSettings()) {
  const key = explicitKey || roomKeys(settings)[channel.toLowerCase()];
  return key ? `JOIN ${channel} ${key}` : `JOIN ${channel}`;
}

export function parseChannelList(raw, settings = currentSettings()) {
  const items = Array.isArray(raw) ? raw : typeof raw === 'string' ? raw.split(/[\s,;]+/u) : [];
  const seen = new Set([mainChannel(settings).toLowerCase()]);
  const result = [];
  for (const item of items) {
    if (typeof item !== 'string' || !item.trim()) continue;
    const name = normaliseChannelName(item);
    const key = name.toLowerCase();
    if (!isValidChannelName(name) || seen.has(key)) continue;
    seen.add(key);
    result.push(name);
  }
  return result;
}
