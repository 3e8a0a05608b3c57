// Keyboard handling shared by the page's menus: the arrow keys, Home and End
// move between the entries, Escape and Tab close the menu.
export function menuItems(menu) {
  return [...menu.querySelectorAll('[role="menuitem"]')].filter((item) => !item.hidden && !item.disabled);
}

export function handleMenuKey(event, menu, close) {
  const items = menuItems(menu);
  const at = items.indexOf(menu.ownerDocument.activeElement);
  const to = { ArrowDown: at + 1, ArrowUp: at - 1, Home: 0, End: items.length - 1 }[event.key];
  if (to !== undefined) {
    event.preventDefault();
    items[(to + items.length) % items.length]?.focus();
    return true;
  }
  if (event.key === 'Escape' || event.key === 'Tab') {
    event.preventDefault();
    event.stopPropagation();
    close(true);
    return true;
  }
  return false;
}
