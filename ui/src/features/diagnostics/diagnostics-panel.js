// The diagnostics panel at the end of the server settings: the debug switch,
// the phase line, the protocol box, copy / save / clear and the trusted server
// certificates.
import { cleanRecord, keepNewest, protocolText, exportText } from './protocol.js';
import {
  errorText,
  forgetConnectionCertificate,
  getConnectionDiagnostics,
  setConnectionDebug,
  clearConnectionDiagnostics,
} from '../../ground/commands.js';

export const DOWNLOAD_NAME = 'VelmoChat-Verbindungsdiagnose.txt';
const DOWNLOAD_RELEASE_MS = 5000;
const EMPTY_TRUST = 'Keine Zertifikatsausnahmen gespeichert.';

const TEMPLATE = `
  <h4 id="diagnosticsTitle">Verbindungsdiagnose</h4>
  <p class="diagnostics-text">Zeigt DNS, TCP, TLS und die IRC-Anmeldung. Bei Problemen zuerst den Debugmodus einschalten und erneut verbinden.</p>
  <label class="settings-switch"><input id="connectionDebug" type="checkbox"> Debugmodus mit lokaler Logdatei</label>
  <p class="diagnostics-note">Keine Passwörter, Chattexte oder Nachrichteninhalte. Serveradresse und Zertifikatsdaten können enthalten sein. Die Datei wird bei 1 MB rotiert; eine Vorgängerdatei bleibt erhalten.</p>
  <p id="connectionLogPath" class="diagnostics-path"></p>
  <p id="connectionPhase" class="diagnostics-phase">Noch kein Verbindungsversuch.</p>
  <textarea id="connectionLog" class="diagnostics-log" rows="8" readonly spellcheck="false" aria-label="Diagnoseprotokoll"></textarea>
  <div class="settings-actions">
    <button id="copyConnectionLog" type="button" class="settings-button">Diagnose kopieren</button>
    <button id="saveConnectionLog" type="button" class="settings-button">Als Text speichern</button>
    <button id="clearConnectionLog" type="button" class="settings-button">Protokoll löschen</button>
  </div>
  <p id="diagnosticsFeedback" class="diagnostics-feedback" role="status"></p>
  <details class="diagnostics-trusted">
    <summary>Freigegebene Serverzertifikate</summary>
    <div id="trustedCertificates" class="trusted-list"></div>
  </details>
  <p class="diagnostics-note">Selbst signierte Zertifikate werden nach einem fehlgeschlagenen TLS-Verbindungsversuch zur Prüfung angezeigt. Die Freigabe gilt nur für den angezeigten Server, Port und Fingerabdruck.</p>`;

// `onDebugChange(enabled)` keeps the setting in step with the switch.
export function createDiagnosticsPanel(doc, { onDebugChange }) {
  const panel = doc.createElement('section');
  panel.id = 'connectionDiagnostics';
  panel.className = 'settings-card diagnostics-panel';
  panel.setAttribute('aria-labelledby', 'diagnosticsTitle');
  panel.innerHTML = TEMPLATE;
  (doc.getElementById('secServer') ?? doc.body).append(panel);

  const $ = (id) => doc.getElementById(id);
  const debug = $('connectionDebug');
  const box = $('connectionLog');
  const feedback = $('diagnosticsFeedback');
  let records = [];
  let version = '';

  function showFeedback(text, error = false) {
    feedback.textContent = text;
    feedback.classList.toggle('is-error', error);
  }

  let drawFrame = 0;
  function drawProtocol() {
    cancelAnimationFrame(drawFrame);
    drawFrame = 0;
    box.value = protocolText(records);
    box.scrollTop = box.scrollHeight;
  }
  // Records can come in bursts (the protocol lines of a busy session): the box
  // is redrawn once per frame.
  function scheduleDraw() {
    if (!drawFrame) drawFrame = requestAnimationFrame(drawProtocol);
  }

  function trustRow(endpoint, fingerprint) {
    const row = doc.createElement('div');
    row.className = 'trusted-row';
    const what = doc.createElement('div');
    const name = doc.createElement('div');
    name.className = 'trusted-endpoint';
    name.textContent = endpoint;
    const print = doc.createElement('div');
    print.className = 'trusted-fingerprint';
    print.textContent = `SHA-256: ${fingerprint}`;
    what.append(name, print);
    const forget = doc.createElement('button');
    forget.type = 'button';
    forget.className = 'settings-button';
    forget.textContent = 'Freigabe entfernen';
    forget.addEventListener('click', function forgetCertificate() {
      act(
        () => forgetConnectionCertificate(endpoint),
        'Freigabe entfernt. Sie gilt ab der nächsten Verbindung nicht mehr.',
      );
    });
    row.append(what, forget);
    return row;
  }

  function drawTrusted(trusted) {
    const list = $('trustedCertificates');
    const entries = trusted && typeof trusted === 'object' ? Object.entries(trusted) : [];
    if (entries.length === 0) {
      const empty = doc.createElement('p');
      empty.className = 'trusted-empty';
      empty.textContent = EMPTY_TRUST;
      list.replaceChildren(empty);
      return;
    }
    list.replaceChildren(...entries.map(([endpoint, fingerprint]) => trustRow(endpoint, String(fingerprint))));
  }

  async function refresh() {
    const snapshot = await getConnectionDiagnostics();
    records = keepNewest(Array.isArray(snapshot?.records) ? snapshot.records.map(cleanRecord) : []);
    version = typeof snapshot?.version === 'string' ? snapshot.version : version;
    debug.checked = snapshot?.enabled === true;
    $('connectionLogPath').textContent = `Logdatei: ${snapshot?.path ?? ''}`;
    drawProtocol();
    drawTrusted(snapshot?.trusted);
  }

  // A user action: the command, a fresh snapshot and the feedback; any failure
  // shows its text.
  async function act(command, done) {
    try {
      await command();
      await refresh();
      showFeedback(done);
    } catch (error) {
      showFeedback(errorText(error), true);
    }
  }

  function currentExport() {
    if (drawFrame) drawProtocol();
    return exportText(version, box.value);
  }

  async function copyExport() {
    const text = currentExport();
    try {
      await navigator.clipboard.writeText(text);
      showFeedback('Diagnose kopiert.');
      return;
    } catch {
      // The older copy command below.
    }
    const shown = box.value;
    let copied = false;
    try {
      box.value = text;
      box.select();
      copied = doc.execCommand('copy');
    } catch {
      copied = false;
    } finally {
      box.value = shown;
      box.scrollTop = box.scrollHeight;
    }
    if (copied) showFeedback('Diagnose kopiert.');
    else showFeedback('Kopieren nicht möglich. Text im Protokoll markieren und Strg+C drücken.', true);
  }

  function saveExport() {
    const url = URL.createObjectURL(new Blob([currentExport()], { type: 'text/plain;charset=utf-8' }));
    const link = doc.createElement('a');
    link.href = url;
    link.download = DOWNLOAD_NAME;
    link.hidden = true;
    doc.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), DOWNLOAD_RELEASE_MS);
  }

  debug.addEventListener('change', async function switchDebugMode() {
    const enabled = debug.checked;
    try {
      await setConnectionDebug(enabled);
      await onDebugChange(enabled);
      showFeedback(
        enabled
          ? 'Debugmodus aktiv. Jetzt erneut verbinden.'
          : 'Debugmodus ausgeschaltet. Vorhandene Dateien bleiben bis zum Löschen erhalten.',
      );
    } catch (error) {
      // The core's real state springs the switch back.
      try {
        await refresh();
      } catch {
        debug.checked = !enabled;
      }
      showFeedback(errorText(error), true);
    }
  });
  $('copyConnectionLog').addEventListener('click', copyExport);
  $('saveConnectionLog').addEventListener('click', saveExport);
  $('clearConnectionLog').addEventListener('click', () =>
    act(() => clearConnectionDiagnostics(), 'Protokoll und lokale Debugdateien gelöscht.'),
  );

  return {
    element: panel,
    debugSwitch: debug,
    refresh,
    addRecord(record) {
      records.push(record);
      records = keepNewest(records);
      scheduleDraw();
    },
    showPhase(text, error) {
      const line = $('connectionPhase');
      line.textContent = text;
      line.classList.toggle('is-error', error);
    },
    debugSwitchedOff() {
      debug.checked = false;
    },
  };
}
