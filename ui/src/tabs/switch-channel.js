// Showing another tab: its counters are read, the first line that arrived in the
// background gets the "Neue Nachrichten" separator, and the view is redrawn.
import { state } from '../state/state.js';
import { setPendingUnreadMarker, renderCurrentChannelMessages } from '../chat/chat-view.js';
import { updateChannelListUI } from './tab-bar.js';
import { showChannelHeader } from '../header-view.js';
import { renderUserList } from '../users/user-list-view.js';

export function switchChannel(name) {
  const tab = state.channels.get(name);
  if (!tab) return false;
  setPendingUnreadMarker(tab.firstUnread);
  tab.unread = 0;
  tab.mentions = 0;
  tab.alerts = 0;
  tab.firstUnread = null;
  state.currentChannel = name;
  renderCurrentChannelMessages();
  updateChannelListUI();
  showChannelHeader();
  renderUserList();
  return true;
}
