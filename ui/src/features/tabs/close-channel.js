// Closing a tab. The record goes at once; the server's confirmation of a PART
// later finds no tab and changes nothing.
import { state, addChannelToState, isChannelName, removeTab } from '../../model/state.js';
import { SERVER_TAB } from '../../model/constants.js';
import { mainChannel } from '../../model/channel-model.js';
import { sendIrcRaw } from '../../ground/commands.js';
import { switchChannel } from './switch-channel.js';
import { updateChannelListUI } from './tab-bar.js';

export function closeChannel(name) {
  if (name === SERVER_TAB || !state.channels.has(name)) return;
  if (isChannelName(name) && state.connected) {
    sendIrcRaw(`PART ${name} :Fenster geschlossen`).catch(() => {});
  }
  removeTab(name);
  if (state.currentChannel !== name) {
    updateChannelListUI();
    return;
  }
  const main = mainChannel();
  const next = state.channels.has(main)
    ? main
    : ([...state.channels.keys()].find((n) => n !== SERVER_TAB) ?? SERVER_TAB);
  switchChannel(next, false);
}

// Opens a tab (the record and the bar) without showing it.
export function openChannelTab(name) {
  const known = state.channels.has(name);
  const tab = addChannelToState(name);
  if (!known) updateChannelListUI();
  return tab;
}
