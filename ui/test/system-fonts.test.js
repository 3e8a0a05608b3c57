// The standard entry of the font list names the family the standard stack uses.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { standardFontLabel } from '../src/features/layout/system-fonts.js';

const cases = [
  { name: 'Windows', installed: ['Arial', 'Segoe UI', 'Consolas'], want: 'Standard Sans (Segoe UI, System)' },
  { name: 'GNOME', installed: ['DejaVu Sans', 'Cantarell', 'Noto Sans'], want: 'Standard Sans (Cantarell, System)' },
  {
    name: 'Debian without desktop fonts',
    installed: ['DejaVu Sans Mono', 'dejavu sans'],
    want: 'Standard Sans (DejaVu Sans, System)',
  },
  { name: 'none of the stack', installed: ['Zeta Sans'], want: 'Standard Sans (System)' },
];
for (const c of cases) test(c.name, () => assert.equal(standardFontLabel(c.installed), c.want));
