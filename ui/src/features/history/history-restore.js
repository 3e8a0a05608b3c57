// Earlier lines from the kept history: the newest of a conversation before what
// this start has shown when its tab opens, and the pages the chat view asks for
// when scrolled past its oldest or, paged back, its newest row.
import { addEarlierLines } from '../../model/message-store.js';
import { SERVER_TAB } from '../../model/constants.js';
import { historyLines } from '../../ground/commands.js';
import { restoredRecords, RESTORED_LINES, SCROLL_PAGE } from './history-records.js';

export async function restoreEarlierLines(name, openedAt) {
  if (name === SERVER_TAB) return 0;
  let lines = [];
  try {
    lines = await historyLines(name, RESTORED_LINES);
  } catch {
    return 0;
  }
  return addEarlierLines(name, restoredRecords(lines), openedAt);
}

// Where a shown line stands among the kept ones. A line shown live has no id
// yet: it stands before the kept lines of its millisecond when paging back, and
// after them when paging forward, so its own kept copy is not fetched again.
const placeOf = (msg, newer) => ({
  ts: msg.ts,
  id: msg.historyId ?? (newer ? Number.MAX_SAFE_INTEGER : 0),
});

async function page(tab, msg, newer) {
  if (tab === SERVER_TAB || !Number.isFinite(msg?.ts)) return [];
  return restoredRecords(await historyLines(tab, SCROLL_PAGE, placeOf(msg, newer), newer));
}

// What the chat view pages through when scrolled past its rows.
export function scrollBackSource() {
  return {
    page: SCROLL_PAGE,
    older: (tab, msg) => page(tab, msg, false),
    newer: (tab, msg) => page(tab, msg, true),
  };
}
