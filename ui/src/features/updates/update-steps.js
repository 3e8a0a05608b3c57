// The update pane's state and its steps, over a plain record: the offer on
// screen, whether an install runs, the version the core reported, the channel
// whose check is under way and the channel a downgrade warning waits to confirm.
import { isDowngrade } from './update-text.js';

export function createUpdateState() {
  return { offer: null, installing: false, version: null, checkingChannel: null, warnTarget: null };
}

export function offerShown(state, offer) {
  state.offer = offer ?? null;
}

// The offer to install now, or null when there is none or an install runs.
export function beginInstall(state) {
  if (!state.offer || state.installing) return null;
  state.installing = true;
  return state.offer;
}

export function endInstall(state) {
  state.installing = false;
}

// A channel picked in the pane: true when it must be checked before it is taken.
export function chooseChannel(state, chosen, current) {
  state.checkingChannel = chosen === current ? null : chosen;
  return state.checkingChannel !== null;
}

// The check of a picked channel answered (info null when it failed): 'stale'
// when a newer pick was made meanwhile, 'warn' when the channel would install an
// older version, else 'switch'.
export function channelChecked(state, chosen, info) {
  if (state.checkingChannel !== chosen) return 'stale';
  state.checkingChannel = null;
  if (info && isDowngrade(info)) {
    state.warnTarget = chosen;
    return 'warn';
  }
  return 'switch';
}

// The channel the downgrade warning was about, once; null when none waits.
export function takeWarnTarget(state) {
  const target = state.warnTarget;
  state.warnTarget = null;
  return target;
}

// The silent check at start speaks only of a newer version, and not while one
// is being installed.
export function silentCheckSpeaks(state, info) {
  return Boolean(info) && info.compare > 0 && !state.installing;
}
