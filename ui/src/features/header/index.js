// The header: the tab on screen, its topic, the status and the own nick, shown
// anew after a change.
export { showChannelHeader, showNick, showStatus, showTopic } from './header-view.js';
