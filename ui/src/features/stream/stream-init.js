// Start of the stream area and of the radio status beside it. The player runs
// while the stream area is shown and stops, downloading nothing, while hidden.
import { currentSettings } from '../../model/settings.js';
import { startRadioStatus, pollRadioNow } from '../radio/index.js';
import { onMediaVisibility } from '../layout/index.js';
import { attachStreamControls, startStreamPlayer, stopStreamPlayer } from './stream-player.js';
import { checkStreamDecoders } from './decoder-hint.js';

// Whether the player was set up; it is set up once.
const player = {
  running: false,
};

function follow(shown) {
  if (shown === player.running) return;
  player.running = shown;
  if (shown) startStreamPlayer();
  else stopStreamPlayer();
}

export function initStreamPlayer() {
  if (document.getElementById('mediaArea')) {
    attachStreamControls({ pollRadio: pollRadioNow });
    follow(currentSettings().showMediaArea !== false);
    onMediaVisibility(follow);
    checkStreamDecoders();
  }
  startRadioStatus();
}
