// Document-wide guards: no browser context menu, no dragging of pictures, links
// and videos, and no browser shortcuts for developer tools, source, save or print.
export function isBlockedShortcut(event) {
  if (event.key === 'F12') return true;
  const ctrl = event.ctrlKey || event.metaKey;
  if (!ctrl) return false;
  const key = String(event.key ?? '').toLowerCase();
  if (event.shiftKey && ['i', 'j', 'c'].includes(key)) return true;
  return ['u', 's', 'p'].includes(key);
}

function insideEditable(target) {
  return Boolean(target?.closest?.('input, textarea, [contenteditable=""], [contenteditable="true"]'));
}

export function installGuards(doc, platform) {
  doc.addEventListener(
    'contextmenu',
    function blockBrowserMenu(event) {
      if (platform === 'android' && insideEditable(event.target)) return;
      event.preventDefault();
    },
    true,
  );
  doc.addEventListener(
    'dragstart',
    function blockDragging(event) {
      if (event.target?.closest?.('img, a, video')) event.preventDefault();
    },
    true,
  );
  doc.addEventListener(
    'keydown',
    function blockBrowserShortcuts(event) {
      if (isBlockedShortcut(event)) event.preventDefault();
    },
    true,
  );
}
