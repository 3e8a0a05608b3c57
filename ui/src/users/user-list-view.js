// Shows the current tab's user list: grouped by role, with away marks and the
// labels of recent joins. (Menus on entries come with the nick actions.)
import { state, isPrivateTab } from '../state/state.js';
import { displaySettings } from '../settings.js';
import { getNickColor } from '../format/nick-color.js';
import { sortedUsers, isTeamMember, isVoice } from '../state/user-lists.js';
import { isRecentJoin, joinAgeText } from '../chat/recent-joins.js';

let list = null;
let count = null;

export function attachUserList(listElement, countElement) {
  list = listElement;
  count = countElement;
}

function entry(doc, user, tab, now) {
  const item = doc.createElement('div');
  item.setAttribute('role', 'listitem');
  item.className = 'user-item';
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
  if (!list) return;
  const doc = list.ownerDocument;
  const name = state.currentChannel;
  const tab = state.channels.get(name);
  list.textContent = '';
  if (!tab) {
    count.textContent = '0';
    return;
  }
  if (isPrivateTab(name) && tab.users.length === 0) {
    tab.users = [{ nick: name, prefix: '', away: false, host: '' }];
    tab.userMap = new Map([[name.toLowerCase(), tab.users[0]]]);
  }
  count.textContent = String(tab.users.length);
  if (tab.users.length === 0) {
    const empty = doc.createElement('p');
    empty.className = 'user-list-empty';
    empty.textContent = 'Keine Benutzer in diesem Kanal.';
    list.append(empty);
    return;
  }
  const now = Date.now();
  const fragment = doc.createDocumentFragment();
  for (const user of sortedUsers(tab.users)) fragment.append(entry(doc, user, tab, now));
  list.append(fragment);
}

// Join labels age in place; those ten minutes old or older disappear.
export function refreshJoinLabels(now = Date.now()) {
  if (!list) return;
  for (const label of list.querySelectorAll('.user-join')) {
    const joined = Number(label.dataset.joinedAt);
    if (isRecentJoin(joined, now)) label.textContent = joinAgeText(joined, now);
    else label.remove();
  }
}
