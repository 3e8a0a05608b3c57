// What the update pane says about the core's answers.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { describeUpdate, installLabel, updateChannelOf, platformText } from '../src/features/updates/update-text.js';

test('describeUpdate: the four cases, the channel named by its label or as it is', () => {
  const cases = [
    {
      info: { channel: 'beta', current: '0.3.26', latest: null, compare: 0 },
      want: {
        text: 'Im Kanal „Beta“ gibt es noch keine Version für dieses System. Installiert: 0.3.26.',
        kind: 'neutral',
        offer: false,
      },
    },
    {
      info: { channel: 'stable', current: '0.3.26', latest: '0.10.0', compare: 1 },
      want: { text: 'Neue Version 0.10.0 im Kanal „Stabil“ verfügbar (installiert: 0.3.26).', kind: 'ok', offer: true },
    },
    {
      info: { channel: 'stable', current: '0.3.26', latest: '0.3.26', compare: 0 },
      want: { text: 'Du hast die aktuelle Version 0.3.26 (Kanal „Stabil“).', kind: 'ok', offer: false },
    },
    {
      info: { channel: 'nightly', current: '0.4.0', latest: '0.3.1', compare: -1 },
      want: {
        text: 'Der Kanal „nightly“ hat nur die ältere Version 0.3.1 (installiert: 0.4.0). Eine Installation wäre ein Downgrade; neuere Funktionen gehen dabei verloren, deine Einstellungen bleiben erhalten.',
        kind: 'warning',
        offer: true,
      },
    },
  ];
  for (const { info, want } of cases) assert.deepEqual(describeUpdate(info), want, JSON.stringify(info));
  assert.equal(installLabel({ latest: '0.3.1', compare: -1 }), 'Downgrade auf 0.3.1 installieren');
  assert.equal(installLabel({ latest: '0.10.0', compare: 1 }), 'Version 0.10.0 installieren');
});

test('the channel in use is beta only when chosen exactly; systems by name', () => {
  const channels = [undefined, 'Beta', 'stable', 'beta'].map((updateChannel) => updateChannelOf({ updateChannel }));
  assert.deepEqual(channels, ['stable', 'stable', 'stable', 'beta']);
  assert.deepEqual(
    [
      { os: 'linux', arch: 'aarch64' },
      { os: 'macos', arch: 'arm64' },
      { os: 'haiku', arch: 'x86' },
    ].map(platformText),
    ['Linux (aarch64)', 'macOS (arm64)', 'haiku (x86)'],
  );
});
