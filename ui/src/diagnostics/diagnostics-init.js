// Sets up what the diagnostics script owns and subscribes it to the core.
import { getCore, invoke } from '../core-bridge.js';
import { createCertificateDialog } from './certificate-dialog.js';

let started = false;

// Options: debugMode, onDebugChange(enabled), reconnect(), stopReconnect().
export async function initDiagnostics(options) {
  const core = getCore();
  if (!core || started) return;
  started = true;
  const certificates = createCertificateDialog(document, {
    trust: (endpoint, fingerprint) => invoke('trust_connection_certificate', { endpoint, fingerprint }),
    onTrusted: () => options.reconnect(),
  });
  await core.listen('irc-certificate', function onCertificate(event) {
    const payload = event?.payload;
    if (!payload || typeof payload !== 'object') return;
    options.stopReconnect();
    certificates.show(payload);
  });
}
