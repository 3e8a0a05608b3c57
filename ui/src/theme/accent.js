// The own accent's second colour when the user leaves it automatic.
import { DEFAULT_CUSTOM_ACCENT } from './schemes.js';

export const HEX_COLOR = /^#[0-9a-f]{6}$/iu;

// The colour mixed 30 % towards black.
export function autoSecondAccent(color) {
  const base = HEX_COLOR.test(color ?? '') ? color : DEFAULT_CUSTOM_ACCENT;
  const channels = [1, 3, 5].map((i) => Math.round(parseInt(base.slice(i, i + 2), 16) * 0.7));
  return `#${channels.map((c) => c.toString(16).padStart(2, '0')).join('')}`;
}
