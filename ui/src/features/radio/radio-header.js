// The radio part of the header: cover, title, artist, statistics and listeners.
import { BUILD } from '../../ground/build-settings.js';
import { createRadioPoller, RADIO_POLL_MS } from './radio-poller.js';

export const LISTENER_FADE_MS = 140;
const byId = (id) => document.getElementById(id);
const reducedMotion = () => window.matchMedia?.('(prefers-reduced-motion: reduce)').matches === true;

// The cover on show, the listener figure waiting for its fade, that fade's
// timer, and the one poller of the station's status.
const header = {
  visibleImage: null,
  pendingListeners: null,
  listenerTimer: null,
  poller: null,
};

// The two pictures take turns, so that a new cover replaces the old in one step.
export function displayRadioCover(source, snapshot) {
  const images = [byId('sidebarCoverImg'), byId('radioCoverAltImg')];
  const fallback = byId('radioCoverFallback');
  if (!source) {
    for (const img of images) img.hidden = true;
    fallback.hidden = false;
    header.visibleImage = null;
    return;
  }
  const next = images.find((img) => img !== header.visibleImage) ?? images[0];
  next.src = source;
  next.alt = `Cover: ${snapshot.artist} - ${snapshot.track}`;
  next.hidden = false;
  for (const img of images) if (img !== next) img.hidden = true;
  fallback.hidden = true;
  header.visibleImage = next;
}

// A trailing "(Remix)" or "[Live]" after a blank is set apart, the text unchanged.
function showTrack(element, track) {
  const match = /^(.*\S)(\s+)([([][^()[\]]*[)\]])$/u.exec(track);
  if (!match) {
    element.textContent = track;
    return;
  }
  const note = document.createElement('span');
  note.className = 'track-note';
  note.textContent = match[3];
  element.replaceChildren(document.createTextNode(match[1] + match[2]), note);
}

function showStatistics(element, segments) {
  const nodes = [];
  segments.forEach((segment, i) => {
    if (i > 0) nodes.push(document.createTextNode(' · '));
    for (const run of segment) {
      const span = document.createElement('span');
      span.className = run.value !== undefined ? 'stat-value' : 'stat-label';
      span.textContent = run.value ?? run.label;
      nodes.push(span);
    }
  });
  element.replaceChildren(...nodes);
  element.hidden = segments.length === 0;
}

export function updateRadioListeners(text, animate) {
  if (animate && text === header.pendingListeners) return;
  header.pendingListeners = text;
  const display = byId('sidebarListenersDisplay');
  const count = byId('statTotalListeners');
  const apply = () => {
    header.listenerTimer = null;
    count.textContent = text;
    display.hidden = !text;
    display.setAttribute('aria-label', `${text} Dovid`);
    display.classList.remove('is-changing');
  };
  clearTimeout(header.listenerTimer);
  if (animate && text && !display.hidden && !reducedMotion()) {
    display.classList.add('is-changing');
    header.listenerTimer = setTimeout(apply, LISTENER_FADE_MS);
  } else {
    apply();
  }
}

const view = {
  hidden: () => document.hidden,
  reducedMotion,
  greeting(text) {
    const counter = byId('grussboxCount');
    if (!counter) return;
    counter.textContent = text;
    counter.hidden = !text;
  },
  startSwap: () => byId('headerRadio')?.classList.add('is-changing'),
  endSwap: () => byId('headerRadio')?.classList.remove('is-changing'),
  swap(snapshot, details, stats) {
    displayRadioCover(details.source, snapshot);
    byId('sidebarArtist').textContent = snapshot.artist;
    showTrack(byId('sidebarTrack'), snapshot.track);
    showStatistics(byId('sidebarTrackStats'), stats);
    byId('sidebarTrackInfo').title = `${snapshot.artist} - ${snapshot.track}`;
  },
  listeners: updateRadioListeners,
};

// Polls at once and then every 10 seconds for the page's life.
export function startRadioStatus() {
  if (header.poller) return header.poller;
  const box = byId('sidebarCoverBox');
  box?.addEventListener('contextmenu', (event) => event.preventDefault());
  box?.addEventListener('dragstart', (event) => event.preventDefault());
  byId('sidebarArtist').textContent = BUILD.stationName;
  header.poller = createRadioPoller({ view });
  header.poller.fetchStreamMetadata();
  setInterval(header.poller.fetchStreamMetadata, RADIO_POLL_MS);
  return header.poller;
}

// The stream's resync button asks at once.
export function pollRadioNow() {
  header.poller?.fetchStreamMetadata();
}
