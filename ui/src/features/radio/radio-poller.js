// Polling the station's status and its cover. Status and cover come from two
// endpoints without a shared title id, so the status is asked again after every
// cover: an answer for an older title never overwrites a newer one.
import {
  RADIO_STATUS_PATH,
  RADIO_COVER_PATH,
  createRadioSnapshot,
  coverYear,
  coverGenre,
  coverDataUrl,
  formatTrackStatistics,
  formatRadioListeners,
  greetingCountText,
} from './radio-status.js';
import { fetchRadioJson, withRadioDeadline } from './radio-fetch.js';

export const RADIO_POLL_MS = 10000;
export const STATUS_DEADLINE_MS = 8000;
export const CONFIRM_DEADLINE_MS = 4000;
export const COVER_DEADLINE_MS = 2500;
export const DECODE_DEADLINE_MS = 1500;
export const COVER_RETRY_PAUSE_MS = 600;
export const NEW_TITLE_ATTEMPTS = 3;
export const RETRY_POLL_MS = 1000;

// `view` draws: greeting(text), startSwap(), swap(snapshot, details, stats),
// listeners(text, animate), reducedMotion(), hidden().
export function createRadioPoller({
  view,
  fetchJson = fetchRadioJson,
  decode = decodePicture,
  now = () => Date.now(),
  timers = globalThis,
}) {
  const radio = {
    statusRunning: false,
    cover: null,
    pending: null,
    presentedKey: null,
    presentedPicture: null,
    screenKey: null,
    swapTimer: null,
    retryTimer: null,
  };

  const pause = (ms, signal) =>
    new Promise((resolve, reject) => {
      const id = timers.setTimeout(resolve, ms);
      signal.addEventListener(
        'abort',
        () => {
          timers.clearTimeout(id);
          reject(new DOMException('abgebrochen', 'AbortError'));
        },
        { once: true },
      );
    });

  function cancelCoverWork() {
    radio.cover?.controller.abort();
    radio.cover = null;
    timers.clearTimeout(radio.swapTimer);
    radio.swapTimer = null;
    radio.presentedKey = null;
    view.endSwap();
  }

  async function fetchStreamMetadata() {
    if (view.hidden() || radio.statusRunning) return;
    timers.clearTimeout(radio.retryTimer);
    radio.retryTimer = null;
    radio.statusRunning = true;
    let snapshot;
    try {
      const data = await fetchJson(RADIO_STATUS_PATH, STATUS_DEADLINE_MS);
      view.greeting(greetingCountText(data?.gbunread));
      snapshot = createRadioSnapshot(data);
    } catch {
      return;
    } finally {
      radio.statusRunning = false;
    }
    if (radio.pending && radio.pending.key !== snapshot.key) cancelCoverWork();
    radio.pending = snapshot;
    if (!radio.cover) fetchRadioCover(snapshot);
  }

  async function coverAttempt(attempt, signal) {
    const data = await fetchJson(`${RADIO_COVER_PATH}?_=${now()}-${attempt}`, COVER_DEADLINE_MS, signal);
    if (data === null || typeof data !== 'object' || Array.isArray(data)) throw new Error('Radio-API: kein Cover');
    const url = coverDataUrl(data.picture);
    let source = null;
    if (url) {
      try {
        source = await withRadioDeadline((s) => decode(url, s), DECODE_DEADLINE_MS, signal);
      } catch {
        if (signal.aborted) throw new DOMException('abgebrochen', 'AbortError');
      }
    }
    return { source, year: coverYear(data.year), genre: coverGenre(data.genre) };
  }

  async function loadRadioDetails(snapshot, signal) {
    const isNew = snapshot.key !== radio.screenKey;
    const attempts = isNew ? NEW_TITLE_ATTEMPTS : 1;
    const onScreen = radio.presentedPicture;
    let details = { source: null, year: '', genre: '' };
    for (let attempt = 1; attempt <= attempts; attempt += 1) {
      try {
        details = await coverAttempt(attempt, signal);
        // The endpoint may still deliver the previous title's cover.
        if (!isNew || details.source !== onScreen) return details;
      } catch (error) {
        if (signal.aborted) throw error;
        details = { source: null, year: '', genre: '' };
      }
      if (attempt < attempts) await pause(COVER_RETRY_PAUSE_MS, signal);
    }
    return details;
  }

  async function fetchRadioCover(snapshot) {
    const token = { controller: new AbortController() };
    const { signal } = token.controller;
    radio.cover = token;
    let presented = false;
    try {
      const details = await loadRadioDetails(snapshot, signal);
      const confirmed = createRadioSnapshot(await fetchJson(RADIO_STATUS_PATH, CONFIRM_DEADLINE_MS, signal));
      if (!signal.aborted && radio.pending === snapshot && radio.cover === token && confirmed.key === snapshot.key) {
        radio.pending = confirmed;
        present(confirmed, details);
        presented = true;
      }
    } catch {
      // Errors and time-outs are handled like a mismatch below.
    } finally {
      if (radio.cover === token) {
        radio.cover = null;
        if (!presented) radio.retryTimer = timers.setTimeout(fetchStreamMetadata, RETRY_POLL_MS);
      }
    }
  }

  function present(snapshot, details) {
    if (radio.pending !== snapshot) return;
    const stats = formatTrackStatistics(snapshot, details);
    const key = JSON.stringify([snapshot.key, stats]);
    const listeners = formatRadioListeners(snapshot.data);
    if (key === radio.presentedKey && details.source === radio.presentedPicture) {
      view.listeners(listeners, true);
      return;
    }
    radio.presentedKey = key;
    radio.presentedPicture = details.source;
    const swap = () => {
      radio.swapTimer = null;
      if (radio.pending !== snapshot) return;
      view.swap(snapshot, details, stats);
      radio.screenKey = snapshot.key;
      view.listeners(listeners, false);
      view.endSwap();
    };
    timers.clearTimeout(radio.swapTimer);
    if (view.reducedMotion()) {
      swap();
      return;
    }
    view.startSwap();
    radio.swapTimer = timers.setTimeout(swap, 180);
  }

  return { fetchStreamMetadata, state: radio };
}

// Decodes a picture; resolves with its URL once the browser can draw it.
export async function decodePicture(url) {
  const img = new Image();
  img.src = url;
  await img.decode();
  return url;
}
