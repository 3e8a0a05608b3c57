// Export and import of settings between installations.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { defaultSettings } from '../src/model/settings.js';
import { exportSettingsText, parseSettingsTransfer, importedText } from '../src/features/settings/transfer.js';

const wrap = (settings, extra = {}) => JSON.stringify({ app: 'VelmoChat', format: 1, settings, ...extra });

test('export holds the transferable keys and never credentials or connection data', () => {
  const record = {
    ...structuredClone({ ...defaultSettings }),
    directPass: 'pw-direct',
    zncPass: 'pw-znc',
    zncUser: 'me/net',
    directNick: 'Anna',
    nickservPasswords: { anna: 'pw-ns' },
    channelKeys: { '#geheim': 'key-x' },
    alarmAudio: 'data:audio/mpeg;base64,AAAA',
    theme: 'midnight',
    customFont: undefined,
  };
  const text = exportSettingsText(record);
  assert.match(text, /^\{\n {2}"app": "VelmoChat",\n {2}"format": 1,\n {2}"settings": \{\n/u);
  for (const secret of ['pw-direct', 'pw-znc', 'me/net', 'Anna', 'pw-ns', 'key-x', 'AAAA']) {
    assert.ok(!text.includes(secret), secret);
  }
  const { settings } = JSON.parse(text);
  for (const key of [
    'directPass',
    'zncPass',
    'nickservPasswords',
    'channelKeys',
    'zncUser',
    'directNick',
    'alarmAudio',
  ]) {
    assert.ok(!(key in settings), key);
  }
  assert.equal(settings.theme, 'midnight');
  assert.ok(!('customFont' in settings), 'undefined values are left out');
  // What is exported imports again unchanged.
  const back = parseSettingsTransfer(text);
  assert.equal(back.count, Object.keys(settings).length);
  assert.deepEqual(back.values, settings);
});

const errors = [
  { name: 'not JSON', text: 'hallo', want: 'Der Text ist kein gültiger Export.' },
  { name: 'empty text', text: '', want: 'Der Text ist kein gültiger Export.' },
  { name: 'a list', text: '[]', want: 'Das ist kein VelmoChat-Export.' },
  { name: 'other app', text: wrap({ glow: true }, { app: 'velmochat' }), want: 'Das ist kein VelmoChat-Export.' },
  { name: 'settings missing', text: '{"app":"VelmoChat"}', want: 'Das ist kein VelmoChat-Export.' },
  { name: 'settings a list', text: wrap([true]), want: 'Das ist kein VelmoChat-Export.' },
  {
    name: 'nothing valid',
    text: wrap({ glow: 'ja', directPass: 'x' }),
    want: 'Der Export enthält keine gültigen Einstellungen.',
  },
];

for (const c of errors) {
  test(`import error: ${c.name}`, () => {
    assert.deepEqual(parseSettingsTransfer(c.text), { error: c.want });
  });
}

test('import: text 16, number 125 and an unknown theme import one key; format is not looked at', () => {
  const result = parseSettingsTransfer(wrap({ fontSize: '16', uiScale: 125, theme: 'neon' }, { format: 99 }));
  assert.deepEqual(result, { values: { uiScale: 125 }, count: 1 });
  assert.equal(importedText(result.count), '1 Einstellungen importiert und gespeichert.');
});

const checks = [
  ['boolean', { glow: true, animations: 'true', alarmToast: 0 }, { glow: true }],
  [
    'one of, same type',
    { emoteSize: 34, lineHeight: 'cozy', uiScale: '125', accent: 'custom' },
    { emoteSize: 34, lineHeight: 'cozy', accent: 'custom' },
  ],
  ['integer bounds', { fontSize: 30 }, { fontSize: 30 }],
  ['integer too big', { fontSize: 31, glow: false }, { glow: false }],
  ['integer not whole', { fontSize: 14.5, glow: false }, { glow: false }],
  ['text trimmed', { customFont: '  Fira Sans  ' }, { customFont: 'Fira Sans' }],
  ['text too long', { customFont: 'x'.repeat(101), glow: false }, { glow: false }],
  ['hex lower-cased', { customAccent: '#FFAA00', customAccent2: '' }, { customAccent: '#ffaa00', customAccent2: '' }],
  ['hex invalid', { customAccent: 'red', customAccent2: '#12345', glow: false }, { glow: false }],
  ['string list drops bad entries', { ignoredNicks: ['bob', 'x'.repeat(65), 'eve'] }, { ignoredNicks: ['bob', 'eve'] }],
  ['string list over 1000 dropped', { ignoredNicks: Array(1001).fill('a'), glow: false }, { glow: false }],
  ['string list of 1000 kept', { alarmNicks: Array(1000).fill('a') }, { alarmNicks: Array(1000).fill('a') }],
  ['string list entries empty or not text', { alarmNicks: ['', 7, null, 'ok'] }, { alarmNicks: ['ok'] }],
  [
    'map values checked, long keys skipped',
    { nickColors: { bob: '#AABBCC', eve: 'blue', ['k'.repeat(65)]: '#000000' } },
    { nickColors: { bob: '#aabbcc' } },
  ],
  ['map of notes', { nickNotes: { bob: ' nett ', eve: 'x'.repeat(2001) } }, { nickNotes: { bob: 'nett' } }],
  ['map that is a list', { nickColors: ['#000000'], glow: false }, { glow: false }],
  ['not transferable keys ignored', { directPass: 'x', zncHost: 'h', debugMode: true, glow: true }, { glow: true }],
];

for (const [name, settings, want] of checks) {
  test(`import check: ${name}`, () => {
    assert.deepEqual(parseSettingsTransfer(wrap(settings)).values, want);
  });
}

test('import: a map with "__proto__" or too many entries', () => {
  const proto = parseSettingsTransfer(
    '{"app":"VelmoChat","settings":{"nickColors":{"__proto__":"#000000","a":"#000000"}}}',
  );
  assert.deepEqual(Object.keys(proto.values.nickColors), ['a']);
  assert.equal(Object.getPrototypeOf(proto.values.nickColors), Object.prototype);
  const big = Object.fromEntries(Array.from({ length: 5001 }, (_, i) => [`n${i}`, '#000000']));
  assert.deepEqual(parseSettingsTransfer(wrap({ nickColors: big, glow: true })).values, { glow: true });
});
