// The emote catalogue as the page uses it: taken into the state, compiled for
// the formatter, and the maps the input line and the picker read (codes to emoji,
// emoji to pictures).
import { state } from './state.js';
import { communityEmoteFolder } from './constants.js';
import { notify } from './changes.js';
import { compileEmoteSet } from '../ground/text/emote-set.js';

export { emojiFromFileName, typedEmoji } from '../ground/text/emote-set.js';

export const emojiByCode = new Map();
export const fileByEmoji = new Map();
export const codeByEmoji = new Map();

let compiled = { map: null, baseUrl: null, set: null };

// The compiled set of the catalogue in the state, rebuilt when the state holds
// another catalogue (a new one applied, or the state reset).
export function currentEmoteSet() {
  const { map, baseUrl } = state.emotes;
  if (compiled.map !== map || compiled.baseUrl !== baseUrl) {
    compiled = { map, baseUrl, set: compileEmoteSet(map, baseUrl) };
  }
  return compiled.set;
}

function refill(target, source) {
  target.clear();
  for (const [key, value] of source) target.set(key, value);
}

// Takes a catalogue (the core's EmoteSet or the page's own file) into the state.
export function applyCatalogue(set) {
  const emotes = state.emotes;
  const base = typeof set?.base_url === 'string' && set.base_url ? set.base_url : communityEmoteFolder();
  emotes.baseUrl = base;
  emotes.remoteBaseUrl = typeof set?.remote_base_url === 'string' && set.remote_base_url ? set.remote_base_url : base;
  const map = set?.emotes && typeof set.emotes === 'object' && !Array.isArray(set.emotes) ? set.emotes : {};
  emotes.map = Object.fromEntries(Object.entries(map).filter(([code, file]) => code && typeof file === 'string'));
  emotes.sortedKeys = Object.keys(emotes.map).sort((a, b) => b.length - a.length);
  const compiledSet = currentEmoteSet();
  refill(emojiByCode, compiledSet.emojiByCode);
  refill(fileByEmoji, compiledSet.fileByEmoji);
  refill(codeByEmoji, compiledSet.codeByEmoji);
  notify('emotes', set);
}

// Words of typed text that are codes with an emoji become that emoji.
export function replaceEmojiCodes(text) {
  return String(text ?? '').replace(/(?<=^|\s)\S+(?=\s|$)/gu, (word) => emojiByCode.get(word) ?? word);
}
