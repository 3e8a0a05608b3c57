// The "Über / Version" pane: version and system, the update channel with its
// downgrade warning, checking and installing, and the silent check at start.
// This is the view; the state steps, texts and core calls live beside it.
import { errorText } from '../../ground/commands.js';
import { currentSettings } from '../../model/settings.js';
import { setupSegmentedControls, syncSegmentedControls } from '../segmented/index.js';
import {
  describeUpdate,
  installLabel,
  downgradeWarning,
  availableLine,
  platformText,
  versionCopyText,
} from './update-text.js';
import {
  createUpdateState,
  offerShown,
  beginInstall,
  endInstall,
  chooseChannel,
  channelChecked,
  takeWarnTarget,
  silentCheckSpeaks,
} from './update-steps.js';
import { checkUpdate, getAppVersion, installOffer, saveUpdateSettings, updateChannel } from './update-commands.js';

export const SILENT_CHECK_MS = 5000;
const COPIED_MS = 1500;

const TEMPLATE = `
  <div class="settings-card about-card">
    <h4>Version</h4>
    <p class="about-line">VelmoChat Dovid <strong id="aboutVersion">–</strong></p>
    <p class="about-line">System: <span id="aboutPlatform">–</span></p>
    <div class="settings-actions">
      <button id="btnCopyVersion" type="button" class="settings-button" title="Versionsangabe in die Zwischenablage kopieren">Version kopieren</button>
      <span id="aboutCopyFeedback" class="about-copied" role="status"></span>
    </div>
  </div>
  <div class="settings-card about-card">
    <h4>Updates</h4>
    <label class="settings-row">Update-Kanal
      <select id="optUpdateChannel" data-segmented>
        <option value="stable">Stabil</option><option value="beta">Beta</option>
      </select>
    </label>
    <p class="about-hint">Stabil: geprüfte Versionen. Beta: neue Funktionen früher, eventuell mit Fehlern.</p>
    <div id="updateChannelWarn" class="update-warn" role="alert" hidden>
      <p id="updateChannelWarnText"></p>
      <div class="settings-actions">
        <button id="btnUpdateChannelConfirm" type="button" class="settings-button danger">Trotzdem wechseln</button>
        <button id="btnUpdateChannelCancel" type="button" class="settings-button">Abbrechen</button>
      </div>
    </div>
    <label class="settings-switch"><input id="optUpdateAutoCheck" type="checkbox"> Beim Start nach Updates suchen</label>
    <p class="about-hint">Meldet sich im Chat, wenn eine neuere Version bereitsteht</p>
    <div class="settings-actions">
      <button id="btnCheckUpdate" type="button" class="settings-button">Nach Updates suchen</button>
    </div>
    <div id="updateStatus" class="update-status" hidden>
      <p id="updateStatusText" role="status"></p>
      <button id="btnInstallUpdate" type="button" class="settings-button primary" hidden></button>
    </div>
  </div>`;

const byId = (id) => document.getElementById(id);

const updates = createUpdateState();
// The pane is built into the settings dialog once.
const pane = { built: false };

export { updateChannel };

export function showUpdateStatus(text, kind, newOffer) {
  byId('updateStatus').hidden = false;
  byId('updateStatus').dataset.kind = kind;
  byId('updateStatusText').textContent = text;
  offerShown(updates, newOffer);
  const button = byId('btnInstallUpdate');
  button.hidden = !updates.offer;
  button.disabled = false;
  if (updates.offer) button.textContent = installLabel(updates.offer);
}

function showDescription(info) {
  const { text, kind, offer: offered } = describeUpdate(info);
  showUpdateStatus(text, kind, offered ? info : null);
}

export async function checkForUpdates() {
  if (updates.installing) return;
  const button = byId('btnCheckUpdate');
  button.disabled = true;
  showUpdateStatus('Suche nach Updates ...', 'neutral', null);
  try {
    showDescription(await checkUpdate(updateChannel()));
  } catch (error) {
    showUpdateStatus(`Update-Prüfung fehlgeschlagen: ${errorText(error)}`, 'warning', null);
  } finally {
    button.disabled = false;
  }
}

export async function installUpdate() {
  const target = beginInstall(updates);
  if (!target) return;
  byId('btnInstallUpdate').disabled = true;
  byId('btnCheckUpdate').disabled = true;
  const text = byId('updateStatusText');
  const loading = `Lade Version ${target.latest} herunter ...`;
  text.textContent = loading;
  try {
    const message = await installOffer(target, function showProgress(percent) {
      if (updates.installing) text.textContent = `${loading} ${percent} %`;
    });
    showUpdateStatus(typeof message === 'string' ? message : '', 'ok', null);
  } catch (error) {
    showUpdateStatus(`Update fehlgeschlagen: ${errorText(error)}`, 'warning', target);
  } finally {
    endInstall(updates);
    byId('btnCheckUpdate').disabled = false;
  }
}

function showChannel(channel) {
  byId('optUpdateChannel').value = channel;
  syncSegmentedControls();
}

export function setUpdateChannel(channel) {
  saveUpdateSettings({ updateChannel: channel });
  showChannel(channel);
  byId('updateChannelWarn').hidden = true;
  byId('updateStatus').hidden = true;
  offerShown(updates, null);
}

export async function onUpdateChannelChange() {
  const chosen = byId('optUpdateChannel').value;
  if (!chooseChannel(updates, chosen, updateChannel())) return;
  let info = null;
  try {
    info = await checkUpdate(chosen);
  } catch (error) {
    console.warn('Update-Kanal konnte nicht geprüft werden:', error);
  }
  const next = channelChecked(updates, chosen, info);
  if (next === 'stale') return;
  if (next === 'warn') {
    showChannel(updateChannel());
    byId('updateChannelWarnText').textContent = downgradeWarning(info);
    byId('updateChannelWarn').hidden = false;
    return;
  }
  setUpdateChannel(chosen);
  if (info) showDescription(info);
}

async function copyVersion() {
  if (!updates.version || !navigator.clipboard) return;
  try {
    await navigator.clipboard.writeText(versionCopyText(updates.version));
  } catch {
    return;
  }
  const feedback = byId('aboutCopyFeedback');
  feedback.textContent = 'Kopiert';
  setTimeout(() => {
    feedback.textContent = '';
  }, COPIED_MS);
}

async function showVersion() {
  try {
    const info = await getAppVersion();
    if (!info || typeof info.version !== 'string') return;
    updates.version = info;
    byId('aboutVersion').textContent = info.version;
    byId('aboutPlatform').textContent = platformText(info);
  } catch {
    // The pane keeps its dash.
  }
}

async function silentCheck(systemLine) {
  try {
    const info = await checkUpdate(updateChannel());
    if (!silentCheckSpeaks(updates, info)) return;
    showDescription(info);
    systemLine(availableLine(info));
  } catch {
    // A failed silent check stays silent.
  }
}

function build() {
  const pane = byId('secAbout');
  if (!pane) return false;
  pane.insertAdjacentHTML('beforeend', TEMPLATE);
  setupSegmentedControls();
  return true;
}

// `systemLine(text)` adds a line to the current channel.
export function initUpdates({ systemLine }) {
  if (pane.built || !build()) return;
  pane.built = true;
  const settings = currentSettings();
  showChannel(updateChannel());
  const auto = byId('optUpdateAutoCheck');
  auto.checked = settings.updateAutoCheck !== false;
  auto.addEventListener('change', () => saveUpdateSettings({ updateAutoCheck: auto.checked }));
  byId('optUpdateChannel').addEventListener('change', onUpdateChannelChange);
  byId('btnUpdateChannelConfirm').addEventListener('click', function switchAnyway() {
    const target = takeWarnTarget(updates);
    if (!target) return;
    setUpdateChannel(target);
    checkForUpdates();
  });
  byId('btnUpdateChannelCancel').addEventListener('click', () => {
    takeWarnTarget(updates);
    byId('updateChannelWarn').hidden = true;
  });
  byId('btnCheckUpdate').addEventListener('click', checkForUpdates);
  byId('btnInstallUpdate').addEventListener('click', installUpdate);
  byId('btnCopyVersion').addEventListener('click', copyVersion);
  showVersion();
  if (auto.checked) setTimeout(() => silentCheck(systemLine), SILENT_CHECK_MS);
}
