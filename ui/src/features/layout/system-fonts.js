// The font list from the installed families: the standard font, the popular
// chat fonts that are installed, then every installed family.
import { getInstalledFonts } from '../../ground/commands.js';
import { fontMap } from '../chat/index.js';

export const POPULAR_FONTS = Object.freeze([
  'Segoe UI',
  'Consolas',
  'Arial',
  'Calibri',
  'Comic Sans MS',
  'Verdana',
  'Trebuchet MS',
  'Courier New',
  'Georgia',
  'Impact',
  'Ubuntu',
  'Noto Sans',
  'DejaVu Sans',
  'DejaVu Sans Mono',
  'Liberation Sans',
  'Liberation Mono',
  'Cantarell',
  'Open Sans',
  'Roboto',
  'Fira Sans',
  'Hack',
]);

// { popular, installed }: popular names in the installed spelling, in the order above.
export function fontGroups(installed) {
  const byLower = new Map();
  for (const name of installed) if (!byLower.has(name.toLowerCase())) byLower.set(name.toLowerCase(), name);
  const popular = POPULAR_FONTS.map((name) => byLower.get(name.toLowerCase())).filter(Boolean);
  return { popular, installed: [...installed] };
}

// The standard entry names the family its stack settles on here: the first one
// installed (Segoe UI on Windows, a Linux family on Linux), or none it knows.
export function standardFontLabel(installed, stack = fontMap.system) {
  const have = new Set(installed.map((name) => name.toLowerCase()));
  const family = stack
    .split(',')
    .map((part) => part.trim().replace(/^"|"$/gu, ''))
    .find((name) => have.has(name.toLowerCase()));
  return family ? `Standard Sans (${family}, System)` : 'Standard Sans (System)';
}

function group(label, names) {
  const element = document.createElement('optgroup');
  element.label = label;
  for (const name of names) element.append(new Option(name, name));
  return element;
}

export function fillFontList(select, installed, stored) {
  const { popular, installed: all } = fontGroups(installed);
  const parts = [new Option(standardFontLabel(all), 'system')];
  if (popular.length) parts.push(group('★ Beliebte Chat-Schriftarten', popular));
  parts.push(group(`Installiert (${all.length} Schriftarten)`, all));
  select.replaceChildren(...parts);
  // A stored font the list lacks leaves nothing selected, and stays stored.
  select.dataset.stored = typeof stored === 'string' && stored ? stored : 'system';
  select.value = select.dataset.stored;
}

export async function loadSystemFonts(stored, select = document.getElementById('optFontFamily')) {
  let fonts;
  try {
    fonts = await getInstalledFonts();
  } catch (error) {
    console.warn('System-Schriftarten konnten nicht geladen werden:', error);
    return;
  }
  if (!select || !Array.isArray(fonts)) return;
  const names = fonts.filter((f) => typeof f === 'string' && f.trim());
  if (names.length) fillFontList(select, names, stored);
}
