// Puts a palette on the page: the variables and look attributes on the root,
// the title bar colours, and a redraw of rows and users when light and dark swap
// (nick colours differ between the two).
import { buildPalette } from './palette.js';
import { applyWindowColors } from './window-colors.js';
import { renderCurrentChannelMessages } from '../chat/index.js';
import { renderUserList } from '../users/index.js';

// The look draft the dialog's controls hold, read by the same keys as the record.
export function readThemeDraft(draft) {
  const { theme, accent, customAccent, customAccent2, accentStrength, bgTint, glow } = draft;
  return { theme, accent, customAccent, customAccent2, accentStrength, bgTint, glow };
}

export function applyTheme(record, root = document.documentElement) {
  const palette = buildPalette(record);
  const wasLight = root.getAttribute('data-theme') === 'light';
  for (const [name, value] of Object.entries(palette.variables)) root.style.setProperty(name, value);
  root.setAttribute('data-theme', palette.light ? 'light' : palette.scheme);
  root.setAttribute('data-palette', palette.scheme);
  root.setAttribute('data-accent', palette.accent);
  root.setAttribute('data-glow', palette.glow ? 'on' : 'off');
  root.style.colorScheme = palette.light ? 'light' : 'dark';
  applyWindowColors(palette.windowColors);
  if (wasLight !== palette.light) {
    renderCurrentChannelMessages();
    renderUserList();
  }
  return palette;
}
