// The card of another user: host, an own colour for the nick, a private note,
// and the ways to talk to or ignore the user.
import { state, isOwnNick } from '../../model/state.js';
import { currentSettings, changeSettings, persistConfigToFileAndStorage } from '../../model/settings.js';
import { ownNickColor, getNickColor } from '../../model/nick-color.js';
import { renderUserList, addressNick } from '../users/index.js';
import { toggleIgnore } from '../../model/ignore-list.js';
import { isIgnoredNick } from '../../model/message-store.js';
import { closeUserContextMenu, openQuery } from '../menus/index.js';
import { SWATCH_COLORS, setNickColor } from './nick-colors.js';

export const NOTE_SAVE_MS = 400;
export const NOTE_MAX = 200;
export const CLICK_GRACE_MS = 80;
const EDGE = 8;

const byId = (id) => document.getElementById(id);
const card = { nick: '', openedAt: 0, noteTimer: null, noteNick: '', returnFocus: null };

// Where the card goes: 8 px right of and below the point, or centred, and
// kept 8 px inside the window.
export function cardPosition(point, size, viewport) {
  let left = point ? point.x + EDGE : (viewport.width - size.width) / 2;
  let top = point ? point.y + EDGE : (viewport.height - size.height) / 2;
  left = Math.max(EDGE, Math.min(left, viewport.width - size.width - EDGE));
  top = Math.max(EDGE, Math.min(top, viewport.height - size.height - EDGE));
  return { left: Math.round(left), top: Math.round(top) };
}

function swatch(doc, { label, title, color, active, onPick }) {
  const button = doc.createElement('button');
  button.type = 'button';
  button.className = `pf-swatch${color ? '' : ' pf-swatch-auto'}${active ? ' active' : ''}`;
  button.title = title;
  button.setAttribute('aria-label', title);
  button.setAttribute('aria-pressed', String(active));
  if (color) button.style.background = color;
  else button.textContent = label;
  button.addEventListener('click', onPick);
  return button;
}

function drawSwatches() {
  const doc = document;
  const own = ownNickColor(card.nick);
  const pick = (color) => () => {
    setNickColor(card.nick, color, true);
    drawSwatches();
  };
  const items = [swatch(doc, { label: 'Auto', title: 'Automatische Farbe', active: !own, onPick: pick(null) })];
  for (const color of SWATCH_COLORS)
    items.push(swatch(doc, { title: color, color, active: own === color, onPick: pick(color) }));
  const picker = doc.createElement('input');
  picker.type = 'color';
  picker.className = 'pf-color-input';
  picker.title = 'Eigene Farbe wählen';
  picker.setAttribute('aria-label', picker.title);
  picker.value = own ?? '#4dabf7';
  // Moving shows the colour live; only the finished choice is saved.
  picker.addEventListener('input', () => {
    setNickColor(card.nick, picker.value, false);
    byId('pfNick').style.color = picker.value;
  });
  picker.addEventListener('change', () => {
    setNickColor(card.nick, picker.value, true);
    drawSwatches();
  });
  items.push(picker);
  byId('pfSwatches').replaceChildren(...items);
  byId('pfNick').style.color = getNickColor(card.nick);
}

function saveNoteSoon() {
  clearTimeout(card.noteTimer);
  card.noteNick = card.nick;
  card.noteTimer = setTimeout(() => {
    card.noteTimer = null;
    const settings = currentSettings();
    const notes = settings.nickNotes && typeof settings.nickNotes === 'object' ? { ...settings.nickNotes } : {};
    const key = card.noteNick.toLowerCase();
    const value = [...byId('pfNote').value.trim()].slice(0, NOTE_MAX).join('');
    if (value) notes[key] = value;
    else delete notes[key];
    changeSettings({ nickNotes: notes });
    persistConfigToFileAndStorage();
    renderUserList();
  }, NOTE_SAVE_MS);
}

export function closeProfileCard(restoreFocus = false) {
  const el = byId('profileCard');
  if (!el || el.hidden) return;
  el.hidden = true;
  if (restoreFocus && card.returnFocus?.isConnected) card.returnFocus.focus();
  card.returnFocus = null;
}

export function openProfileCard(nick, position) {
  const el = byId('profileCard');
  if (!el) return;
  const returnTo = document.activeElement;
  closeUserContextMenu(false);
  card.nick = nick;
  card.openedAt = performance.now();
  card.returnFocus = returnTo;
  const user = state.channels.get(state.currentChannel)?.userMap?.get(nick.toLowerCase()) ?? {
    nick,
    prefix: '',
    host: '',
  };
  byId('pfPrefix').textContent = user.prefix ?? '';
  byId('pfNick').textContent = nick;
  const notes = currentSettings().nickNotes;
  byId('pfNote').value = (notes && typeof notes === 'object' && notes[nick.toLowerCase()]) || '';
  const own = isOwnNick(nick);
  const ignore = byId('pfIgnore');
  ignore.textContent = isIgnoredNick(nick) ? '🔊 Ignorierung aufheben' : '🔇 Ignorieren';
  ignore.disabled = own;
  byId('pfQuery').disabled = own;
  const host = typeof user.host === 'string' ? user.host : '';
  byId('pfHost').textContent = host || 'noch unbekannt (wird beim nächsten Abgleich erfasst)';
  byId('pfCopyHost').disabled = !host;
  card.host = host;
  drawSwatches();
  el.hidden = false;
  const box = el.getBoundingClientRect();
  const { left, top } = cardPosition(
    position ?? null,
    { width: box.width, height: box.height },
    { width: window.innerWidth, height: window.innerHeight },
  );
  el.style.left = `${left}px`;
  el.style.top = `${top}px`;
  byId('pfClose').focus({ preventScroll: true });
}

export function attachProfileCard() {
  const el = byId('profileCard');
  if (!el) return;
  byId('pfClose').addEventListener('click', () => closeProfileCard(true));
  byId('pfNote').addEventListener('input', saveNoteSoon);
  byId('pfCopyHost').addEventListener('click', () => navigator.clipboard?.writeText(card.host).catch(() => {}));
  byId('pfQuery').addEventListener('click', () => {
    closeProfileCard(false);
    openQuery(card.nick);
  });
  byId('pfMention').addEventListener('click', () => {
    closeProfileCard(false);
    addressNick(card.nick);
  });
  byId('pfIgnore').addEventListener('click', () => {
    closeProfileCard(true);
    toggleIgnore(card.nick);
  });
  document.addEventListener('mousedown', function closeOutside(event) {
    if (el.hidden || el.contains(event.target) || performance.now() - card.openedAt < CLICK_GRACE_MS) return;
    closeProfileCard(false);
  });
  document.addEventListener('keydown', function closeByEscape(event) {
    if (event.key === 'Escape' && !el.hidden) closeProfileCard(true);
  });
}
