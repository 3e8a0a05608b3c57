// Addressing another nick from a menu: "@nick " at the end of the input line.
import { inputField, focusInputAtEnd } from '../input/index.js';

export function addressNick(nick) {
  const field = inputField();
  if (!field) return;
  const value = field.value;
  const gap = value && !/\s$/u.test(value) ? ' ' : '';
  field.value = `${value}${gap}@${nick} `;
  focusInputAtEnd();
}
