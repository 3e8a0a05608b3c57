// The settings dialog: tabs and panes, the draft that its controls hold, commit,
// discard and "Standard", and the settings transfer.
import {
  currentSettings,
  changeSettings,
  setCurrentSettings,
  freshDefaults,
  persistConfigToFileAndStorage,
} from '../../model/settings.js';
import { RADIO_IRC } from '../../model/constants.js';
import { state } from '../../model/state.js';
import { subscribe } from '../../model/changes.js';
import { THEMES, ACCENTS, CUSTOM_ACCENT, PRESETS } from '../../ground/color/schemes.js';
import { autoSecondAccent, applyTheme, readThemeDraft } from '../looks/index.js';
import { populateAlarmControls, readAlarmControls, setupAlarmPane } from '../alarm/index.js';
import { renderCurrentChannelMessages, applyChatStyle, applyChatLayout } from '../chat/index.js';
import { renderUserList } from '../users/index.js';
import {
  applyUiScale,
  applyUserListCollapsed,
  applyLayoutSettings,
  applyMediaVisibility,
  applyMediaPosition,
  applyOrientation,
} from '../layout/index.js';
import { fillDisplayControls, readDisplayDraft, clampUserListFontSize } from './display-controls.js';
import { setupSegmentedControls, syncSegmentedControls } from '../segmented/index.js';
import { updatePreview } from './preview.js';
import {
  fillConnectionForm,
  readConnectionForm,
  showOwnNick,
  wireConnectionForm,
  showMainChannelName,
} from './connection-form.js';
import { exportSettingsText, parseSettingsTransfer, importedText } from './transfer.js';

const byId = (id) => document.getElementById(id);
const PREVIEW_TABS = new Set(['secDisplay', 'secDesign']);

// The attached dialog and where the focus goes back when it closes.
const dialogView = {
  dialog: null,
  returnFocus: null,
};

export function applyUserListFontSize(value) {
  const size = clampUserListFontSize(value);
  document.documentElement.style.setProperty('--userlist-font-size', `${size}px`);
  const badge = byId('valUserListFontSize');
  if (badge) badge.textContent = `${size}px`;
}

export function showNickColorCount(settings) {
  const colors = settings.nickColors && typeof settings.nickColors === 'object' ? settings.nickColors : {};
  const n = Object.keys(colors).length;
  byId('nickColorCount').textContent =
    n === 0 ? 'Pro Nutzer unter „Profil“ einstellbar' : `${n} eigene ${n === 1 ? 'Farbe' : 'Farben'} gespeichert`;
  byId('btnResetNickColors').disabled = n === 0;
}

// Pushes a record into the page: the look it can show today and every control.
export function applySettings(settings) {
  applyUserListFontSize(settings.userListFontSize);
  applyChatStyle(document.documentElement, settings);
  applyTheme(settings);
  const view = byId('chatContainer');
  if (view) applyChatLayout(view, settings);
  applyLayoutSettings(settings);
  applyUserListCollapsed(settings.userListCollapsed === true);
  applyUiScale(settings.uiScale);
  populateAlarmControls(settings);
  fillDisplayControls(settings);
  showNickColorCount(settings);
  fillConnectionForm(settings);
  showMainChannelName();
  updatePreview();
}

// Puts the controls' draft live where the dialog shows it at once.
function applyDraftLive() {
  const draft = readDisplayDraft();
  applyUserListFontSize(draft.userListFontSize);
  applyTheme(readThemeDraft(draft));
  updatePreview();
}

export function isSettingsOpen() {
  return Boolean(dialogView.dialog?.open);
}

// The section an arrow key, Home or End moves to from `at` of `count`; the
// arrows wrap around. Null for other keys.
export function sectionAfterKey(key, at, count) {
  switch (key) {
    case 'ArrowDown':
    case 'ArrowRight':
      return (at + 1) % count;
    case 'ArrowUp':
    case 'ArrowLeft':
      return (at - 1 + count) % count;
    case 'Home':
      return 0;
    case 'End':
      return count - 1;
    default:
      return null;
  }
}

export function selectSettingsTab(target) {
  for (const tab of document.querySelectorAll('.settings-tab')) {
    const active = tab.dataset.tabTarget === target;
    tab.classList.toggle('active', active);
    tab.setAttribute('aria-selected', String(active));
    // One tab stop for the section list: the open section; the arrows move on.
    tab.tabIndex = active ? 0 : -1;
  }
  for (const pane of document.querySelectorAll('.settings-pane')) pane.hidden = pane.id !== target;
  byId('settingsPreview').hidden = !PREVIEW_TABS.has(target);
  byId('settingsBody').scrollTop = 0;
}

export function openSettings(tab) {
  if (!dialogView.dialog) return;
  if (tab) selectSettingsTab(tab);
  if (!dialogView.dialog.open) {
    dialogView.returnFocus = document.activeElement;
    dialogView.dialog.showModal();
  }
  updatePreview();
}

function closeDialog() {
  byId('directClearConfirm').hidden = true;
  // A hint belongs to the occasion it was shown for.
  const hint = byId('serverSettingsHint');
  if (hint) hint.hidden = true;
  if (dialogView.dialog.open) dialogView.dialog.close();
  const target = dialogView.returnFocus;
  dialogView.returnFocus = null;
  if (target?.isConnected && typeof target.focus === 'function') target.focus();
}

export function hideSettings() {
  if (dialogView.dialog?.open) closeDialog();
}

// The cross and Escape: the draft is dropped and the page shows the record
// again. The connection form keeps what was typed.
export function revertDisplayControls() {
  const settings = currentSettings();
  const media = byId('optShowMediaArea');
  const mediaDraft = media.checked;
  applyUserListFontSize(settings.userListFontSize);
  applyTheme(settings);
  populateAlarmControls(settings);
  fillDisplayControls(settings);
  syncSegmentedControls();
  applyMediaPosition(settings.mediaPosition);
  applyOrientation(settings.orientation);
  // A changed stream switch fires its change on the way back, so the player
  // follows.
  if (media.checked !== mediaDraft) media.dispatchEvent(new Event('change', { bubbles: true }));
  updatePreview();
}

function discardAndClose() {
  revertDisplayControls();
  closeDialog();
}

// "Standard": the display controls take the defaults; kept only on commit.
function resetDisplayControls() {
  const defaults = freshDefaults();
  const media = byId('optShowMediaArea');
  const mediaBefore = media.checked;
  // The connection form and the alarm controls keep their draft.
  fillDisplayControls({ ...currentSettings(), ...pickDisplayKeys(defaults) });
  syncSegmentedControls();
  applyMediaPosition(defaults.mediaPosition);
  applyOrientation(defaults.orientation);
  if (media.checked !== mediaBefore) media.dispatchEvent(new Event('change', { bubbles: true }));
  applyDraftLive();
}

function pickDisplayKeys(record) {
  const draftKeys = Object.keys(readDisplayDraft());
  return Object.fromEntries(draftKeys.map((key) => [key, record[key]]));
}

// "Übernehmen & Schließen": a new record from the current one and every control.
export async function saveSettings() {
  const previous = currentSettings();
  const record = {
    ...previous,
    ...readAlarmControls(),
    ...readDisplayDraft(),
    ...readConnectionForm(previous),
  };
  record.normalNick = record.directNick;
  setCurrentSettings(record);
  showOwnNick(record.directNick);
  const saved = persistConfigToFileAndStorage();
  applySettings(record);
  renderCurrentChannelMessages();
  closeDialog();
  await saved;
}

async function importSettings() {
  const status = byId('settingsTransferStatus');
  const result = parseSettingsTransfer(byId('settingsTransferText').value);
  status.classList.toggle('is-error', Boolean(result.error));
  if (result.error) {
    status.textContent = result.error || 'Import fehlgeschlagen.';
    return;
  }
  const record = { ...currentSettings(), ...result.values };
  setCurrentSettings(record);
  const saved = persistConfigToFileAndStorage();
  applySettings(record);
  renderCurrentChannelMessages();
  renderUserList();
  status.textContent = importedText(result.count);
  await saved;
}

async function exportSettings() {
  const field = byId('settingsTransferText');
  const status = byId('settingsTransferStatus');
  const text = exportSettingsText(currentSettings());
  field.value = text;
  status.classList.remove('is-error');
  try {
    await navigator.clipboard.writeText(text);
    status.textContent = 'Export in die Zwischenablage kopiert (ohne Passwörter und Zugangsdaten).';
  } catch {
    field.focus();
    field.select();
    let copied = false;
    try {
      copied = document.execCommand('copy');
    } catch {
      copied = false;
    }
    status.textContent = copied
      ? 'Export in die Zwischenablage kopiert (ohne Passwörter und Zugangsdaten).'
      : 'Export erstellt, bitte den markierten Text mit Strg+C kopieren.';
  }
}

function fillLookLists() {
  const theme = byId('optTheme');
  for (const t of THEMES) theme.append(new Option(t.label, t.id));
  const accent = byId('optAccent');
  for (const a of [...ACCENTS, CUSTOM_ACCENT]) accent.append(new Option(a.label, a.id));
  const row = byId('presetRow');
  for (const preset of PRESETS) {
    const button = document.createElement('button');
    button.type = 'button';
    const dot = document.createElement('span');
    dot.className = 'preset-dot';
    dot.setAttribute('aria-hidden', 'true');
    const bg2 = THEMES.find((t) => t.id === preset.theme).surfaces[2];
    const main = ACCENTS.find((a) => a.id === preset.accent).main;
    dot.style.background = `linear-gradient(135deg, ${bg2} 50%, ${main} 50%)`;
    button.append(dot, preset.label);
    button.addEventListener('click', () => {
      byId('optTheme').value = preset.theme;
      byId('optAccent').value = preset.accent;
      byId('optBgTint').value = preset.bgTint;
      byId('optGlow').checked = preset.glow;
      byId('optAccentStrength').value = preset.glow ? 'strong' : 'normal';
      applyDraftLive();
    });
    row.append(button);
  }
}

function wireAccentControls() {
  const custom = byId('optAccentCustom');
  const second = byId('optAccentCustom2');
  const auto = byId('btnAccentCustom2Auto');
  const showAuto = () => auto.setAttribute('aria-pressed', String(second.dataset.auto === 'true'));
  custom.addEventListener('input', () => {
    byId('optAccent').value = 'custom';
    if (second.dataset.auto === 'true') second.value = autoSecondAccent(custom.value);
  });
  second.addEventListener('input', () => {
    second.dataset.auto = 'false';
    byId('optAccent').value = 'custom';
    showAuto();
  });
  auto.addEventListener('click', () => {
    second.dataset.auto = 'true';
    second.value = autoSecondAccent(custom.value);
    showAuto();
    second.dispatchEvent(new Event('change', { bubbles: true }));
  });
  byId('secDesign').addEventListener('change', showAuto);
}

// `connect` is the connection flow's connect action (the form's main button).
export function setupSettingsDialog({ connect }) {
  dialogView.dialog = byId('settingsModal');
  if (!dialogView.dialog) return;
  byId('optConnection').options[0].textContent = `Direkt (${RADIO_IRC.host})`;
  // Own nick colours are set in the profile card; the count follows each save.
  subscribe('settings-saved', showNickColorCount);
  // The chat's zoom (wheel, keys, quick list) moves the dialog's size slider.
  subscribe('settings', function followChatZoom(patch) {
    if (!('fontSize' in patch)) return;
    byId('optFontSize').value = String(patch.fontSize);
    updatePreview();
  });
  fillLookLists();
  setupSegmentedControls();
  wireAccentControls();
  for (const tab of document.querySelectorAll('.settings-tab')) {
    tab.addEventListener('click', () => selectSettingsTab(tab.dataset.tabTarget));
  }
  document.querySelector('.settings-nav').addEventListener('keydown', function moveBetweenSections(event) {
    const tabs = [...document.querySelectorAll('.settings-tab')];
    const at = tabs.indexOf(event.target.closest('.settings-tab'));
    const next = sectionAfterKey(event.key, at, tabs.length);
    if (at < 0 || next === null) return;
    event.preventDefault();
    selectSettingsTab(tabs[next].dataset.tabTarget);
    tabs[next].focus();
  });
  for (const id of ['secDisplay', 'secDesign']) {
    byId(id).addEventListener('input', applyDraftLive);
    byId(id).addEventListener('change', applyDraftLive);
  }
  byId('optShowMediaArea').addEventListener('change', (e) => applyMediaVisibility(e.target.checked));
  byId('optMediaPosition').addEventListener('change', (e) => applyMediaPosition(e.target.value));
  byId('optOrientation').addEventListener('change', (e) => applyOrientation(e.target.value));
  byId('btnResetNickColors').addEventListener('click', () => {
    changeSettings({ nickColors: {} });
    showNickColorCount(currentSettings());
    persistConfigToFileAndStorage();
    renderCurrentChannelMessages();
    renderUserList();
  });
  // Without a connection the dialog opens where the connect button is.
  byId('btnSettings')?.addEventListener('click', function openOptions() {
    openSettings(state.connected || state.connecting ? undefined : 'secServer');
  });
  byId('btnCloseSettingsModal').addEventListener('click', discardAndClose);
  // Escape closes like the cross.
  dialogView.dialog.addEventListener('cancel', (e) => {
    e.preventDefault();
    discardAndClose();
  });
  byId('btnResetSettings').addEventListener('click', resetDisplayControls);
  byId('btnSaveSettings').addEventListener('click', () => saveSettings());
  byId('btnExportSettings').addEventListener('click', exportSettings);
  byId('btnImportSettings').addEventListener('click', importSettings);
  wireConnectionForm({ connect });
  setupAlarmPane();
  selectSettingsTab('secDisplay');
}
