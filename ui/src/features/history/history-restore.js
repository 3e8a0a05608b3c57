// Earlier lines for every tab that opens: the newest lines the core kept of that
// conversation go before what this start has shown.
import { addEarlierLines } from '../../model/message-store.js';
import { SERVER_TAB } from '../../model/constants.js';
import { historyLines } from '../../ground/commands.js';
import { restoredRecords, RESTORED_LINES } from './history-records.js';

export async function restoreEarlierLines(name, openedAt) {
  if (name === SERVER_TAB) return 0;
  let lines = [];
  try {
    lines = await historyLines(name, 0, RESTORED_LINES);
  } catch {
    return 0;
  }
  return addEarlierLines(name, restoredRecords(lines), openedAt);
}
