// Draws the tab bar from the state, in the user's order, with unread, mention
// and alarm badges; a tablist for the keyboard (arrow keys, Home, End, Delete).
import { state } from '../../model/state.js';
import { SERVER_TAB } from '../../model/constants.js';
import { currentSettings } from '../../model/settings.js';
import { tabPresentation, orderedTabNames } from './tab-model.js';
import { attachTabDrag, isDragging, clickSwallowed } from './tab-drag.js';

// The attached bar, the tab to focus after the next rebuild, and whether a
// redraw waits for the end of the batch.
const bar = {
  container: null,
  focusAfterRebuild: null,
  redrawQueued: false,
};
const actions = { select: () => {}, close: () => {} };

export function attachTabBar(element, { select, close }) {
  bar.container = element;
  Object.assign(actions, { select, close });
  bar.container.addEventListener('click', function selectTab(event) {
    const tab = event.target.closest('.channel-tab');
    if (!tab || !bar.container.contains(tab) || clickSwallowed()) return;
    const closeButton = event.target.closest('.btn-tab-close');
    if (closeButton) {
      event.stopPropagation();
      actions.close(tab.dataset.target);
      return;
    }
    actions.select(tab.dataset.target, false);
  });
  bar.container.addEventListener('keydown', tabKeys);
  attachTabDrag(bar.container, { rebuild: updateChannelListUI });
}

function tabKeys(event) {
  const tab = event.target.closest('.channel-tab');
  if (!tab) return;
  const tabs = [...bar.container.querySelectorAll('.channel-tab')];
  const at = tabs.indexOf(tab);
  const focusAt = (i) => tabs[(i + tabs.length) % tabs.length]?.focus();
  switch (event.key) {
    case 'Enter':
    case ' ':
      event.preventDefault();
      actions.select(tab.dataset.target, false);
      break;
    case 'ArrowRight':
      event.preventDefault();
      focusAt(at + 1);
      break;
    case 'ArrowLeft':
      event.preventDefault();
      focusAt(at - 1);
      break;
    case 'Home':
      event.preventDefault();
      focusAt(0);
      break;
    case 'End':
      event.preventDefault();
      focusAt(tabs.length - 1);
      break;
    case 'Delete':
      if (tab.dataset.target === SERVER_TAB) break;
      event.preventDefault();
      // The neighbour takes the focus, so that the keyboard user stays in the bar.
      bar.focusAfterRebuild = (tabs[at + 1] ?? tabs[at - 1])?.dataset.target ?? null;
      actions.close(tab.dataset.target);
      break;
    default:
  }
}

function badge(doc, { kind, text, title }) {
  const el = doc.createElement('span');
  el.className = `chan-badge ${kind}`;
  el.textContent = text;
  el.title = title;
  return el;
}

function tabElement(doc, name, tab) {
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
  if (name !== SERVER_TAB) {
    // Keyboard users close with Delete on the tab; the button is for the mouse.
    const close = doc.createElement('button');
    close.type = 'button';
    close.className = 'btn-tab-close';
    close.textContent = '×';
    close.title = `${name} schließen`;
    close.tabIndex = -1;
    close.setAttribute('aria-hidden', 'true');
    el.append(close);
  }
  return el;
}

// Counters move with every line of a background tab; a burst of lines delivered
// in one batch redraws the bar once, after the batch.
export function scheduleChannelListUI() {
  if (bar.redrawQueued) return;
  bar.redrawQueued = true;
  queueMicrotask(function redrawTabBar() {
    bar.redrawQueued = false;
    updateChannelListUI();
  });
}

export function updateChannelListUI() {
  if (!bar.container || isDragging()) return;
  const doc = bar.container.ownerDocument;
  const fragment = doc.createDocumentFragment();
  for (const name of orderedTabNames([...state.channels.keys()], currentSettings().channelOrder)) {
    fragment.append(tabElement(doc, name, state.channels.get(name)));
  }
  // Keyboard users keep their place: the focused tab is focused again after the redraw.
  const focused =
    bar.focusAfterRebuild ?? (bar.container.contains(doc.activeElement) ? doc.activeElement.dataset?.target : null);
  bar.focusAfterRebuild = null;
  bar.container.replaceChildren(fragment);
  if (focused) [...bar.container.children].find((el) => el.dataset.target === focused)?.focus();
  bar.container.querySelector('.channel-tab.active')?.scrollIntoView?.({ block: 'nearest', inline: 'nearest' });
}
