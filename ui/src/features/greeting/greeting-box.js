// The greeting box ("Duderuv"): a listener sends a greeting or a music wish to
// the studio's presenter; the core delivers it to the station's web site.
import { hasCore, sendGrussbox, errorText } from '../../ground/commands.js';
import { BUILD } from '../../ground/build-settings.js';
import { state } from '../../model/state.js';

export const CLOSE_AFTER_SENT_MS = 1600;
const FOCUS_TEXT_MS = 80;
const SEND_LABEL = '🚀 Gruß senden';

const TEMPLATE = `
  <div class="grussbox-frame">
    <header class="grussbox-head">
      <h2 id="grussboxTitle"></h2>
      <button id="btnCloseGrussbox" type="button" class="settings-close" title="Schließen" aria-label="Schließen">×</button>
    </header>
    <p class="grussbox-intro">Sende deinen Gruß oder Musikwunsch direkt live ins Studio zum aktuellen Moderator!</p>
    <label class="grussbox-field">Dein Name / Nickname
      <input id="gbNameInput" type="text" maxlength="40" placeholder="Dein Name" autocomplete="off" spellcheck="false">
    </label>
    <label class="grussbox-field">Dein Gruß / Musikwunsch
      <textarea id="gbTextInput" rows="4" maxlength="500" placeholder="Schreib hier deinen Gruß oder Musikwunsch..."></textarea>
    </label>
    <p id="gbFeedback" class="grussbox-feedback" role="status" hidden></p>
    <div class="grussbox-actions">
      <button id="btnCancelGruss" type="button" class="settings-button">Abbrechen</button>
      <button id="btnSubmitGruss" type="button" class="settings-button primary">${SEND_LABEL}</button>
    </div>
  </div>`;

const byId = (id) => document.getElementById(id);

let dialog = null;
let returnFocus = null;
let closeTimer = null;
let focusTimer = null;
let systemLine = () => {};

export function showGrussboxFeedback(text, kind) {
  const feedback = byId('gbFeedback');
  feedback.textContent = text;
  feedback.dataset.kind = kind;
  feedback.hidden = !text;
}

export function openGrussboxModal(prefill) {
  if (!dialog) return;
  clearTimeout(closeTimer);
  clearTimeout(focusTimer);
  if (!dialog.open) {
    returnFocus = document.activeElement;
    dialog.showModal();
  }
  byId('gbNameInput').value = state.currentNick || '';
  const text = byId('gbTextInput');
  text.value = '';
  showGrussboxFeedback('', 'success');
  const send = byId('btnSubmitGruss');
  send.disabled = false;
  send.textContent = SEND_LABEL;
  if (typeof prefill === 'string') {
    text.value = prefill;
    text.focus();
    text.setSelectionRange(prefill.length, prefill.length);
    return;
  }
  focusTimer = setTimeout(() => text.focus(), FOCUS_TEXT_MS);
}

export function closeGrussboxModal() {
  clearTimeout(closeTimer);
  clearTimeout(focusTimer);
  if (dialog?.open) dialog.close();
  const target = returnFocus;
  returnFocus = null;
  if (target?.isConnected && typeof target.focus === 'function') target.focus();
}

export async function submitGrussbox() {
  const send = byId('btnSubmitGruss');
  if (send.disabled) return;
  const nameField = byId('gbNameInput');
  const textField = byId('gbTextInput');
  const name = nameField.value.trim();
  const text = textField.value.trim();
  if (!name) {
    showGrussboxFeedback('Bitte gib deinen Namen ein.', 'error');
    nameField.focus();
    return;
  }
  if (!text) {
    showGrussboxFeedback('Bitte gib einen Gruß- oder Wunschtext ein.', 'error');
    textField.focus();
    return;
  }
  if (!hasCore()) {
    showGrussboxFeedback('❌ Der Duderuv ist nur im Programm VelmoChat verfügbar.', 'error');
    return;
  }
  send.disabled = true;
  send.textContent = '⏳ Wird gesendet...';
  try {
    await sendGrussbox(name, text);
  } catch (error) {
    showGrussboxFeedback(`❌ Fehler beim Senden: ${errorText(error)}`, 'error');
    send.disabled = false;
    send.textContent = SEND_LABEL;
    return;
  }
  showGrussboxFeedback('✅ Gruß erfolgreich an das Studio übermittelt!', 'success');
  textField.value = '';
  systemLine(`✉ [Duderuv] Gruß von "${name}" wurde an das Studio übermittelt.`);
  // The send button stays disabled until the box is opened again.
  closeTimer = setTimeout(closeGrussboxModal, CLOSE_AFTER_SENT_MS);
}

function buildHeaderButton() {
  const slot = document.querySelector('.header-radio-actions');
  if (!slot || byId('btnOpenGrussbox')) return;
  const button = document.createElement('button');
  button.id = 'btnOpenGrussbox';
  button.type = 'button';
  button.className = 'header-button grussbox-button';
  button.title = 'Duderuv öffnen & Nachricht direkt ins Studio senden';
  button.setAttribute('aria-haspopup', 'dialog');
  button.setAttribute('aria-controls', 'grussboxModal');
  button.append('Duderuv');
  const counter = document.createElement('span');
  counter.id = 'grussboxCount';
  counter.className = 'grussbox-count';
  counter.hidden = true;
  button.append(counter);
  button.addEventListener('click', () => openGrussboxModal());
  slot.append(button);
}

// `addSystemLine(text)` adds a line to the current channel.
export function attachGreetingBox({ addSystemLine }) {
  if (dialog) return;
  systemLine = addSystemLine;
  dialog = document.createElement('dialog');
  dialog.id = 'grussboxModal';
  dialog.className = 'grussbox-modal';
  dialog.setAttribute('aria-labelledby', 'grussboxTitle');
  dialog.innerHTML = TEMPLATE;
  document.body.append(dialog);
  byId('grussboxTitle').textContent = `✉ Duderuv - Radio ${BUILD.siteName}`;
  byId('btnCloseGrussbox').addEventListener('click', closeGrussboxModal);
  byId('btnCancelGruss').addEventListener('click', closeGrussboxModal);
  byId('btnSubmitGruss').addEventListener('click', submitGrussbox);
  dialog.addEventListener('cancel', (event) => {
    event.preventDefault();
    closeGrussboxModal();
  });
  byId('gbTextInput').addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      submitGrussbox();
    }
  });
  buildHeaderButton();
}
