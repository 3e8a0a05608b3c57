// Loads the emote catalogue: the one the core keeps (and its change events), or
// the page's own emotes.json when the core has none. Also retries a picture that
// fails from the local cache once from the community web host.
import { loadEmoteCatalogue, listen } from '../../ground/commands.js';
import { state } from '../../model/state.js';
import { applyCatalogue } from '../../model/emotes.js';

export const ANNOUNCE_LISTED = 12;

function listPart(label, codes) {
  if (!Array.isArray(codes) || codes.length === 0) return null;
  const shown = codes.slice(0, ANNOUNCE_LISTED).join(' ');
  const more = codes.length - ANNOUNCE_LISTED;
  return `${label}: ${shown}${more > 0 ? ` … (+${more})` : ''}`;
}

// The text announcing a catalogue's changes, or null when nothing changed.
export function changeAnnouncement(set) {
  const parts = [
    listPart('neu', set?.added),
    listPart('geändert', set?.changed),
    listPart('entfernt', set?.removed),
  ].filter(Boolean);
  return parts.length ? `Emoticons wurden aktualisiert (${parts.join('; ')})` : null;
}

// Announces a new catalogue's changes as a chat line and a notification.
export function announceCatalogue(set, { systemLine, notifyEvent }) {
  const text = changeAnnouncement(set);
  if (!text) return;
  systemLine(`ℹ ${text}`);
  notifyEvent('VelmoChat – Emoticons', text);
}

// Whether the loader listens for catalogue changes already; it does so once.
const catalogue = {
  subscribed: false,
};

function subscribeOnce() {
  if (catalogue.subscribed) return;
  catalogue.subscribed = true;
  try {
    listen('emotes-changed', function onEmotesChanged(event) {
      if (event?.payload?.emotes) applyCatalogue(event.payload);
    });
  } catch (error) {
    catalogue.subscribed = false;
    console.warn('Emoticon-Aktualisierungen nicht abonniert:', error);
  }
}

async function ownCatalogue(fetchImpl) {
  const response = await fetchImpl('emotes.json', { cache: 'no-store' });
  if (!response.ok) throw new Error(`emotes.json: HTTP ${response.status}`);
  return response.json();
}

export async function loadEmotes(fetchImpl = globalThis.fetch) {
  try {
    subscribeOnce();
    let set = null;
    try {
      set = await loadEmoteCatalogue();
    } catch (error) {
      console.warn('Emoticons des Programms nicht geladen:', error);
    }
    if (!set || !set.emotes || Object.keys(set.emotes).length === 0) set = await ownCatalogue(fetchImpl);
    applyCatalogue(set);
  } catch (error) {
    console.warn('Emoticons konnten nicht geladen werden:', error);
  }
}

// A picture that fails from the local address is asked for once from the web host.
export function installPictureFallback(doc = document) {
  doc.addEventListener(
    'error',
    function retryEmoteRemotely(event) {
      const img = event.target;
      if (!(img instanceof HTMLImageElement)) return;
      const { baseUrl, remoteBaseUrl } = state.emotes;
      const src = img.getAttribute('src') ?? '';
      if (!remoteBaseUrl || remoteBaseUrl === baseUrl || !src.startsWith(baseUrl)) return;
      if (img.dataset.emoteFallback) return;
      img.dataset.emoteFallback = '1';
      img.src = remoteBaseUrl + src.slice(baseUrl.length);
    },
    true,
  );
}
