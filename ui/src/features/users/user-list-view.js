// Shows the current tab's user list: grouped by role, with away marks, notes
// and the labels of recent joins. Each entry opens the user menu.
import { state, listQueryPartner } from '../../model/state.js';
import { displaySettings, currentSettings } from '../../model/settings.js';
import { getNickColor } from '../../model/nick-color.js';
import { sortedUsers, isTeamMember, isVoice } from '../../model/user-lists.js';
import { isRecentJoin, joinAgeText } from '../../model/recent-joins.js';

// The attached list and its counter.
const view = {
  list: null,
  count: null,
};

const actions = { openMenu: () => {}, closeMenu: () => {}, openQuery: () => {} };

function userAt(element) {
  const item = element.closest('.user-item');
  const tab = state.channels.get(state.currentChannel);
  return item && tab ? (tab.userMap.get(item.dataset.nick.toLowerCase()) ?? null) : null;
}

export function attachUserList(listElement, countElement, handlers = {}) {
  view.list = listElement;
  view.count = countElement;
  Object.assign(actions, handlers);
  const atPointer = function openAtPointer(event) {
    const user = userAt(event.target);
    if (user) actions.openMenu(event, user);
  };
  view.list.addEventListener('click', atPointer);
  view.list.addEventListener('contextmenu', atPointer);
  view.list.addEventListener('keydown', function openByKey(event) {
    if (moveFocus(event)) return;
    // Enter and Space as for a button, and the keys that open a context menu.
    const menuKey = event.key === 'ContextMenu' || (event.key === 'F10' && event.shiftKey);
    if (event.key !== 'Enter' && event.key !== ' ' && !menuKey) return;
    const user = userAt(event.target);
    if (!user) return;
    event.preventDefault();
    // Opened from the keyboard, the menu hangs below the entry's left corner.
    const box = event.target.closest('.user-item').getBoundingClientRect();
    actions.openMenu(
      { clientX: box.left, clientY: box.bottom, preventDefault() {}, stopPropagation() {}, keyboard: true },
      user,
    );
  });
  view.list.addEventListener('dblclick', function openQueryTab(event) {
    const user = userAt(event.target);
    if (!user) return;
    actions.closeMenu();
    actions.openQuery(user.nick);
  });
}

// One tab stop for the whole list; the arrow keys, Home and End move inside it.
function moveFocus(event) {
  const items = [...view.list.querySelectorAll('.user-item')];
  const at = items.indexOf(event.target.closest('.user-item'));
  const to = { ArrowDown: at + 1, ArrowUp: at - 1, Home: 0, End: items.length - 1 }[event.key];
  if (at < 0 || to === undefined) return false;
  event.preventDefault();
  const next = items[Math.max(0, Math.min(items.length - 1, to))];
  for (const item of items) item.tabIndex = item === next ? 0 : -1;
  next.focus();
  return true;
}

export function userTitle(user, note) {
  let title = `Klick: Optionen für ${user.nick} | Doppelklick: PN öffnen`;
  if (user.away) title += ' | abwesend';
  if (note) title += ` | Notiz: ${[...note].slice(0, 80).join('')}`;
  return title;
}

function entry(doc, user, tab, now) {
  const item = doc.createElement('div');
  item.setAttribute('role', 'button');
  item.tabIndex = -1;
  item.className = 'user-item';
  item.dataset.nick = user.nick;
  item.setAttribute('aria-label', `${user.nick}${user.away ? ', abwesend' : ''}, Benutzeroptionen öffnen`);
  const notes = currentSettings().nickNotes;
  const note = notes && typeof notes === 'object' ? notes[user.nick.toLowerCase()] : '';
  item.title = userTitle(user, typeof note === 'string' ? note : '');
  if (user.away) item.classList.add('is-away');
  if (isTeamMember(user)) item.classList.add('is-op');
  else if (isVoice(user)) item.classList.add('is-voice');
  if (displaySettings().colorUserList !== false) item.style.setProperty('--nick-color', getNickColor(user.nick));
  const prefix = doc.createElement('span');
  prefix.className = `user-prefix${isTeamMember(user) ? ' op' : isVoice(user) ? ' voice' : ''}`;
  prefix.textContent = user.prefix ?? '';
  const name = doc.createElement('span');
  name.className = 'user-name';
  name.textContent = user.nick;
  item.append(prefix, name);
  const role = user.away ? 'Abwesend' : isTeamMember(user) ? 'MOD' : isVoice(user) ? 'Voice' : '';
  if (role) {
    const label = doc.createElement('span');
    label.className = 'user-role-label';
    label.textContent = role;
    item.append(label);
  }
  const joined = tab.joins?.get(user.nick.toLowerCase());
  if (isRecentJoin(joined, now)) {
    const join = doc.createElement('span');
    join.className = 'user-join';
    join.dataset.joinedAt = String(joined);
    join.textContent = joinAgeText(joined, now);
    item.append(join);
  }
  return item;
}

export function renderUserList() {
  if (!view.list) return;
  const doc = view.list.ownerDocument;
  const name = state.currentChannel;
  const tab = state.channels.get(name);
  // A keyboard user keeps the focus on the same nick across redraws.
  const focused = view.list.contains(doc.activeElement) ? doc.activeElement.dataset.nick : null;
  view.list.textContent = '';
  if (!tab) {
    view.count.textContent = '0';
    return;
  }
  listQueryPartner(name);
  view.count.textContent = String(tab.users.length);
  if (tab.users.length === 0) {
    const empty = doc.createElement('p');
    empty.className = 'user-list-empty';
    empty.textContent = 'Keine Benutzer in diesem Kanal.';
    view.list.append(empty);
    return;
  }
  const now = Date.now();
  const fragment = doc.createDocumentFragment();
  for (const user of sortedUsers(tab.users)) fragment.append(entry(doc, user, tab, now));
  const stop = [...fragment.children].find((el) => el.dataset.nick === focused) ?? fragment.firstElementChild;
  stop.tabIndex = 0;
  view.list.append(fragment);
  if (focused && stop.dataset.nick === focused) stop.focus();
}

// Join labels age in place; those ten minutes old or older disappear.
export function refreshJoinLabels(now = Date.now()) {
  if (!view.list) return;
  for (const label of view.list.querySelectorAll('.user-join')) {
    const joined = Number(label.dataset.joinedAt);
    if (isRecentJoin(joined, now)) label.textContent = joinAgeText(joined, now);
    else label.remove();
  }
}
