// Requests to the listener API, each with its own deadline.
import { BUILD, webOrigin } from '../../ground/build-settings.js';

export const RADIO_DEADLINE_MS = 2500;

export function listenerApiBase(build = BUILD) {
  return webOrigin(build.listenerApiHost, build);
}

// Runs `work(signal)` under its own cancellation, fired by the deadline or by the
// parent's. The result races the cancellation, so the deadline ends the wait
// even for work that ignores its signal (decoding a picture, say).
export function withRadioDeadline(work, ms, parent = null) {
  const controller = new AbortController();
  const abort = () => controller.abort();
  if (parent?.aborted) abort();
  parent?.addEventListener('abort', abort, { once: true });
  const timer = setTimeout(abort, ms);
  const cancelled = new Promise((_, reject) => {
    const fail = () => reject(new DOMException('Zeitüberschreitung oder abgebrochen', 'AbortError'));
    if (controller.signal.aborted) fail();
    else controller.signal.addEventListener('abort', fail, { once: true });
  });
  return Promise.race([work(controller.signal), cancelled]).finally(() => {
    clearTimeout(timer);
    parent?.removeEventListener('abort', abort);
  });
}

export function fetchRadioJson(path, ms = RADIO_DEADLINE_MS, parent = null, fetchImpl = globalThis.fetch) {
  return withRadioDeadline(
    async (signal) => {
      const response = await fetchImpl(`${listenerApiBase()}${path}`, { cache: 'no-store', signal });
      if (!response.ok) throw new Error(`Radio-API: HTTP ${response.status}`);
      return response.json();
    },
    ms,
    parent,
  );
}
