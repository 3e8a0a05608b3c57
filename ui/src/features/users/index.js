// The user list's redraw and what is done with a nick: ignoring, addressing, the
// nick alarm watch.
export { isAlarmNick, toggleAlarmNick } from './alarm-watch.js';
export { addressNick, isIgnored, setIgnored, toggleIgnore } from './nick-actions.js';
export { renderUserList } from './user-list-view.js';
