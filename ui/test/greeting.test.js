// The greeting box's check before a greeting goes to the studio.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { checkGreeting } from '../src/features/greeting/greeting-text.js';

const NAME = 'Bitte gib deinen Namen ein.';
const TEXT = 'Bitte gib einen Gruß- oder Wunschtext ein.';

for (const c of [
  { name: 'both missing: the name is asked for first', input: ['', ''], want: { field: 'name', problem: NAME } },
  { name: 'a name of spaces is no name', input: [' \t ', 'Hallo'], want: { field: 'name', problem: NAME } },
  { name: 'a text of spaces is no text', input: ['Anna', '  \n '], want: { field: 'text', problem: TEXT } },
  {
    name: 'both given: sent trimmed',
    input: ['  Anna ', ' Grüße an alle!\n'],
    want: { name: 'Anna', text: 'Grüße an alle!' },
  },
]) {
  test(`greeting check: ${c.name}`, () => {
    assert.deepEqual(checkGreeting(...c.input), c.want);
  });
}
