// The update pane's calls to the core and its writes to the settings record.
import { checkUpdate, installUpdate, getAppVersion, listen } from '../../ground/commands.js';
import { currentSettings, changeSettings, persistConfigToFileAndStorage } from '../../model/settings.js';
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
// core's closing text, or the core's error thrown.
export async function installOffer(offer, onPercent) {
  const unlisten = await listen('update-progress', function onProgress(event) {
    const percent = Number(event?.payload);
    if (Number.isFinite(percent)) onPercent(percent);
  });
  try {
    return await installUpdate(offer.channel, offer.latest);
  } finally {
    if (typeof unlisten === 'function') unlisten();
  }
}
