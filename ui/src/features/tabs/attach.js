// Puts the tab bar on the page: it follows the opened tabs and their counters,
// and its "+" asks for a channel to join.
import { subscribe } from '../../model/changes.js';
import { attachTabBar, scheduleChannelListUI, updateChannelListUI } from './tab-bar.js';
import { switchChannel } from './switch-channel.js';
import { closeChannel } from './close-channel.js';
import { joinChannelByPrompt } from './add-channel.js';

export function attachTabs(doc) {
  attachTabBar(doc.getElementById('channelList'), { select: switchChannel, close: closeChannel });
  try {
    updateChannelListUI();
  } catch (error) {
    console.warn('Tableiste:', error);
  }
  doc.getElementById('btnAddChan')?.addEventListener('click', () => joinChannelByPrompt());
  subscribe('tab-opened', scheduleChannelListUI);
  subscribe('counters', scheduleChannelListUI);
}
