// The chat front end. It starts here and owns the page's state.
import { invoke } from './core-bridge.js';

function afterTwoFrames(fn) {
  requestAnimationFrame(() => requestAnimationFrame(fn));
}

function start() {
  // The window shows itself once the page has drawn, so nothing flashes white.
  afterTwoFrames(() => {
    invoke('app_ready').catch((error) => console.error('app_ready', error));
  });
}

start();
