import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { subscribe, notify } from '../src/model/changes.js';
import { state, resetState, openTab, selectTab, clearTabMessages } from '../src/model/state.js';
import {
  currentSettings,
  changeSettings,
  freshDefaults,
  setCurrentSettings,
  persistConfigToFileAndStorage,
} from '../src/model/settings.js';
import { setIgnored, toggleIgnore } from '../src/model/ignore-list.js';
import { isIgnoredNick } from '../src/model/message-store.js';

const TOPICS = ['tab-opened', 'tab-selected', 'tab-cleared', 'settings', 'settings-saved'];
let heard;
let subscriptions;

beforeEach(() => {
  resetState();
  setCurrentSettings(freshDefaults());
  heard = [];
  subscriptions = TOPICS.map((topic) => subscribe(topic, (...args) => heard.push([topic, ...args])));
});

afterEach(() => {
  for (const unsubscribe of subscriptions) unsubscribe();
});

test('listeners hear a topic in the order they subscribed, until they leave; one that joins meanwhile waits', () => {
  const order = [];
  const leaveFirst = subscribe('probe', (a, b, c) => order.push(['first', a, b, c]));
  const leaveSecond = subscribe('probe', function joinLate() {
    order.push(['second']);
    subscribe('probe', () => order.push(['late']));
  });
  notify('probe', 1, 'zwei', null);
  leaveFirst();
  leaveSecond();
  notify('probe');
  assert.deepEqual(order, [['first', 1, 'zwei', null], ['second'], ['late']]);
});

test('the model announces what its update functions change', () => {
  const cases = [
    {
      name: 'a new tab is announced once, a known one not at all',
      run: () => {
        openTab('#neu');
        openTab('#neu');
        openTab('#garten');
      },
      expect: [['tab-opened', '#neu', undefined, undefined]],
    },
    {
      name: 'selecting reads the counters and hands on the first unread line',
      run: () => {
        const tab = openTab('#musik');
        const first = { text: 'erste' };
        Object.assign(tab, { firstUnread: first, unread: 3, mentions: 1, alerts: 2 });
        heard = [];
        selectTab('#musik');
        assert.equal(state.currentChannel, '#musik');
        assert.deepEqual([tab.unread, tab.mentions, tab.alerts, tab.firstUnread], [0, 0, 0, null]);
        return first;
      },
      expect: (first) => [['tab-selected', '#musik', first, undefined]],
    },
    {
      name: 'clearing empties an open tab; an unknown tab stays unknown and silent',
      run: () => {
        state.channels.get('#garten').messages.push({ text: 'alt' });
        clearTabMessages('#garten');
        clearTabMessages('#fehlt');
        assert.deepEqual(state.channels.get('#garten').messages, []);
        assert.equal(state.channels.has('#fehlt'), false);
      },
      expect: [['tab-cleared', '#garten', undefined, undefined]],
    },
    {
      name: 'a settings change keeps the record and names the changed values',
      run: () => {
        const record = currentSettings();
        changeSettings({ fontSize: 18 });
        assert.equal(currentSettings(), record);
        assert.equal(record.fontSize, 18);
      },
      expect: [['settings', { fontSize: 18 }, undefined, undefined]],
    },
  ];
  for (const c of cases) {
    heard = [];
    const result = c.run();
    assert.deepEqual(heard, typeof c.expect === 'function' ? c.expect(result) : c.expect, c.name);
  }
});

test('a save is announced before the core has answered', async () => {
  const saving = persistConfigToFileAndStorage();
  assert.deepEqual(heard, [['settings-saved', currentSettings(), undefined, undefined]]);
  await saving;
});

test('the ignore list: a nick is added and taken off once, in lower case; the own nick never', () => {
  state.currentNick = 'Ich';
  assert.equal(setIgnored('Anna', true), true);
  assert.equal(setIgnored('ANNA', true), false);
  assert.equal(isIgnoredNick('anna'), true);
  toggleIgnore('Anna');
  toggleIgnore('ich');
  assert.equal(isIgnoredNick('Anna'), false);
  assert.deepEqual(currentSettings().ignoredNicks, []);
  assert.deepEqual(
    heard.filter(([topic]) => topic === 'settings').map(([, patch]) => patch.ignoredNicks),
    [['anna'], []],
  );
  assert.deepEqual(
    state.channels.get(state.currentChannel).messages.map((m) => m.text),
    ['🔊 Anna wird nicht mehr ignoriert.'],
  );
});
