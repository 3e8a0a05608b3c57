// The chat history the core keeps, on the page: earlier lines when a tab opens,
// the search across every kept conversation, the settings that bound it, the
// button that deletes it, and the core's hints about it.
import { subscribe } from '../../model/changes.js';
import { currentSettings } from '../../model/settings.js';
import { configureHistory, clearHistory, hasCore, listen } from '../../ground/commands.js';
import { offerScrollBack, renderCurrentChannelMessages } from '../chat/index.js';
import { state } from '../../model/state.js';
import { historyLimits } from './history-records.js';
import { restoreEarlierLines, scrollBackSource } from './history-restore.js';
import { createHistorySearch } from './history-search.js';

const CONFIRM_MS = 5000;

function configure(settings) {
  configureHistory(historyLimits(settings)).catch(() => {});
}

// Deleting everything takes a second press within five seconds.
function attachClearButton(systemLine) {
  const button = document.getElementById('btnClearHistory');
  const status = document.getElementById('historyStatus');
  if (!button) return;
  const label = button.textContent;
  const armed = { timer: null };
  const disarm = () => {
    clearTimeout(armed.timer);
    armed.timer = null;
    button.textContent = label;
  };
  button.addEventListener('click', async function clearOnSecondPress() {
    if (armed.timer === null) {
      button.textContent = 'Wirklich alles löschen?';
      armed.timer = setTimeout(disarm, CONFIRM_MS);
      return;
    }
    disarm();
    try {
      await clearHistory();
      status.textContent = 'Der gespeicherte Verlauf wurde gelöscht.';
      systemLine('Der gespeicherte Verlauf wurde gelöscht.');
    } catch (error) {
      status.textContent = String(error?.message ?? error);
    }
  });
}

export function attachHistory({ systemLine }) {
  if (!hasCore()) return;
  configure(currentSettings());
  subscribe('settings-saved', configure);
  subscribe('tab-opened', function restoreOnOpen(name) {
    restoreEarlierLines(name, Date.now());
  });
  subscribe('tab-restored', function redrawRestored(name) {
    if (name === state.currentChannel) renderCurrentChannelMessages();
  });
  // The tabs open before this start attached (the main channel's placeholder).
  for (const name of state.channels.keys()) restoreEarlierLines(name, Date.now());
  listen('history-notice', function showHistoryNotice(event) {
    const text = event?.payload?.text;
    if (typeof text === 'string' && text) systemLine(text);
  });
  offerScrollBack(scrollBackSource());
  attachClearButton(systemLine);
  const search = createHistorySearch();
  document.getElementById('chatSearchClose')?.addEventListener('click', () => search?.close());
  document.getElementById('chatSearchInput')?.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') search?.close();
  });
}
