// Showing another tab: its counters are read, the first line that arrived in the
// background gets the "Neue Nachrichten" separator, and the view is redrawn.
import { selectTab } from '../../model/state.js';
import { setPendingUnreadMarker, renderCurrentChannelMessages } from '../chat/index.js';
import { updateChannelListUI } from './tab-bar.js';
import { showChannelHeader } from '../header/index.js';
import { renderUserList } from '../users/index.js';
import { cancelReply, showInputPlaceholder } from '../input/index.js';
import { rememberChannel } from './remember-channel.js';

// `automatic` is true for switches the server caused (the remembered channel's
// JOIN); only the user's own switches are remembered.
export function switchChannel(name, automatic = false) {
  setPendingUnreadMarker(selectTab(name));
  cancelReply();
  if (!automatic) rememberChannel(name);
  showChannelHeader();
  showInputPlaceholder();
  updateChannelListUI();
  renderCurrentChannelMessages();
  renderUserList();
  return true;
}
