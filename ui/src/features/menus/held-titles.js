// A native tooltip is drawn above the whole page, so the one of what opened a
// menu would cover the menu: while a menu is open, the element it was opened from
// and its ancestors hold their titles back.
export function holdTitles(from) {
  const held = [];
  for (let el = from; el && el.nodeType === 1; el = el.parentElement) {
    const title = el.getAttribute('title');
    if (!title) continue;
    held.push([el, title]);
    el.removeAttribute('title');
  }
  // Gives the titles back, unless the page has set a new one meanwhile.
  return function releaseTitles() {
    for (const [el, title] of held) if (!el.hasAttribute('title')) el.setAttribute('title', title);
    held.length = 0;
  };
}
