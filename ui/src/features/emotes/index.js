// Loading the emote catalogue, announcing a changed one in the chat, and the
// fallback of pictures that fail to load.
import { subscribe } from '../../model/changes.js';
import { announceCatalogue, installPictureFallback } from './emote-loader.js';

export { loadEmotes } from './emote-loader.js';

// `systemLine(text)` adds a line to the current channel; `notifyEvent(title,
// body)` shows a desktop notice.
export function attachEmotes(doc, { systemLine, notifyEvent }) {
  installPictureFallback(doc);
  subscribe('emotes', (set) => announceCatalogue(set, { systemLine, notifyEvent }));
}
