// The settings record: loading, switches, choices and the NickServ map.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { defaultSettings } from '../src/model/settings.js';
import { settingsFromText, removeLegacyKeys } from '../src/model/settings-load.js';
import { switchOn, choiceOf } from '../src/model/choices.js';
import { buildNickservMap } from '../src/model/nickserv-map.js';

const loads = [
  { name: 'missing file', text: undefined, want: {} },
  { name: 'empty text', text: '  ', want: {} },
  { name: 'broken JSON', text: '{"directNick": "anna"', want: {} },
  { name: 'a list is no record', text: '["directNick"]', want: {} },
  {
    name: 'stored values win, unknown keys stay',
    text: '{"directNick":"anna","fontSize":18,"futureKey":{"a":1}}',
    want: { directNick: 'anna', fontSize: 18, futureKey: { a: 1 } },
  },
  { name: 'znc stays znc', text: '{"activeConnection":"znc"}', want: { activeConnection: 'znc' } },
  { name: 'any other kind loads as direct', text: '{"activeConnection":"ZNC"}', want: { activeConnection: 'direct' } },
  { name: 'kind null loads as direct', text: '{"activeConnection":null}', want: { activeConnection: 'direct' } },
  {
    name: 'lists and maps of the wrong shape load empty',
    text: '{"ignoredNicks":"bob","nickColors":["#ff0000"],"nickNotes":null}',
    want: { ignoredNicks: [], nickColors: {}, nickNotes: {} },
  },
  {
    name: 'valid lists and maps are kept',
    text: '{"ignoredNicks":["bob"],"nickColors":{"bob":"#ff0000"},"nickNotes":{"bob":"nett"}}',
    want: { ignoredNicks: ['bob'], nickColors: { bob: '#ff0000' }, nickNotes: { bob: 'nett' } },
  },
];

for (const c of loads) {
  test(`settingsFromText: ${c.name}`, () => {
    const record = settingsFromText(c.text);
    assert.deepEqual(record, { ...structuredClone({ ...defaultSettings }), ...c.want });
  });
}

test('settingsFromText: a stored "__proto__" changes no prototype and records share no lists', () => {
  const record = settingsFromText('{"__proto__":{"polluted":true},"directNick":"x"}');
  assert.equal(Object.getPrototypeOf(record), Object.prototype);
  assert.equal(record.polluted, undefined);
  assert.equal({}.polluted, undefined);
  record.ignoredNicks.push('bob');
  assert.deepEqual(settingsFromText('').ignoredNicks, []);
  assert.deepEqual(defaultSettings.ignoredNicks, []);
});

test('removeLegacyKeys removes both old keys and survives a refusing storage', () => {
  const removed = [];
  removeLegacyKeys({ removeItem: (key) => removed.push(key) });
  assert.deepEqual(removed, ['velmoirc_settings', 'velmoirc_last_nick']);
  removeLegacyKeys({
    removeItem() {
      throw new Error('SecurityError');
    },
  });
});

const switches = [
  // Default-on switches are on unless exactly false.
  ...['showMediaArea', 'animations', 'notifySound', 'updateAutoCheck'].flatMap((key) => [
    { key, value: undefined, want: true },
    { key, value: 0, want: true },
    { key, value: 'false', want: true },
    { key, value: false, want: false },
  ]),
  // Switches that reach outside the window are on only when exactly true.
  ...['alarmToast', 'notifyDesktop'].flatMap((key) => [
    { key, value: true, want: true },
    { key, value: 'true', want: false },
    { key, value: 1, want: false },
    { key, value: undefined, want: false },
  ]),
  // Other switches fall back to their default for anything but a boolean.
  { key: 'ircColors', value: 'nein', want: true },
  { key: 'ircColors', value: false, want: false },
  { key: 'glow', value: 1, want: false },
  { key: 'glow', value: true, want: true },
];

test('switch semantics', () => {
  for (const c of switches) assert.equal(switchOn({ [c.key]: c.value }, c.key), c.want, `${c.key}=${c.value}`);
});

test('an enumerated value outside its list reads as the default', () => {
  assert.equal(choiceOf({ theme: 'midnight' }, 'theme'), 'midnight');
  assert.equal(choiceOf({ theme: 'neon' }, 'theme'), 'dark');
  assert.equal(choiceOf({ emoteSize: '34' }, 'emoteSize'), 26);
  assert.equal(choiceOf({ uiScale: 125 }, 'uiScale'), 125);
  assert.equal(choiceOf({}, 'chatLayout'), 'classic');
});

const nickserv = [
  {
    name: 'umlaut nick with password, key spelled out in lower case',
    settings: { directNick: ' Jörg ', directPass: 'geheim', activeConnection: 'znc' },
    want: { joerg: 'geheim' },
  },
  {
    name: 'stored map is copied and the own entry wins',
    settings: { directNick: 'Anna', directPass: 'neu', nickservPasswords: { anna: 'alt', bob: 'b' } },
    want: { anna: 'neu', bob: 'b' },
  },
  { name: 'no password, no entry', settings: { directNick: 'Anna', directPass: '' }, want: {} },
  { name: 'no nick, no entry', settings: { directNick: '  ', directPass: 'x' }, want: {} },
  {
    name: 'a stored map of the wrong shape or with non-text values is left out',
    settings: { nickservPasswords: { a: 1, b: 'ok' } },
    want: { b: 'ok' },
  },
  { name: 'a list is no map', settings: { nickservPasswords: ['x'] }, want: {} },
];

for (const c of nickserv) {
  test(`buildNickservMap: ${c.name}`, () => {
    assert.deepEqual(buildNickservMap(c.settings), c.want);
  });
}
