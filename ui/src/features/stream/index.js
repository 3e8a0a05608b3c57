// The stream player and its full screen.
import { initStreamPlayer } from './stream-init.js';
import { attachStreamFullscreen } from './stream-fullscreen.js';

export function startStream() {
  initStreamPlayer();
  attachStreamFullscreen();
}
