// The stream's decoders: when the system lacks them, the stream area says what
// is missing and offers to install them through the desktop's package service.
import { getStreamDecoders, installStreamDecoders, errorText } from '../../ground/commands.js';

const byId = (id) => document.getElementById(id);

function showHint(text, offerInstall) {
  byId('streamDecoderText').textContent = text;
  byId('btnInstallDecoders').hidden = !offerInstall;
  byId('streamDecoderHint').hidden = !text;
}

export async function checkStreamDecoders() {
  if (!byId('streamDecoderHint')) return;
  let state;
  try {
    state = await getStreamDecoders();
  } catch (error) {
    console.warn('Stream-Decoder:', errorText(error));
    return;
  }
  if (!state?.text) return;
  showHint(state.text, true);
  const button = byId('btnInstallDecoders');
  button.addEventListener('click', async function installDecoders() {
    button.disabled = true;
    try {
      const result = await installStreamDecoders();
      showHint(result?.text ?? '', Boolean(result?.missing?.length));
    } catch (error) {
      showHint(errorText(error), true);
    } finally {
      button.disabled = false;
    }
  });
}
