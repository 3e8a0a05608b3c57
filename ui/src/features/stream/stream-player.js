// The live video stream in the sidebar: always starts muted, retries for ever
// with a back-off, and alternates between the two hosts on network errors.
import {
  QUALITY_KEY,
  VOLUME_KEY,
  DEFAULT_STREAM_VOLUME,
  streamQualityMap,
  validQuality,
  storedVolume,
  playerOptions,
  retryDelay,
  wheelVolume,
  NETWORK_RETRY_LIMIT,
  MEDIA_RETRY_LIMIT,
  HEALTHY_RESET_MS,
} from './stream-config.js';
import { loadHlsLibrary } from './hls-loader.js';
import { readLocal, writeLocal } from '../../ground/local-store.js';

const byId = (id) => document.getElementById(id);
const MUTE_REPEAT_MS = [250, 1000, 2500, 5000];
export const LIVE_EDGE_CATCH_UP_S = 6;

const player = {
  hls: null,
  generation: 0,
  retryTimer: null,
  healthTimer: null,
  networkRetries: 0,
  mediaRetries: 0,
  wantMuted: true,
  hintDismissed: false,
  guarded: new WeakSet(),
};

function video() {
  return byId('streamVideo');
}

function slider() {
  return byId('streamVolSlider');
}

function clearTimers() {
  clearTimeout(player.retryTimer);
  clearTimeout(player.healthTimer);
  player.retryTimer = null;
  player.healthTimer = null;
}

function destroyInstance() {
  if (!player.hls) return;
  try {
    player.hls.stopLoad();
    player.hls.destroy();
  } catch (error) {
    console.warn('Stream:', error);
  }
  player.hls = null;
}

// Every engine must see a change: volume 0.01 then 0, muted false then true.
export function applyStreamMute(muted) {
  player.wantMuted = muted;
  const el = video();
  if (el) {
    if (muted) {
      el.volume = 0.01;
      el.volume = 0;
      el.muted = false;
      el.muted = true;
    } else {
      el.muted = false;
    }
  }
  renderVolumeUi();
}

export function renderVolumeUi() {
  const range = slider();
  if (!range) return;
  const value = Number(range.value);
  const level = player.wantMuted ? 'off' : value > 0.5 ? 'high' : 'low';
  const button = byId('btnStreamMute');
  button.classList.toggle('is-muted', player.wantMuted);
  button.setAttribute('aria-pressed', String(player.wantMuted));
  button.title = player.wantMuted ? 'Ton einschalten' : 'Stumm schalten';
  // A toggle keeps its name and says its state by being pressed; the hint over
  // the picture is the one "Ton einschalten".
  button.setAttribute('aria-label', 'Stumm');
  byId('streamMuteIcon').dataset.level = level;
  byId('btnStreamUnmuteHint').hidden = !player.wantMuted || player.hintDismissed;
  const percent = `${Math.round(value * 100)}%`;
  range.style.setProperty('--fill', percent);
  range.setAttribute('aria-valuetext', percent);
  byId('streamVolValue').textContent = percent;
}

// Some engines build a new audio stream once playback starts and restore an old
// volume on it: while mute is wanted, mute is applied again.
function guardMute(el) {
  if (player.guarded.has(el)) return;
  player.guarded.add(el);
  const again = () => {
    if (player.wantMuted) applyStreamMute(true);
  };
  for (const event of ['loadedmetadata', 'canplay']) el.addEventListener(event, again);
  el.addEventListener('playing', () => {
    again();
    for (const ms of MUTE_REPEAT_MS) setTimeout(again, ms);
  });
  el.addEventListener('volumechange', () => {
    if (player.wantMuted && !(el.muted && el.volume === 0)) applyStreamMute(true);
    renderVolumeUi();
  });
}

function otherAddress(quality, current) {
  const { primary, fallback } = streamQualityMap()[quality];
  return current === primary ? fallback : primary;
}

function watchInstance(hls, Hls, generation, quality) {
  const current = () => player.hls === hls && player.generation === generation;
  hls.on(Hls.Events.FRAG_BUFFERED, () => {
    if (!current() || player.healthTimer || player.retryTimer) return;
    player.healthTimer = setTimeout(() => {
      player.healthTimer = null;
      player.networkRetries = 0;
      player.mediaRetries = 0;
    }, HEALTHY_RESET_MS);
  });
  hls.on(Hls.Events.ERROR, (_, data) => {
    if (!current() || !data?.fatal) return;
    clearTimeout(player.healthTimer);
    player.healthTimer = null;
    if (player.retryTimer) return;
    let attempt;
    let limit = NETWORK_RETRY_LIMIT;
    let action;
    if (data.type === Hls.ErrorTypes.NETWORK_ERROR) {
      attempt = ++player.networkRetries;
      action = () => hls.loadSource(otherAddress(quality, hls.url));
    } else if (data.type === Hls.ErrorTypes.MEDIA_ERROR) {
      attempt = ++player.mediaRetries;
      limit = MEDIA_RETRY_LIMIT;
      action = () => hls.recoverMediaError();
    } else {
      attempt = ++player.networkRetries;
      action = () => hls.loadSource(streamQualityMap()[quality].primary);
    }
    player.retryTimer = setTimeout(
      () => {
        player.retryTimer = null;
        if (current()) action();
      },
      retryDelay(attempt, limit),
    );
  });
}

function play(el) {
  el.play()?.catch?.((error) => console.info('Stream: automatischer Start abgelehnt:', error?.message ?? error));
}

export async function loadStreamQuality(requested) {
  const quality = validQuality(requested);
  writeLocal(QUALITY_KEY, quality);
  const generation = ++player.generation;
  clearTimers();
  destroyInstance();
  player.networkRetries = 0;
  player.mediaRetries = 0;
  const el = video();
  const address = streamQualityMap()[quality].primary;
  let Hls = null;
  try {
    Hls = await loadHlsLibrary();
  } catch (error) {
    console.warn('Stream:', error.message);
  }
  if (generation !== player.generation) return;
  if (Hls?.isSupported()) {
    const hls = new Hls(playerOptions());
    player.hls = hls;
    watchInstance(hls, Hls, generation, quality);
    hls.loadSource(address);
    hls.attachMedia(el);
  } else if (el.canPlayType('application/vnd.apple.mpegurl')) {
    el.src = address;
  } else {
    return;
  }
  play(el);
}

export function startStreamPlayer() {
  const el = video();
  if (!el) return;
  slider().value = String(storedVolume(readLocal(VOLUME_KEY)));
  guardMute(el);
  applyStreamMute(true);
  const quality = validQuality(readLocal(QUALITY_KEY));
  byId('videoQualitySelect').value = quality;
  loadStreamQuality(quality);
}

export function stopStreamPlayer() {
  player.generation += 1;
  clearTimers();
  destroyInstance();
  const el = video();
  if (!el) return;
  el.pause();
  el.removeAttribute('src');
  el.load();
}

export function toggleStreamMute() {
  player.hintDismissed = true;
  if (!player.wantMuted) {
    applyStreamMute(true);
    return;
  }
  const volume = storedVolume(readLocal(VOLUME_KEY)) || DEFAULT_STREAM_VOLUME;
  slider().value = String(volume);
  applyStreamMute(false);
  video().volume = volume;
  renderVolumeUi();
}

export function handleVolumeChange(value) {
  player.hintDismissed = true;
  const volume = Math.min(1, Math.max(0, Number(value)));
  slider().value = String(volume);
  video().volume = volume;
  writeLocal(VOLUME_KEY, String(volume));
  applyStreamMute(volume === 0);
}

export function jumpToLiveEdge(minimumSeconds = 0) {
  const el = video();
  const edge = player.hls?.liveSyncPosition;
  if (!player.hls || !Number.isFinite(edge) || el.readyState < 2) return false;
  if (edge - el.currentTime > minimumSeconds) el.currentTime = edge;
  if (el.paused) play(el);
  return true;
}

export function resyncStream(pollRadio = () => {}) {
  if (!player.hls) {
    loadStreamQuality(byId('videoQualitySelect').value);
  } else if (!jumpToLiveEdge()) {
    player.hls.stopLoad();
    player.hls.startLoad(-1);
    video().load();
    play(video());
  }
  pollRadio();
}

export function attachStreamControls({ pollRadio }) {
  byId('btnStreamMute').addEventListener('click', toggleStreamMute);
  byId('btnStreamUnmuteHint').addEventListener('click', toggleStreamMute);
  slider().addEventListener('input', (event) => handleVolumeChange(event.target.value));
  slider().addEventListener(
    'wheel',
    function stepVolume(event) {
      event.preventDefault();
      handleVolumeChange(wheelVolume(Number(slider().value), event.deltaY, event.shiftKey));
    },
    { passive: false },
  );
  byId('videoQualitySelect').addEventListener('change', (event) => loadStreamQuality(event.target.value));
  byId('btnResyncStream').addEventListener('click', () => resyncStream(pollRadio));
  document.addEventListener('visibilitychange', function catchUpWhenShown() {
    const el = video();
    if (!document.hidden && player.hls && el && !el.paused) jumpToLiveEdge(LIVE_EDGE_CATCH_UP_S);
  });
}

// For tests and the diagnostics: what the player is doing.
export function streamPlayerState() {
  return {
    url: player.hls?.url ?? null,
    generation: player.generation,
    networkRetries: player.networkRetries,
    wantMuted: player.wantMuted,
  };
}
