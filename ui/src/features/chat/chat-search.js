// Searching the chat of the current tab: hits are marked in place, the newest
// becomes current, Enter and Shift+Enter step through them.
import { focusInputAtEnd } from '../input/index.js';

const byId = (id) => document.getElementById(id);
const search = { hits: [], index: -1 };
// The chat view the search bar reads, once attached.
const searchView = {
  view: null,
};

// Row text as searched: nick, a space and the text, in lower case.
export function rowSearchText(nick, text) {
  return `${nick ?? ''} ${text ?? ''}`.toLowerCase();
}

export function searchCounterText(query, index, count) {
  if (!query) return '';
  return count ? `${index + 1}/${count}` : 'Keine Treffer';
}

function mark(scroll) {
  for (const row of searchView.view.querySelectorAll('.search-current')) row.classList.remove('search-current');
  const current = search.hits[search.index];
  current?.classList.add('search-current');
  const query = byId('chatSearchInput').value.trim();
  byId('chatSearchCount').textContent = searchCounterText(query, search.index, search.hits.length);
  if (scroll && current) current.scrollIntoView({ block: 'center', behavior: 'smooth' });
}

export function runChatSearch(jump) {
  if (!searchView.view || byId('chatSearch')?.hidden) return;
  for (const row of searchView.view.querySelectorAll('.search-hit'))
    row.classList.remove('search-hit', 'search-current');
  const query = byId('chatSearchInput').value.trim().toLowerCase();
  search.hits = [];
  if (query) {
    for (const row of searchView.view.querySelectorAll('.chat-msg')) {
      const text = row.querySelector('.msg-text')?.textContent ?? '';
      if (rowSearchText(row.dataset.nick, text).includes(query)) {
        row.classList.add('search-hit');
        search.hits.push(row);
      }
    }
  }
  if (jump || search.index >= search.hits.length) search.index = search.hits.length - 1;
  mark(jump);
}

function step(direction) {
  const n = search.hits.length;
  if (!n) return;
  search.index = (((search.index + direction) % n) + n) % n;
  mark(true);
}

export function openChatSearch() {
  const bar = byId('chatSearch');
  bar.hidden = false;
  const field = byId('chatSearchInput');
  field.focus();
  field.select();
  runChatSearch(true);
}

export function closeChatSearch() {
  byId('chatSearch').hidden = true;
  for (const row of searchView.view.querySelectorAll('.search-hit'))
    row.classList.remove('search-hit', 'search-current');
  search.hits = [];
  search.index = -1;
  focusInputAtEnd();
}

export function attachChatSearch(chatView) {
  searchView.view = chatView;
  const field = byId('chatSearchInput');
  if (!field) return;
  field.addEventListener('input', () => runChatSearch(true));
  field.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      step(event.shiftKey ? -1 : 1);
    } else if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      closeChatSearch();
    }
  });
  byId('chatSearchNext').addEventListener('click', () => step(1));
  byId('chatSearchPrev').addEventListener('click', () => step(-1));
  byId('chatSearchClose').addEventListener('click', closeChatSearch);
  document.addEventListener('keydown', function openByShortcut(event) {
    if ((event.ctrlKey || event.metaKey) && !event.shiftKey && !event.altKey && event.key.toLowerCase() === 'f') {
      event.preventDefault();
      openChatSearch();
    }
  });
}
