// The page's side of connecting: the connect action with its hints, the
// first start, connecting at start-up and the reconnect control that follows
// the core's status events.
import { connectIrc, errorText } from '../../ground/commands.js';
import {
  currentSettings,
  changeSettings,
  persistConfigToFileAndStorage,
  takeReconnectAfterUpdate,
} from '../../model/settings.js';
import { state } from '../../model/state.js';
import { SERVER_TAB } from '../../model/constants.js';
import { addMessage } from '../../model/message-store.js';
import { showStatus } from '../header/index.js';
import { restoreChannelName } from '../../model/remember-channel.js';
import { saveDirectSettings, showOwnNick, openSettings, hideSettings } from '../settings/index.js';
import { sanitizeIrcNick } from '../../model/nick.js';
import { connectionTarget, channelsToJoin, buildIrcConfig } from '../../model/target.js';
import {
  armReconnectAtStart,
  startConnectAttempt,
  connectionEstablished,
  scheduleReconnect,
  stopAutoReconnect,
} from '../../model/reconnect.js';

export const WELCOME_HINT = 'Willkommen! Gib deinen Namen ein und klicke auf "Jetzt Verbinden".';

const byId = (id) => document.getElementById(id);

function serverLine(text) {
  addMessage(SERVER_TAB, { type: 'system', text });
}

// The hint also stands above the form: behind the dialog the server tab is out
// of sight, and a new listener would not know what to do.
export function showServerSettings(hint) {
  openSettings('secServer');
  byId('directNick')?.focus();
  const shown = byId('serverSettingsHint');
  if (shown) {
    shown.textContent = hint ? `ℹ ${hint}` : '';
    shown.hidden = !hint;
  }
  if (hint) serverLine(`ℹ ${hint}`);
}

export async function connectDirect() {
  startConnectAttempt();
  await saveDirectSettings();
  const settings = currentSettings();
  const target = connectionTarget(settings);
  if (!target) {
    showServerSettings('Für ZNC bitte Server, Benutzer und Passwort eintragen.');
    return;
  }
  // The nick is checked before the remembered channel is taken, so a stopped
  // attempt leaves no channel waiting for its JOIN.
  if (!settings.directNick) {
    showServerSettings('Bitte zuerst einen Namen eingeben.');
    return;
  }
  const channels = channelsToJoin(settings, restoreChannelName());
  const nick = sanitizeIrcNick(settings.directNick);
  changeSettings({ directNick: nick, normalNick: nick });
  const field = byId('directNick');
  if (field) field.value = nick;
  showOwnNick(nick);
  hideSettings();
  showStatus(`Verbinde mit ${target.host}:${target.port}...`, 'connecting');
  const where = `${target.label === 'ZNC' ? 'ZNC ' : ''}${target.host}:${target.port}`;
  serverLine(`Verbindungsaufbau zu ${where} (SSL: ${target.ssl ? 'AN' : 'AUS'}), Nick: ${nick}...`);
  try {
    await connectIrc(buildIrcConfig(settings, target, channels));
  } catch (error) {
    serverLine(`❌ Verbindungsfehler: ${errorText(error)}`);
    if (!state.connected && !state.connecting) showStatus('Getrennt');
  }
}

// The main window's one step to a connection: the button beside the status.
export function attachConnectButton() {
  byId('btnConnect')?.addEventListener('click', function connectFromHeader() {
    connectDirect();
  });
}

// Handed to the event bridge: every status event drives reconnecting.
export function connectionStatusChanged(payload) {
  if (payload.connected) {
    connectionEstablished();
  } else if (!payload.connecting) {
    scheduleReconnect({
      announce: serverLine,
      isBusy: () => state.connected || state.connecting,
      connect: connectDirect,
    });
  }
}

// The last start-up step: a first start asks for a name and connects nowhere;
// otherwise an automatic connect is armed so that its failure is retried too.
// A start that follows an update of a connected program connects once more
// whatever the automatic connect says: the update must not end the chat.
export function connectAtStart() {
  const settings = currentSettings();
  if (!(settings.directNick || settings.normalNick)) {
    showServerSettings(WELCOME_HINT);
    return;
  }
  const resume = takeReconnectAfterUpdate();
  if (!resume && settings.directAutoConnect !== true) return;
  armReconnectAtStart();
  connectDirect();
}

// The diagnostics script owns the certificate dialog; it reconnects after a
// trusted certificate and stops reconnecting while a decision is open.
export async function initDiagnostics() {
  const diagnostics = globalThis.VelmoChatDiagnostics;
  if (!diagnostics || typeof diagnostics.init !== 'function') return;
  try {
    await diagnostics.init({
      debugMode: currentSettings().debugMode === true,
      async onDebugChange(enabled) {
        changeSettings({ debugMode: enabled });
        await persistConfigToFileAndStorage();
      },
      reconnect: () => connectDirect(),
      stopReconnect: stopAutoReconnect,
    });
  } catch (error) {
    console.error('Diagnose:', error);
  }
}
