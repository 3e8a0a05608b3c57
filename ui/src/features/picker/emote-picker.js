// The emote picker: a popover beside the input line with tabs, a search field
// and a grid of tiles. Picking inserts the code, or the emoji it stands for, and
// leaves the picker open so that several emotes can follow.
import { state } from '../../model/state.js';
import { currentSettings } from '../../model/settings.js';
import { emojiByCode } from '../../model/emotes.js';
import { inputField, focusInputAtEnd } from '../input/index.js';
import { emoteTiles, lineWithEmote, tileAfterKey } from './emote-grid.js';

const TABS = [
  ['all', 'Alle'],
  ['gifs', 'GIFs'],
  ['smilies', 'Smilies'],
];

const byId = (id) => document.getElementById(id);

// The picker, its button, the tab on show and the observer that loads pictures
// as they scroll into sight.
const pickerView = {
  picker: null,
  button: null,
  activeTab: 'all',
  observer: null,
};

function searchText() {
  return byId('emoteSearch')?.value ?? '';
}

function isOpen() {
  return Boolean(pickerView.picker && !pickerView.picker.hidden);
}

// Pictures load when their tile scrolls into the grid's view.
function lazyPicture(img, src) {
  if (!pickerView.observer) {
    img.src = src;
    return;
  }
  img.dataset.src = src;
  pickerView.observer.observe(img);
}

function tileElement({ code, file }, index) {
  const tile = document.createElement('button');
  tile.type = 'button';
  tile.className = 'emote-tile';
  tile.title = code;
  tile.dataset.code = code;
  tile.tabIndex = index === 0 ? 0 : -1;
  const img = document.createElement('img');
  img.alt = code;
  img.draggable = false;
  lazyPicture(img, state.emotes.baseUrl + file);
  tile.append(img);
  return tile;
}

export function renderEmoteGrid(tab = pickerView.activeTab, search = searchText()) {
  const grid = byId('emoteGrid');
  if (!grid) return;
  pickerView.observer?.disconnect();
  const tiles = emoteTiles(state.emotes, tab, search);
  if (tiles.length > 0) {
    grid.replaceChildren(...tiles.map(tileElement));
  } else {
    const empty = document.createElement('p');
    empty.className = 'emote-empty';
    empty.setAttribute('role', 'status');
    empty.textContent = 'Keine Emotes gefunden';
    grid.replaceChildren(empty);
  }
  grid.scrollTop = 0;
}

export function insertEmoteToInput(code) {
  const field = inputField();
  if (!field) return;
  const emoji = currentSettings().emojiInInput !== false ? emojiByCode.get(code) : undefined;
  field.value = lineWithEmote(field.value, emoji ?? code);
  focusInputAtEnd();
}

// Each opening starts a new search.
function openPicker() {
  pickerView.picker.hidden = false;
  pickerView.button.setAttribute('aria-expanded', 'true');
  byId('emoteSearch').value = '';
  renderEmoteGrid();
  byId('emoteSearch').focus();
}

export function closePicker({ returnFocus = false } = {}) {
  if (!isOpen()) return;
  pickerView.picker.hidden = true;
  pickerView.button.setAttribute('aria-expanded', 'false');
  if (returnFocus) focusInputAtEnd();
}

function selectTab(tab) {
  pickerView.activeTab = tab;
  for (const el of pickerView.picker.querySelectorAll('.emote-tab')) {
    const active = el.dataset.tab === tab;
    el.classList.toggle('active', active);
    el.setAttribute('aria-pressed', String(active));
  }
  renderEmoteGrid(tab, searchText());
}

// Tiles per row as laid out now.
function columnsOf(tiles) {
  const top = tiles[0]?.offsetTop;
  let columns = 0;
  while (columns < tiles.length && tiles[columns].offsetTop === top) columns += 1;
  return Math.max(columns, 1);
}

function focusTile(tiles, index) {
  for (const tile of tiles) tile.tabIndex = -1;
  tiles[index].tabIndex = 0;
  tiles[index].focus();
}

function onGridKey(event) {
  const tiles = [...byId('emoteGrid').children];
  const index = tiles.indexOf(event.target);
  if (index < 0) return;
  const next = tileAfterKey(event.key, index, tiles.length, columnsOf(tiles));
  if (next === null) return;
  event.preventDefault();
  if (next < 0) byId('emoteSearch').focus();
  else focusTile(tiles, next);
}

function build(doc) {
  pickerView.button = doc.createElement('button');
  pickerView.button.id = 'btnEmotePicker';
  pickerView.button.type = 'button';
  pickerView.button.className = 'btn-emote-picker';
  pickerView.button.title = 'Emotes & GIFs öffnen';
  pickerView.button.setAttribute('aria-label', 'Emotes & GIFs öffnen');
  pickerView.button.setAttribute('aria-controls', 'emotePicker');
  pickerView.button.setAttribute('aria-expanded', 'false');
  pickerView.button.textContent = '😊';

  pickerView.picker = doc.createElement('div');
  pickerView.picker.id = 'emotePicker';
  pickerView.picker.className = 'emote-picker';
  pickerView.picker.setAttribute('role', 'dialog');
  pickerView.picker.setAttribute('aria-label', 'Emotes & GIFs');
  pickerView.picker.hidden = true;
  pickerView.picker.innerHTML = `
    <div class="emote-picker-head">
      <input id="emoteSearch" class="emote-search" type="search" placeholder="Emote suchen (z.B. CATJAM, pepe, :) )"
             aria-label="Emote suchen" autocomplete="off" spellcheck="false">
      <button id="btnCloseEmote" class="emote-close" type="button" title="Schließen" aria-label="Schließen">✕</button>
    </div>
    <div class="emote-tabs" role="group" aria-label="Art"></div>
    <div id="emoteGrid" class="emote-grid" role="group" aria-label="Emotes"></div>`;
  const tabs = pickerView.picker.querySelector('.emote-tabs');
  for (const [tab, label] of TABS) {
    const el = doc.createElement('button');
    el.type = 'button';
    el.className = `emote-tab${tab === pickerView.activeTab ? ' active' : ''}`;
    el.dataset.tab = tab;
    el.setAttribute('aria-pressed', String(tab === pickerView.activeTab));
    el.textContent = label;
    tabs.append(el);
  }

  const wrap = doc.querySelector('.input-wrap');
  wrap?.after(pickerView.button);
  (wrap ?? doc.body).append(pickerView.picker);
}

// Wires the picker into the input bar.
export function attachEmotePicker(doc = document) {
  if (pickerView.picker || !doc.querySelector('.input-bar')) return;
  build(doc);
  const grid = byId('emoteGrid');
  if (typeof IntersectionObserver === 'function') {
    pickerView.observer = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) {
          if (!entry.isIntersecting) continue;
          const img = entry.target;
          img.src = img.dataset.src;
          pickerView.observer.unobserve(img);
        }
      },
      { root: grid, rootMargin: '64px' },
    );
  }
  pickerView.button.addEventListener('click', () => (isOpen() ? closePicker() : openPicker()));
  byId('btnCloseEmote').addEventListener('click', () => closePicker({ returnFocus: true }));
  byId('emoteSearch').addEventListener('input', () => renderEmoteGrid(pickerView.activeTab, searchText()));
  byId('emoteSearch').addEventListener('keydown', (event) => {
    if (event.key !== 'ArrowDown') return;
    if (!grid.querySelector('.emote-tile')) return;
    event.preventDefault();
    focusTile([...grid.children], 0);
  });
  // The kinds: left and right choose among them, down goes into the grid.
  pickerView.picker.querySelector('.emote-tabs').addEventListener('keydown', function moveFromKinds(event) {
    const kinds = [...pickerView.picker.querySelectorAll('.emote-tab')];
    const at = kinds.indexOf(event.target.closest('.emote-tab'));
    if (at < 0) return;
    if (event.key === 'ArrowDown') {
      if (!grid.querySelector('.emote-tile')) return;
      event.preventDefault();
      focusTile([...grid.children], 0);
      return;
    }
    const step = { ArrowRight: 1, ArrowLeft: -1 }[event.key];
    if (!step) return;
    event.preventDefault();
    const next = kinds[(at + step + kinds.length) % kinds.length];
    selectTab(next.dataset.tab);
    next.focus();
  });
  pickerView.picker.querySelector('.emote-tabs').addEventListener('click', (event) => {
    const tab = event.target.closest('.emote-tab');
    if (tab) selectTab(tab.dataset.tab);
  });
  grid.addEventListener('keydown', onGridKey);
  grid.addEventListener('click', function pickEmote(event) {
    const tile = event.target.closest('.emote-tile');
    if (!tile) return;
    // From the mouse or the keyboard, the line takes the focus; the picker stays
    // open for the next pick.
    insertEmoteToInput(tile.dataset.code);
  });
  pickerView.picker.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape') return;
    event.preventDefault();
    event.stopPropagation();
    closePicker({ returnFocus: true });
  });
  doc.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && isOpen() && !event.defaultPrevented && !doc.querySelector('dialog[open]')) {
      closePicker({ returnFocus: true });
    }
  });
  doc.addEventListener('click', (event) => {
    if (!isOpen() || pickerView.picker.contains(event.target) || pickerView.button.contains(event.target)) return;
    closePicker();
  });
}
