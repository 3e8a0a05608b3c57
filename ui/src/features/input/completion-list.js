// The choice list under the input line while a completion has several candidates.

// Returns the list's handle: show(completion) and hide().
export function createCompletionList(list, onPick) {
  list.addEventListener('mousedown', function pickCandidate(event) {
    const item = event.target.closest('.nc-item');
    if (!item) return;
    // The line keeps the focus.
    event.preventDefault();
    onPick(Number(item.dataset.index));
  });
  return {
    show(completion) {
      const doc = list.ownerDocument;
      const items = completion.list.map((candidate, index) => {
        const item = doc.createElement('div');
        item.className = `nc-item${index === completion.index ? ' selected' : ''}`;
        item.id = `ncItem${index}`;
        item.setAttribute('role', 'option');
        item.setAttribute('aria-selected', String(index === completion.index));
        item.dataset.index = String(index);
        const prefix = doc.createElement('span');
        prefix.className = 'nc-prefix';
        prefix.textContent = candidate.prefix;
        const typed = doc.createElement('span');
        typed.className = 'nc-typed';
        typed.textContent = candidate.name.slice(0, completion.typed.length);
        item.append(prefix, typed, doc.createTextNode(candidate.name.slice(completion.typed.length)));
        return item;
      });
      list.replaceChildren(...items);
      list.hidden = false;
      items[completion.index]?.scrollIntoView({ block: 'nearest' });
    },
    hide() {
      list.hidden = true;
      list.replaceChildren();
    },
  };
}
