// Draws the tab bar from the state: one tab per open record in opening order,
// with unread, mention and alarm badges. A click shows the tab.
import { state } from '../state/state.js';
import { tabPresentation } from './tab-model.js';

let container = null;
let select = () => {};

export function attachTabBar(element, onSelect) {
  container = element;
  select = onSelect;
  container.addEventListener('click', function selectTab(event) {
    const tab = event.target.closest('.channel-tab');
    if (tab && container.contains(tab)) select(tab.dataset.target);
  });
  container.addEventListener('keydown', function selectTabByKey(event) {
    const tab = event.target.closest('.channel-tab');
    if (!tab) return;
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      select(tab.dataset.target);
    } else if (event.key === 'ArrowRight' || event.key === 'ArrowLeft') {
      const sibling = event.key === 'ArrowRight' ? tab.nextElementSibling : tab.previousElementSibling;
      sibling?.focus();
    }
  });
}

function badge(doc, { kind, text, title }) {
  const el = doc.createElement('span');
  el.className = `chan-badge ${kind}`;
  el.textContent = text;
  el.title = title;
  return el;
}

// Counters move with every line of a background tab; a burst of lines delivered
// in one batch redraws the bar once, after the batch.
let redrawQueued = false;
export function scheduleChannelListUI() {
  if (redrawQueued) return;
  redrawQueued = true;
  queueMicrotask(function redrawTabBar() {
    redrawQueued = false;
    updateChannelListUI();
  });
}

export function updateChannelListUI() {
  if (!container) return;
  const doc = container.ownerDocument;
  const fragment = doc.createDocumentFragment();
  for (const [name, tab] of state.channels) {
    const current = name === state.currentChannel;
    const view = tabPresentation(name, tab, current);
    const el = doc.createElement('div');
    el.className = view.classes.join(' ');
    el.dataset.target = name;
    el.setAttribute('role', 'tab');
    el.setAttribute('aria-selected', String(current));
    el.setAttribute('aria-controls', 'chatContainer');
    el.setAttribute('aria-label', view.title);
    el.tabIndex = current ? 0 : -1;
    el.title = view.title;
    const prefix = doc.createElement('span');
    prefix.className = 'chan-prefix';
    prefix.textContent = view.prefix;
    prefix.setAttribute('aria-hidden', 'true');
    el.append(prefix);
    if (view.label) {
      const label = doc.createElement('span');
      label.className = 'chan-name';
      label.textContent = view.label;
      el.append(label);
    }
    for (const b of view.badges) el.append(badge(doc, b));
    fragment.append(el);
  }
  // Keyboard users keep their place: the focused tab is focused again after the redraw.
  const focused = container.contains(doc.activeElement) ? doc.activeElement.dataset.target : null;
  container.replaceChildren(fragment);
  if (focused !== null) {
    [...container.children].find((el) => el.dataset.target === focused)?.focus();
  }
}
