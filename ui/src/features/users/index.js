// The user list's attaching and redraw, addressing a nick and the nick alarm watch.
export { attachUsers } from './attach.js';
export { isAlarmNick, toggleAlarmNick } from './alarm-watch.js';
export { addressNick } from './nick-actions.js';
export { renderUserList } from './user-list-view.js';
