// The search across every kept conversation: the search field's words go to the
// core's full-text index when "Alle Unterhaltungen" is on; the hits are listed
// below the field, and choosing one shows it among the lines around it.
import { searchHistory, historyAround } from '../../ground/commands.js';
import { stripIrcCodes } from '../../ground/text/irc-format.js';
import { switchChannel } from '../tabs/index.js';
import { searchHits, restoredRecords, hitCountText, parseHistoryQuery, SEARCH_HITS } from './history-records.js';

const SEARCH_DELAY_MS = 150;
const CONTEXT_LINES = 8;

const byId = (id) => document.getElementById(id);

function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

// The text of a line with its hits marked; everything goes in as text.
function markedText(parts) {
  const text = element('span', 'history-hit-text');
  for (const part of parts) {
    const plain = stripIrcCodes(part.text);
    text.append(part.hit ? element('mark', '', plain) : document.createTextNode(plain));
  }
  return text;
}

function hitButton(hit) {
  const button = element('button', 'history-hit');
  button.type = 'button';
  button.dataset.id = String(hit.id);
  const head = element('span', 'history-hit-head');
  head.append(element('span', 'history-hit-channel', hit.channel), element('span', 'history-hit-when', hit.when));
  if (hit.nick) head.append(element('span', 'history-hit-nick', hit.nick));
  button.append(head, markedText(hit.parts));
  return button;
}

export function createHistorySearch() {
  const panel = byId('historyResults');
  const field = byId('chatSearchInput');
  const all = byId('chatSearchAll');
  const count = byId('chatSearchCount');
  if (!panel || !field || !all) return null;
  const search = { timer: null, asked: 0, hits: [] };

  function showHits(words) {
    panel.textContent = '';
    const list = element('div', 'history-hit-list');
    list.setAttribute('role', 'list');
    for (const hit of search.hits) {
      const item = element('div', 'history-hit-item');
      item.setAttribute('role', 'listitem');
      item.append(hitButton(hit));
      list.append(item);
    }
    panel.append(list);
    panel.hidden = !words;
    count.textContent = hitCountText(words, search.hits.length);
  }

  async function run() {
    search.timer = null;
    const query = parseHistoryQuery(field.value);
    const asked = ++search.asked;
    if (!query.words && !query.nick) {
      search.hits = [];
      showHits('');
      return;
    }
    let entries = [];
    try {
      entries = await searchHistory(query.words, query.conversation, query.nick, SEARCH_HITS);
    } catch {
      entries = [];
    }
    // An answer to an older question is not shown over a newer one.
    if (asked !== search.asked || !all.checked) return;
    search.hits = searchHits(entries);
    showHits(field.value.trim());
  }

  function schedule() {
    if (!all.checked) return;
    clearTimeout(search.timer);
    search.timer = setTimeout(run, SEARCH_DELAY_MS);
  }

  async function showContext(id, channel) {
    let lines = [];
    try {
      lines = await historyAround(id, CONTEXT_LINES);
    } catch {
      lines = [];
    }
    switchChannel(channel);
    panel.textContent = '';
    const back = element('button', 'history-back', '← Zurück zu den Treffern');
    back.type = 'button';
    back.addEventListener('click', function backToHits() {
      showHits(field.value.trim());
      panel.querySelector(`.history-hit[data-id="${id}"]`)?.focus();
    });
    const context = element('div', 'history-context');
    context.setAttribute('role', 'list');
    context.setAttribute('aria-label', `Verlauf von ${channel}`);
    for (const [index, record] of restoredRecords(lines).entries()) {
      const row = element('div', 'history-context-line');
      row.setAttribute('role', 'listitem');
      if (lines[index]?.id === id) row.classList.add('history-context-hit');
      row.append(
        element('span', 'history-hit-when', record.time),
        element('span', 'history-hit-nick', record.nick ?? '*'),
        element('span', 'history-hit-text', stripIrcCodes(record.text)),
      );
      context.append(row);
    }
    panel.append(back, context);
    back.focus();
  }

  panel.addEventListener('click', function chooseHit(event) {
    const button = event.target.closest('.history-hit');
    if (!button) return;
    const hit = search.hits.find((h) => String(h.id) === button.dataset.id);
    if (hit) showContext(hit.id, hit.channel);
  });
  panel.addEventListener('keydown', function stepThroughHits(event) {
    const buttons = [...panel.querySelectorAll('.history-hit')];
    const at = buttons.indexOf(document.activeElement);
    if (event.key === 'Escape') {
      event.preventDefault();
      field.focus();
    } else if ((event.key === 'ArrowDown' || event.key === 'ArrowUp') && at >= 0) {
      event.preventDefault();
      const next = at + (event.key === 'ArrowDown' ? 1 : -1);
      if (next < 0) field.focus();
      else buttons[Math.min(next, buttons.length - 1)].focus();
    }
  });
  field.addEventListener('input', schedule);
  field.addEventListener('keydown', function intoHits(event) {
    if (event.key !== 'ArrowDown' || !all.checked || panel.hidden) return;
    const first = panel.querySelector('.history-hit');
    if (!first) return;
    event.preventDefault();
    first.focus();
  });
  all.addEventListener('change', function switchScope() {
    field.placeholder = all.checked ? 'Alle Unterhaltungen durchsuchen (von:Nick, in:#Raum)...' : 'Im Chat suchen...';
    if (all.checked) {
      schedule();
    } else {
      ++search.asked;
      search.hits = [];
      panel.hidden = true;
      count.textContent = '';
      field.dispatchEvent(new Event('input'));
    }
    field.focus();
  });

  return {
    close() {
      clearTimeout(search.timer);
      ++search.asked;
      panel.hidden = true;
      panel.textContent = '';
    },
  };
}
