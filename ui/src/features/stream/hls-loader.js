// The HLS library is one of the page's own files, loaded only when the stream
// starts. A failed load is forgotten so that the next start tries again.
export const HLS_LOAD_TIMEOUT_MS = 15000;
export const HLS_SCRIPT = 'hls.min.js';

// The load of the player library under way or done, shared by every caller.
const loader = {
  loading: null,
};

export function loadHlsLibrary(doc = document) {
  if (globalThis.Hls) return Promise.resolve(globalThis.Hls);
  if (loader.loading) return loader.loading;
  const script = doc.createElement('script');
  loader.loading = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('HLS library load timed out')), HLS_LOAD_TIMEOUT_MS);
    script.addEventListener('load', () => {
      clearTimeout(timer);
      if (globalThis.Hls) resolve(globalThis.Hls);
      else reject(new Error('HLS library missing after load'));
    });
    script.addEventListener('error', () => {
      clearTimeout(timer);
      reject(new Error('HLS library failed to load'));
    });
    script.src = HLS_SCRIPT;
    doc.head.append(script);
  }).catch((error) => {
    script.remove();
    loader.loading = null;
    throw error;
  });
  return loader.loading;
}
