// Sets up what the diagnostics script owns (the panel, the banner and the
// certificate dialog), subscribes it to the core and applies the rules by which
// live records reach the phase line, the banner and the header's status.
import { hasCore, listen, errorText, setConnectionDebug, trustConnectionCertificate } from '../../ground/commands.js';
import { createCertificateDialog } from './certificate-dialog.js';
import { createDiagnosticsPanel } from './diagnostics-panel.js';
import { createConnectionBanner, SETTLED_HIDE_MS } from './connection-banner.js';
import { cleanRecord } from './protocol.js';

// Records of these phases never raise the progress banner.
const QUIET_PHASES = new Set(['Protokoll', 'Diagnose', 'Getrennt']);

// Whether the diagnostics listen already; they start once.
const diagnostics = {
  started: false,
};

// The settings dialog belongs to the chat script: it is opened through its own
// controls.
function openPanel(panel) {
  document.getElementById('chatInput')?.focus({ preventScroll: true });
  document.getElementById('btnSettings')?.click();
  document.querySelector('.settings-tab[data-tab-target="secServer"]')?.click();
  panel.element.scrollIntoView({ block: 'start' });
  panel.debugSwitch.focus({ preventScroll: true });
}

// Options: debugMode, onDebugChange(enabled), reconnect(), stopReconnect().
export async function initDiagnostics(options) {
  if (!hasCore() || diagnostics.started) return;
  diagnostics.started = true;
  const onDebugChange = async (enabled) => {
    await options.onDebugChange?.(enabled);
  };
  const panel = createDiagnosticsPanel(document, { onDebugChange });
  const banner = createConnectionBanner(document, { openPanel: () => openPanel(panel) });
  const certificates = createCertificateDialog(document, {
    trust: trustConnectionCertificate,
    onTrusted() {
      panel.refresh().catch((error) => console.warn('Diagnose:', error));
      options.reconnect();
    },
  });

  // The message of the error on show; later progress does not replace it until
  // a new attempt starts or the login succeeds.
  let lastError = '';

  function reportError(message) {
    lastError = message;
    banner.show(message, { error: true });
  }

  function onRecord(raw) {
    const record = cleanRecord(raw);
    const { phase, message, error } = record;
    panel.addRecord(record);
    if (phase === 'Protokoll') return;
    if (phase === 'Angemeldet' && lastError) {
      lastError = '';
      banner.settle();
    }
    if (phase === 'Start') {
      lastError = '';
      banner.cancelHide();
    }
    if (!lastError || error) panel.showPhase(`${phase}: ${message}`, error);
    if (error) {
      reportError(message);
    } else if (!lastError && !QUIET_PHASES.has(phase)) {
      banner.show(`${phase}: ${message}`, { hideAfter: phase === 'Angemeldet' ? SETTLED_HIDE_MS : 0 });
    }
    const status = document.getElementById('statusText');
    if (status && !QUIET_PHASES.has(phase)) {
      status.textContent = error ? 'Verbindungsproblem – Diagnose öffnen' : message;
    }
  }

  await Promise.all([
    listen('irc-diagnostic', function onDiagnostic(event) {
      if (event?.payload && typeof event.payload === 'object') onRecord(event.payload);
    }),
    listen('irc-debug-disabled', async function onDebugDisabled(event) {
      panel.debugSwitchedOff();
      reportError(typeof event?.payload === 'string' ? event.payload : 'Debugmodus ausgeschaltet.');
      try {
        await onDebugChange(false);
      } catch (error) {
        console.warn('Diagnose:', error);
      }
    }),
    listen('irc-certificate', function onCertificate(event) {
      const payload = event?.payload;
      if (!payload || typeof payload !== 'object') return;
      options.stopReconnect();
      certificates.show(payload);
    }),
  ]);

  // Core and setting agree from the start.
  try {
    await setConnectionDebug(options.debugMode === true);
    await panel.refresh();
  } catch (error) {
    reportError(errorText(error));
  }
}
