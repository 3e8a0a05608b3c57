// The update pane's calls to the core and its writes to the settings record.
import { checkUpdate, installUpdate, getAppVersion, listen } from '../../ground/commands.js';
import {
  currentSettings,
  changeSettings,
  persistConfigToFileAndStorage,
  markReconnectAfterUpdate,
} from '../../model/settings.js';
import { state } from '../../model/state.js';
import { updateChannelOf } from './update-text.js';

export { checkUpdate, getAppVersion };

export function updateChannel() {
  return updateChannelOf(currentSettings());
}

export function saveUpdateSettings(patch) {
  changeSettings(patch);
  persistConfigToFileAndStorage();
}

// Installs the offered version; `onPercent` hears the download's progress. The
// core's closing text, or the core's error thrown. A connected program asks the
// new version to connect again; a failed install takes that back.
export async function installOffer(offer, onPercent) {
  const unlisten = await listen('update-progress', function onProgress(event) {
    const percent = Number(event?.payload);
    if (Number.isFinite(percent)) onPercent(percent);
  });
  const connected = state.connected;
  try {
    if (connected) await markReconnectAfterUpdate(true);
    return await installUpdate(offer.channel, offer.latest);
  } catch (error) {
    if (connected) await markReconnectAfterUpdate(false);
    throw error;
  } finally {
    if (typeof unlisten === 'function') unlisten();
  }
}
