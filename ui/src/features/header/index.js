// The header's channel, status and own nick, shown anew after a change.
export { showChannelHeader, showNick, showStatus } from './header-view.js';
