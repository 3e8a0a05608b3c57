// The own nick's menu in the input bar: rename, quick nicks, away, copy.
import { state } from '../../model/state.js';
import { currentSettings } from '../../model/settings.js';
import { handleMenuKey, menuItems, holdTitles } from '../menus/index.js';
import { quickNicks, changeNick, toggleAway } from './own-nick.js';
import { openNickDialog } from './nick-dialog.js';

const byId = (id) => document.getElementById(id);
export const MENU_EDGE = 8;

function item(doc, icon, label, action) {
  const button = doc.createElement('button');
  button.type = 'button';
  button.className = 'ctx-item';
  button.setAttribute('role', 'menuitem');
  const glyph = doc.createElement('span');
  glyph.className = 'ctx-icon';
  glyph.setAttribute('aria-hidden', 'true');
  glyph.textContent = icon;
  button.append(glyph, doc.createTextNode(` ${label}`));
  button.addEventListener('click', () => {
    closeNickMenu(action === openNickDialog);
    action();
  });
  return button;
}

function divider(doc) {
  const line = doc.createElement('div');
  line.className = 'ctx-divider';
  line.setAttribute('role', 'separator');
  return line;
}

// Gives the button its title back once the menu closes.
const menuView = { releaseTitles: null };

export function closeNickMenu(restoreFocus = false) {
  const menu = byId('nickMenu');
  if (!menu || menu.hidden) return;
  menu.hidden = true;
  menuView.releaseTitles?.();
  menuView.releaseTitles = null;
  const button = byId('btnNickMenu');
  button.classList.remove('open');
  button.setAttribute('aria-expanded', 'false');
  if (restoreFocus) button.focus();
}

export function openNickMenu() {
  const menu = byId('nickMenu');
  const button = byId('btnNickMenu');
  const doc = menu.ownerDocument;
  byId('nickMenuHeader').textContent = state.currentNick || 'Nicht verbunden';
  const items = [item(doc, '✏', 'Namen ändern…', openNickDialog)];
  for (const entry of quickNicks(currentSettings(), state.currentNick)) {
    items.push(item(doc, entry.icon, entry.label, () => changeNick(entry.nick, false)));
  }
  items.push(divider(doc));
  if (state.connected) {
    items.push(
      state.isAway ? item(doc, '✅', 'Wieder anwesend', toggleAway) : item(doc, '😴', 'Abwesend setzen', toggleAway),
    );
  }
  items.push(
    item(doc, '📋', 'Namen kopieren', () => navigator.clipboard?.writeText(state.currentNick).catch(() => {})),
  );
  byId('nickMenuList').replaceChildren(...items);
  menuView.releaseTitles?.();
  menuView.releaseTitles = holdTitles(button);
  menu.hidden = false;
  button.classList.add('open');
  button.setAttribute('aria-expanded', 'true');
  // Above the button, inside the window.
  const anchor = button.getBoundingClientRect();
  const win = doc.defaultView;
  const left = Math.max(MENU_EDGE, Math.min(anchor.left, win.innerWidth - menu.offsetWidth - MENU_EDGE));
  menu.style.left = `${Math.round(left)}px`;
  menu.style.top = `${Math.round(Math.max(MENU_EDGE, anchor.top - 6 - menu.offsetHeight))}px`;
  menuItems(menu)[0]?.focus({ preventScroll: true });
}

export function attachNickMenu() {
  const menu = byId('nickMenu');
  const button = byId('btnNickMenu');
  if (!menu || !button) return;
  button.addEventListener('click', () => (menu.hidden ? openNickMenu() : closeNickMenu(true)));
  menu.addEventListener('keydown', (event) => handleMenuKey(event, menu, closeNickMenu));
  const doc = menu.ownerDocument;
  doc.addEventListener('mousedown', function closeOutside(event) {
    if (!menu.hidden && !menu.contains(event.target) && !button.contains(event.target)) closeNickMenu(false);
  });
}
