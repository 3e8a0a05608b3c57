// The dialog for a new own nick.
import { state } from '../../model/state.js';
import { changeNick, NICK_MAX } from './own-nick.js';

const byId = (id) => document.getElementById(id);
export const NICK_FOCUS_DELAY_MS = 60;

export function openNickDialog() {
  const dialog = byId('nickModal');
  if (!dialog) return;
  const field = byId('nickInput');
  field.maxLength = NICK_MAX;
  field.value = state.currentNick;
  byId('nickSaveDefault').checked = false;
  if (!dialog.open) dialog.showModal();
  setTimeout(() => {
    field.focus();
    field.select();
  }, NICK_FOCUS_DELAY_MS);
}

function confirm() {
  const value = byId('nickInput').value.trim();
  if (!value) return;
  changeNick(value, byId('nickSaveDefault').checked);
  byId('nickModal').close();
}

export function attachNickDialog() {
  const dialog = byId('nickModal');
  if (!dialog) return;
  const close = () => dialog.close();
  byId('btnOkNick').addEventListener('click', confirm);
  byId('btnCancelNick').addEventListener('click', close);
  byId('btnCloseNick').addEventListener('click', close);
  byId('nickInput').addEventListener('keydown', (event) => {
    if (event.key !== 'Enter') return;
    event.preventDefault();
    confirm();
  });
  // Focus goes back to the nick button, where the user came from.
  dialog.addEventListener('close', () => byId('btnNickMenu')?.focus());
}
