// Per-machine view values in the web view's local storage. A full or missing
// storage only loses the value for the next start; the page never fails on it.
export function readLocal(key) {
  try {
    return globalThis.localStorage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

// Stores the value as text; null removes it.
export function writeLocal(key, value) {
  try {
    if (value === null) globalThis.localStorage?.removeItem(key);
    else globalThis.localStorage?.setItem(key, String(value));
  } catch {
    // See above: the value lasts until the window closes.
  }
}
