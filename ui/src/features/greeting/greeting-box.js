// The greeting box ("Duderuv"): a listener sends a greeting or a music wish to
// the studio's presenter; the core delivers it to the station's web site. This
// is the dialog; the check and texts and the delivery live beside it.
import { BUILD } from '../../ground/build-settings.js';
import { state } from '../../model/state.js';
import { checkGreeting, sentLine, NO_CORE_TEXT, SEND_LABEL, SENDING_LABEL } from './greeting-text.js';
import { deliverGreeting, studioReachable } from './greeting-send.js';

export const CLOSE_AFTER_SENT_MS = 1600;
const FOCUS_TEXT_MS = 80;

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

// The attached dialog, where the focus goes back when it closes, its two
// timers and how it adds a line to the chat.
const box = {
  dialog: null,
  returnFocus: null,
  closeTimer: null,
  focusTimer: null,
  systemLine: () => {},
};

export function showGrussboxFeedback(text, kind) {
  const feedback = byId('gbFeedback');
  feedback.textContent = text;
  feedback.dataset.kind = kind;
  feedback.hidden = !text;
}

export function openGrussboxModal(prefill) {
  if (!box.dialog) return;
  clearTimeout(box.closeTimer);
  clearTimeout(box.focusTimer);
  if (!box.dialog.open) {
    box.returnFocus = document.activeElement;
    box.dialog.showModal();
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
  box.focusTimer = setTimeout(() => text.focus(), FOCUS_TEXT_MS);
}

export function closeGrussboxModal() {
  clearTimeout(box.closeTimer);
  clearTimeout(box.focusTimer);
  if (box.dialog?.open) box.dialog.close();
  const target = box.returnFocus;
  box.returnFocus = null;
  if (target?.isConnected && typeof target.focus === 'function') target.focus();
}

export async function submitGrussbox() {
  const send = byId('btnSubmitGruss');
  if (send.disabled) return;
  const nameField = byId('gbNameInput');
  const textField = byId('gbTextInput');
  const checked = checkGreeting(nameField.value, textField.value);
  if (checked.problem) {
    showGrussboxFeedback(checked.problem, 'error');
    (checked.field === 'name' ? nameField : textField).focus();
    return;
  }
  if (!studioReachable()) {
    showGrussboxFeedback(NO_CORE_TEXT, 'error');
    return;
  }
  send.disabled = true;
  send.textContent = SENDING_LABEL;
  const outcome = await deliverGreeting(checked.name, checked.text);
  showGrussboxFeedback(outcome.text, outcome.kind);
  // Sending is over either way; the button no longer says it goes on.
  send.textContent = SEND_LABEL;
  if (!outcome.sent) {
    send.disabled = false;
    return;
  }
  textField.value = '';
  box.systemLine(sentLine(checked.name));
  // The send button stays disabled until the box is opened again.
  box.closeTimer = setTimeout(closeGrussboxModal, CLOSE_AFTER_SENT_MS);
}

function buildHeaderButton() {
  const slot = document.querySelector('.header-radio-actions');
  if (!slot || byId('btnOpenGrussbox')) return;
  const button = document.createElement('button');
  button.id = 'btnOpenGrussbox';
  button.type = 'button';
  button.className = 'header-button grussbox-button';
  button.title = 'Duderuv öffnen & Nachricht direkt ins Studio senden';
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
  if (box.dialog) return;
  box.systemLine = addSystemLine;
  box.dialog = document.createElement('dialog');
  box.dialog.id = 'grussboxModal';
  box.dialog.className = 'grussbox-modal';
  box.dialog.setAttribute('aria-labelledby', 'grussboxTitle');
  box.dialog.innerHTML = TEMPLATE;
  document.body.append(box.dialog);
  byId('grussboxTitle').textContent = `✉ Duderuv - Radio ${BUILD.siteName}`;
  byId('btnCloseGrussbox').addEventListener('click', closeGrussboxModal);
  byId('btnCancelGruss').addEventListener('click', closeGrussboxModal);
  byId('btnSubmitGruss').addEventListener('click', submitGrussbox);
  box.dialog.addEventListener('cancel', (event) => {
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
