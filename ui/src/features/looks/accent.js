// The accent's two colours: a table accent, or the user's own colour with a
// second colour that follows it while the user leaves it automatic.
import { ACCENTS, DEFAULT_CUSTOM_ACCENT } from '../../ground/color/schemes.js';
import { BLACK, HEX_COLOR, mixHex } from '../../ground/color/color.js';

export { HEX_COLOR } from '../../ground/color/color.js';

const validColor = (value) => typeof value === 'string' && HEX_COLOR.test(value);

// The colour mixed 30 % towards black.
export function autoSecondAccent(color) {
  return mixHex(validColor(color) ? color : DEFAULT_CUSTOM_ACCENT, BLACK, 0.3);
}

// [main, second] for an accent id (already known to be valid).
export function resolveAccent(id, own, ownSecond) {
  if (id === 'custom') {
    const main = validColor(own) ? own.toLowerCase() : DEFAULT_CUSTOM_ACCENT;
    return [main, validColor(ownSecond) ? ownSecond.toLowerCase() : autoSecondAccent(main)];
  }
  const accent = ACCENTS.find((a) => a.id === id);
  return [accent.main, accent.second];
}
