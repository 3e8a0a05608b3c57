// The title bar follows the look. The core is asked only when the colours
// changed; a failed request forgets what was sent, so the next change retries.
import { setWindowColors } from '../../ground/commands.js';

// The colours sent last, as JSON, or null when the next must be sent.
const titleBar = {
  lastSent: null,
};

export function forgetWindowColors() {
  titleBar.lastSent = null;
}

export async function applyWindowColors(colors, send = setWindowColors) {
  const key = JSON.stringify(colors);
  if (key === titleBar.lastSent) return;
  titleBar.lastSent = key;
  try {
    await send(colors);
  } catch (error) {
    if (titleBar.lastSent === key) titleBar.lastSent = null;
    console.warn('Titelleiste:', error);
  }
}
