// The dialog in which the user decides about a server certificate that failed
// the regular TLS check. Trusting pins exactly this certificate for this
// server and port, then connects again.
import { errorText } from '../../ground/commands.js';

const REASON_CHANGED = 'Achtung: Das Serverzertifikat hat sich gegenüber der gespeicherten Freigabe geändert.';
const REASON_FAILED =
  'Die reguläre TLS-Prüfung ist fehlgeschlagen. Es wurden bei der Zertifikatsabfrage keine IRC-Zugangsdaten gesendet.';
const DETAILS = [
  ['Server und Port', 'endpoint'],
  ['Ausgestellt für', 'subject'],
  ['Aussteller', 'issuer'],
  ['Gültig ab', 'valid_from'],
  ['Gültig bis', 'valid_until'],
  ['SHA-256', 'fingerprint'],
];

function build(doc) {
  const dialog = doc.createElement('dialog');
  dialog.id = 'connectionCertificate';
  dialog.className = 'certificate-dialog';
  dialog.setAttribute('aria-labelledby', 'certificateTitle');
  dialog.innerHTML = `
    <h2 id="certificateTitle">Serverzertifikat prüfen</h2>
    <p id="certificateReason" class="certificate-reason"></p>
    <p>Vergleiche den SHA-256-Fingerabdruck mit dem Betreiber über einen anderen Weg. Mit der Freigabe vertraust du genau diesem Zertifikat, auch wenn Aussteller, Servername oder Gültigkeit nicht regulär bestätigt werden können.</p>
    <dl id="certificateDetails" class="certificate-details"></dl>
    <label class="certificate-confirm"><input id="certificateConfirm" type="checkbox"> Ich habe den Fingerabdruck geprüft und vertraue diesem Zertifikat.</label>
    <p id="certificateFeedback" class="certificate-feedback" role="alert"></p>
    <div class="certificate-actions">
      <button id="certificateCancel" type="button">Abbrechen</button>
      <button id="certificateTrust" type="button" class="primary" disabled>Freigeben und verbinden</button>
    </div>`;
  doc.body.append(dialog);
  return dialog;
}

// `trust(endpoint, fingerprint)` stores the exception; `onTrusted()` runs
// after it was stored.
export function createCertificateDialog(doc, { trust, onTrusted }) {
  const dialog = build(doc);
  const $ = (id) => doc.getElementById(id);
  const box = $('certificateConfirm');
  const trustButton = $('certificateTrust');
  let certificate = null;
  let returnFocus = null;

  const close = () => {
    if (dialog.open) dialog.close();
    if (returnFocus?.isConnected) returnFocus.focus();
    returnFocus = null;
  };

  box.addEventListener('change', () => {
    trustButton.disabled = !box.checked;
  });
  $('certificateCancel').addEventListener('click', close);
  dialog.addEventListener('cancel', (e) => {
    e.preventDefault();
    close();
  });
  trustButton.addEventListener('click', async function trustCertificate() {
    if (!certificate || !box.checked) return;
    trustButton.disabled = true;
    try {
      await trust(certificate.endpoint, certificate.fingerprint);
    } catch (error) {
      $('certificateFeedback').textContent = errorText(error);
      trustButton.disabled = !box.checked;
      return;
    }
    close();
    onTrusted();
  });

  return {
    element: dialog,
    show(payload) {
      certificate = payload;
      $('certificateReason').textContent = payload.changed === true ? REASON_CHANGED : REASON_FAILED;
      const list = $('certificateDetails');
      list.replaceChildren();
      for (const [term, key] of DETAILS) {
        const dt = doc.createElement('dt');
        dt.textContent = term;
        const dd = doc.createElement('dd');
        dd.textContent = typeof payload[key] === 'string' ? payload[key] : '';
        list.append(dt, dd);
      }
      box.checked = false;
      trustButton.disabled = true;
      $('certificateFeedback').textContent = '';
      if (!dialog.open) {
        returnFocus = doc.activeElement;
        dialog.showModal();
      }
      $('certificateCancel').focus();
    },
  };
}
