// The header's status and own nick, shown anew after a change.
export { showNick, showStatus } from './header-view.js';
