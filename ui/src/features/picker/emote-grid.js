// Which tiles the emote picker shows for a tab and a search text.
export const PICKER_TABS = Object.freeze(['all', 'gifs', 'smilies']);

export function isAnimatedFile(file) {
  return /\.gif$/i.test(file);
}

// [{code, file}] in the catalogue's order, longest code first. A still picture
// stands once, under the first of its codes that passes the filters; an
// animation stands under every code.
export function emoteTiles({ map, sortedKeys }, tab, search) {
  const wanted = String(search ?? '').toLowerCase();
  const seen = new Set();
  const tiles = [];
  for (const code of sortedKeys) {
    const file = map[code];
    if (typeof file !== 'string') continue;
    const animated = isAnimatedFile(file);
    if ((tab === 'gifs' && !animated) || (tab === 'smilies' && animated)) continue;
    if (wanted && !code.toLowerCase().includes(wanted) && !file.toLowerCase().includes(wanted)) continue;
    if (!animated) {
      if (seen.has(file)) continue;
      seen.add(file);
    }
    tiles.push({ code, file });
  }
  return tiles;
}

// The input line after a pick: a blank before the emote unless the line is
// empty or already ends in one, and a blank after it.
export function lineWithEmote(value, token) {
  const gap = value && !/\s$/u.test(value) ? ' ' : '';
  return `${value}${gap}${token} `;
}

// The tile a key moves to in a grid of `count` tiles, `columns` wide; null for
// keys that do not move, -1 for leaving the grid upwards.
export function tileAfterKey(key, index, count, columns) {
  const last = count - 1;
  switch (key) {
    case 'ArrowRight':
      return Math.min(index + 1, last);
    case 'ArrowLeft':
      return Math.max(index - 1, 0);
    case 'ArrowDown':
      return index + columns <= last ? index + columns : index;
    case 'ArrowUp':
      return index - columns >= 0 ? index - columns : -1;
    case 'Home':
      return 0;
    case 'End':
      return last;
    default:
      return null;
  }
}
