// The header's two stream switches and the user-list strip: each flips its
// setting, mirrors it in the dialog, applies it and saves at once.
import { currentSettings, changeSettings, persistConfigToFileAndStorage } from '../../model/settings.js';
import { switchOn } from '../../model/choices.js';
import { syncSegmentedControls } from '../segmented/index.js';
import { applyMediaVisibility, applyMediaPosition } from './media-layout.js';
import { holdTitles } from '../menus/index.js';

const byId = (id) => document.getElementById(id);

export function quickToggleMedia() {
  const settings = currentSettings();
  changeSettings({ showMediaArea: !switchOn(settings, 'showMediaArea') });
  const box = byId('optShowMediaArea');
  if (box) box.checked = settings.showMediaArea;
  applyMediaVisibility(settings.showMediaArea);
  return persistConfigToFileAndStorage();
}

export function quickToggleMediaPosition() {
  const settings = currentSettings();
  changeSettings({ mediaPosition: settings.mediaPosition === 'top' ? 'bottom' : 'top' });
  const select = byId('optMediaPosition');
  if (select) {
    select.value = settings.mediaPosition;
    syncSegmentedControls();
  }
  applyMediaPosition(settings.mediaPosition);
  return persistConfigToFileAndStorage();
}

const foldTitle = (collapsed) => (collapsed ? 'Benutzerliste einblenden' : 'Benutzerliste ausblenden');

export function applyUserListCollapsed(collapsed) {
  byId('mainLayout')?.classList.toggle('users-collapsed', collapsed);
  const strip = byId('btnUsersToggle');
  if (!strip) return;
  strip.setAttribute('aria-expanded', String(!collapsed));
  strip.title = foldTitle(collapsed);
}

export function toggleUserList() {
  const settings = currentSettings();
  changeSettings({ userListCollapsed: settings.userListCollapsed !== true });
  applyUserListCollapsed(settings.userListCollapsed);
  return persistConfigToFileAndStorage();
}

// A tooltip shown before a click keeps its old text while the pointer stays, as
// the toolkit reads the title only when the pointer arrives: after a click the
// switch holds its new title back until the pointer leaves it.
function quietUntilLeft(button, event) {
  if (event.detail === 0) return;
  const release = holdTitles(button);
  button.addEventListener('pointerleave', release, { once: true });
}

export function attachQuickMedia() {
  byId('btnQuickMedia')?.addEventListener('click', function onQuickMedia(event) {
    quickToggleMedia();
    quietUntilLeft(this, event);
  });
  byId('btnQuickMediaPos')?.addEventListener('click', function onQuickMediaPosition(event) {
    quickToggleMediaPosition();
    quietUntilLeft(this, event);
  });
  const strip = byId('btnUsersToggle');
  strip?.addEventListener('click', function onUsersToggle() {
    toggleUserList();
  });
  // Pointing at the strip tells how many are in the list.
  strip?.addEventListener('mouseenter', function onUsersToggleHover() {
    const count = byId('userCount')?.textContent ?? '';
    strip.title = `${foldTitle(currentSettings().userListCollapsed === true)} (${count})`;
  });
}
