// The kept history on the page, in real Chromium with the scripted core: earlier
// lines when a tab opens, played-back lines, the search across every kept
// conversation, and the settings that bound it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openChat, emit, invokes, CHAT_ROWS } from '../testing/page-harness.js';
import { usePageSuite } from '../testing/page-suite.js';

const suite = usePageSuite();

const yesterday = Date.now() - 24 * 3600 * 1000;
const stored = [
  {
    id: 1,
    channel: '#garten',
    nick: 'Jörg',
    text: 'Guten Abend',
    type: 'normal',
    ts: yesterday,
    msgid: 'm1',
    server_time: true,
  },
  { id: 2, channel: '#garten', nick: null, text: '→ anna hat #garten betreten.', type: 'system', ts: yesterday + 1000 },
  { id: 3, channel: '#garten', nick: 'anna', text: 'ich hör Radio', type: 'normal', ts: yesterday + 2000 },
];
const responses = {
  load_app_config: { value: JSON.stringify({ directNick: 'ich', notifyDesktop: true }) },
  history_lines: { value: stored },
  history_search: {
    value: [
      {
        id: 1,
        channel: '#garten',
        nick: 'Jörg',
        text: 'Guten Abend',
        type: 'normal',
        ts: yesterday,
        parts: [
          { text: 'Guten ', hit: false },
          { text: 'Abend', hit: true },
        ],
      },
    ],
  },
  history_around: { value: stored },
};

const connected = [
  'irc-status',
  { connection_id: 1, connected: true, connecting: false, nick: 'ich', host: 'irc.test' },
];
const message = (channel, nick, text, extra = {}) => [
  'irc-message',
  { connection_id: 1, channel, nick, text, time: '12:00', type: 'normal', ...extra },
];
const rowTexts = (page) => page.$$eval(CHAT_ROWS, (rows) => rows.map((r) => r.querySelector('.msg-text')?.textContent));

test('a tab shows its earlier lines, marked and read; played-back lines are shown once and never announced', async () => {
  const page = await openChat(suite.browser.context, suite.server.url, { responses });
  await page.waitForFunction((sel) => document.querySelectorAll(sel).length >= 3, CHAT_ROWS);
  assert.deepEqual(
    (await invokes(page, 'history_lines')).map((i) => i.args),
    [{ conversation: '#garten', before: 0, limit: 200 }],
  );
  assert.equal(await page.$$eval(`${CHAT_ROWS}.restored-msg`, (r) => r.length), 3);
  assert.equal(await page.$('.history-sep'), null, 'no divider before a new line came');
  assert.equal(await page.$eval('#chatContainer > .chat-sep:first-child', (s) => s.textContent), 'Gestern');

  await emit(
    page,
    connected,
    ['irc-channel-joined', { connection_id: 1, channel: '#garten' }],
    // The bouncer plays back a line already kept, then one that was missed.
    message('#garten', 'Jörg', 'Guten Abend', { ts: yesterday, msgid: 'm1', playback: true }),
    message('#garten', 'ich', 'ich, Abend', { ts: yesterday + 3000, playback: true }),
    message('#garten', 'bob', 'jetzt live'),
  );
  await page.waitForFunction(() => document.querySelector('#chatContainer')?.textContent.includes('jetzt live'));
  const texts = await rowTexts(page);
  assert.equal(texts.filter((t) => t === 'Guten Abend').length, 1, 'the played-back copy is not shown again');
  assert.equal(await page.$eval('.history-sep', (s) => s.textContent), 'Frühere Nachrichten');
  // The divider stands right after the last earlier line.
  assert.equal(
    await page.$eval('.history-sep', (s) => s.previousElementSibling.querySelector('.msg-text').textContent),
    'ich hör Radio',
  );

  // In a background tab a played-back mention counts nothing and calls no one; a live one does.
  await emit(page, message('anna', 'anna', 'ich, bist du da?', { ts: yesterday + 5000, playback: true }));
  await page.waitForSelector('#channelList .channel-tab[data-target="anna"]');
  assert.equal(await page.$('#channelList .channel-tab[data-target="anna"] .chan-badge'), null);
  assert.deepEqual(await invokes(page, 'show_toast'), []);
  await emit(page, message('anna', 'anna', 'ich, hallo?'));
  await page.waitForSelector('#channelList .channel-tab[data-target="anna"] .chan-badge');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('searching every kept conversation: hits with their marks, one chosen among the lines around it', async () => {
  const page = await openChat(suite.browser.context, suite.server.url, { responses });
  await page.keyboard.press('Control+f');
  await page.waitForSelector('#chatSearch:not([hidden])');
  await page.check('#chatSearchAll');
  await page.fill('#chatSearchInput', 'abend von:Jörg in:#garten');
  await page.waitForSelector('#historyResults:not([hidden]) .history-hit');
  assert.deepEqual((await invokes(page, 'history_search')).at(-1).args, {
    words: 'abend',
    conversation: '#garten',
    nick: 'Jörg',
    limit: 100,
  });
  assert.equal(await page.$eval('.history-hit mark', (m) => m.textContent), 'Abend');
  assert.equal(await page.textContent('#chatSearchCount'), '1 Treffer');

  // From the field into the hits and onto one, with the keyboard.
  await page.focus('#chatSearchInput');
  await page.keyboard.press('ArrowDown');
  assert.equal(await page.evaluate(() => document.activeElement.className), 'history-hit');
  await page.keyboard.press('Enter');
  await page.waitForSelector('.history-context');
  assert.deepEqual((await invokes(page, 'history_around')).at(-1).args, { id: 1, count: 8 });
  assert.equal(await page.$eval('.history-context-hit .history-hit-text', (t) => t.textContent), 'Guten Abend');
  assert.equal(await page.$$eval('.history-context-line', (l) => l.length), 3);
  assert.equal(await page.evaluate(() => document.activeElement.className), 'history-back');
  await page.keyboard.press('Enter');
  await page.waitForSelector('.history-hit');

  await page.keyboard.press('Escape');
  await page.focus('#chatSearchInput');
  await page.keyboard.press('Escape');
  assert.equal(await page.isVisible('#historyResults'), false);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the settings bound the history; deleting it all takes a second press', async () => {
  const page = await openChat(suite.browser.context, suite.server.url, { responses });
  assert.deepEqual((await invokes(page, 'history_configure')).at(-1).args, {
    channels: true,
    private_chats: true,
    days: 30,
    lines: 50000,
  });
  await page.click('#btnSettings');
  await page.waitForSelector('#settingsModal[open]');
  await page.click('[data-tab-target="secGeneral"]');
  await page.click('#optHistoryPrivate');
  await page.fill('#optHistoryDays', '7');
  await page.click('#btnSaveSettings');
  await page.waitForFunction(() => window.__invokes.filter((i) => i.command === 'history_configure').length >= 2);
  assert.deepEqual((await invokes(page, 'history_configure')).at(-1).args, {
    channels: true,
    private_chats: false,
    days: 7,
    lines: 50000,
  });

  await page.click('#btnSettings');
  await page.click('[data-tab-target="secGeneral"]');
  await page.click('#btnClearHistory');
  assert.equal(await page.textContent('#btnClearHistory'), 'Wirklich alles löschen?');
  assert.deepEqual(await invokes(page, 'history_clear'), []);
  await page.click('#btnClearHistory');
  await page.waitForFunction(() => window.__invokes.some((i) => i.command === 'history_clear'));
  assert.equal(await page.textContent('#historyStatus'), 'Der gespeicherte Verlauf wurde gelöscht.');
  assert.equal(await page.textContent('#btnClearHistory'), 'Gesamten Verlauf löschen');
  assert.deepEqual(page.errors, []);
  await page.close();
});
