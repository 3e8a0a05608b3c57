// The title bar follows the look. The core is asked only when the colours
// changed; a failed request forgets what was sent, so the next change retries.
import { setWindowColors } from '../../ground/commands.js';

let lastSent = null;

export function forgetWindowColors() {
  lastSent = null;
}

export async function applyWindowColors(colors, send = setWindowColors) {
  const key = JSON.stringify(colors);
  if (key === lastSent) return;
  lastSent = key;
  try {
    await send(colors);
  } catch (error) {
    if (lastSent === key) lastSent = null;
    console.warn('Titelleiste:', error);
  }
}
