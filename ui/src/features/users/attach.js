// Puts the user list on the page: entries open the user menu, join labels age
// with the clock, and several user lists in one frame cause one redraw.
import { state } from '../../model/state.js';
import { sweepJoins } from '../../model/recent-joins.js';
import { attachUserList, renderUserList, refreshJoinLabels } from './user-list-view.js';

export const JOIN_SWEEP_MS = 15000;

// `redecorateRows()` gives shown chat rows the role marks of the new list.
// Returns `userListChanged(redecorate)`, for each user list the core reports.
export function attachUsers(doc, { openMenu, closeMenu, openQuery, redecorateRows }) {
  attachUserList(doc.getElementById('userList'), doc.getElementById('userCount'), { openMenu, closeMenu, openQuery });
  setInterval(function sweepRecentJoins() {
    sweepJoins(state.channels, Date.now());
    refreshJoinLabels();
  }, JOIN_SWEEP_MS);
  const redraw = { frame: 0, redecorate: false };
  return function userListChanged(redecorate) {
    redraw.redecorate ||= redecorate;
    if (redraw.frame) return;
    redraw.frame = requestAnimationFrame(() => {
      redraw.frame = 0;
      renderUserList();
      if (redraw.redecorate) redecorateRows();
      redraw.redecorate = false;
    });
  };
}
