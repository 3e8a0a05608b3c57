// The menu of one user: private conversation, profile, WHOIS, client version,
// greeting, copying, addressing, nick alarm and ignoring.
import { state } from '../../model/state.js';
import { sendIrcRaw } from '../../ground/commands.js';
import { addMessage, isIgnoredNick } from '../../model/message-store.js';
import { requestCtcpVersion, focusInputAtEnd } from '../input/index.js';
import { switchChannel } from '../tabs/index.js';
import { addressNick, isAlarmNick, toggleAlarmNick } from '../users/index.js';
import { toggleIgnore } from '../../model/ignore-list.js';
import { isTeamMember, isVoice } from '../../model/user-lists.js';
import { menuPosition } from './menu-position.js';
import { handleMenuKey, menuItems } from './menu-keys.js';
import { holdTitles } from './held-titles.js';

// Given by the start-up from the features that own the profile card and the
// greeting box; an entry whose feature is missing is not offered.
const openers = { openProfileCard: null, openGreetingBox: null };

// The open menu's user (and line, when opened on one) and where the focus goes
// back when it closes.
const menuView = {
  subject: null,
  returnFocus: null,
  releaseTitles: null,
};

const byId = (id) => document.getElementById(id);

function systemLine(text) {
  addMessage(state.currentChannel, { type: 'system', text });
}

export function openQuery(nick) {
  switchChannel(nick, false);
  focusInputAtEnd();
}

const actions = {
  query: ({ user }) => openQuery(user.nick),
  profile: ({ user, position }) => openers.openProfileCard?.(user.nick, position),
  whois({ user }) {
    if (!state.connected) return;
    sendIrcRaw(`WHOIS ${user.nick} ${user.nick}`).catch(() => {});
    systemLine(`ℹ [WHOIS] Frage Benutzerinfo für "${user.nick}" ab...`);
  },
  ctcpversion: ({ user }) => requestCtcpVersion(user.nick),
  grussbox: ({ user }) => openers.openGreetingBox?.(`Liebe Grüße an ${user.nick}! `),
  async copy({ user }) {
    try {
      await navigator.clipboard.writeText(user.nick);
      systemLine(`📋 [Clipboard] Nickname "${user.nick}" kopiert.`);
    } catch {
      // Without clipboard access there is simply no confirmation.
    }
  },
  copymsg: ({ text }) => navigator.clipboard.writeText(text ?? '').catch(() => {}),
  mention: ({ user }) => addressNick(user.nick),
  alarm: ({ user }) => toggleAlarmNick(user.nick),
  ignore: ({ user }) => toggleIgnore(user.nick),
};

export function openUserContextMenu(event, user, row = null) {
  event.preventDefault?.();
  event.stopPropagation?.();
  const menu = byId('userContextMenu');
  if (!menu || !user) return;
  const doc = menu.ownerDocument;
  menuView.subject = { user, text: row?.text ? row.text : null };
  byId('ctxAlarmLabel').textContent = isAlarmNick(user.nick) ? 'Aus Nick-Alarm entfernen' : 'Zum Nick-Alarm hinzufügen';
  byId('ctxCopyMsg').hidden = !menuView.subject.text;
  byId('ctxIgnoreLabel').textContent = isIgnoredNick(user.nick) ? 'Ignorierung aufheben' : 'Ignorieren';
  menu.querySelector('[data-action="profile"]').hidden = !openers.openProfileCard;
  menu.querySelector('[data-action="grussbox"]').hidden = !openers.openGreetingBox;
  const prefix = byId('ctxUserPrefix');
  prefix.textContent = user.prefix ?? '';
  prefix.dataset.rank = isTeamMember(user) ? 'op' : isVoice(user) ? 'voice' : 'other';
  byId('ctxUserNick').textContent = user.nick;

  if (menu.hidden) menuView.returnFocus = doc.activeElement;
  menuView.releaseTitles?.();
  menuView.releaseTitles = holdTitles(event.target instanceof Element ? event.target : null);
  menu.hidden = false;
  const box = menu.getBoundingClientRect();
  const win = doc.defaultView;
  const { left, top } = menuPosition(
    event.clientX ?? 0,
    event.clientY ?? 0,
    { width: box.width, height: box.height },
    { width: win.innerWidth, height: win.innerHeight },
  );
  menu.style.left = `${left}px`;
  menu.style.top = `${top}px`;
  menuView.subject.position = { x: left, y: top };
  menuItems(menu)[0]?.focus({ preventScroll: true });
}

export function closeUserContextMenu(restoreFocus = false) {
  const menu = byId('userContextMenu');
  if (!menu || menu.hidden) return;
  menu.hidden = true;
  menuView.releaseTitles?.();
  menuView.releaseTitles = null;
  menuView.subject = null;
  if (restoreFocus && menuView.returnFocus?.isConnected) menuView.returnFocus.focus();
  menuView.returnFocus = null;
}

export function attachUserMenu(menu, { openProfileCard = null, openGreetingBox = null } = {}) {
  Object.assign(openers, { openProfileCard, openGreetingBox });
  menu.addEventListener('click', function runEntry(event) {
    const item = event.target.closest('.ctx-item');
    if (!item || !menuView.subject) return;
    const chosen = menuView.subject;
    const action = actions[item.dataset.action];
    closeUserContextMenu(item.dataset.action !== 'query' && item.dataset.action !== 'mention');
    action?.(chosen);
  });
  menu.addEventListener('keydown', (event) => handleMenuKey(event, menu, closeUserContextMenu));
  const doc = menu.ownerDocument;
  doc.addEventListener('mousedown', function closeOutside(event) {
    if (!menu.hidden && !menu.contains(event.target)) closeUserContextMenu(false);
  });
  doc.addEventListener('keydown', function closeByEscape(event) {
    if (event.key === 'Escape' && !menu.hidden) closeUserContextMenu(true);
  });
}
