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
    [{ conversation: '#garten', ts: 0, id: 0, newer: false, limit: 200 }],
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

// A kept conversation of 1500 lines, paged as the core pages it: by time, then
// by the order kept; a place of id 0 stands before the lines of its millisecond.
function keptConversation() {
  const base = Date.now() - 3 * 3600 * 1000;
  const lines = Array.from({ length: 1500 }, (_, i) => ({
    id: i + 1,
    channel: '#garten',
    nick: 'anna',
    text: `Zeile ${i + 1}`,
    type: 'normal',
    ts: base + i * 1000,
  }));
  window.__answer = (command, args) => {
    if (command !== 'history_lines') return undefined;
    const at = (line) => [line.ts, line.id];
    const less = (a, b) => a[0] < b[0] || (a[0] === b[0] && a[1] < b[1]);
    const place = [args.ts, args.id];
    if (args.ts === 0) return lines.slice(-args.limit);
    if (args.newer) return lines.filter((l) => less(place, at(l))).slice(0, args.limit);
    return lines.filter((l) => less(at(l), place)).slice(-args.limit);
  };
}

test('scrolling back pages through the kept lines within the cap of rows, and down again to the live ones', async () => {
  const page = await openChat(suite.browser.context, suite.server.url, {
    responses,
    viewport: { width: 1280, height: 700 },
    beforeLoad: (p) => p.addInitScript(keptConversation),
  });
  await emit(page, connected, ['irc-channel-joined', { connection_id: 1, channel: '#garten' }]);
  await emit(page, message('#garten', 'bob', 'live eins'));
  await page.waitForFunction(() => document.querySelector('#chatContainer')?.textContent.includes('live eins'));
  const texts = () => rowTexts(page);
  const lastAsked = async () => (await invokes(page, 'history_lines')).at(-1).args;

  // Only the listener's scrolling pages: the view jumping to its top by itself
  // (a redraw) fetches nothing.
  await page.evaluate(() => (document.querySelector('#chatContainer').scrollTop = 0));
  await page.waitForTimeout(200);
  assert.equal((await invokes(page, 'history_lines')).length, 1, 'only the restore asked');
  await page.evaluate(() => (document.querySelector('#chatContainer').scrollTop = 1e6));

  // Scrolls to an edge and waits for the page that comes: the rows change, and
  // the row that stood at that edge stays where it was on screen.
  const toEdge = async (edge) => {
    const before = await page.evaluate((top) => {
      const view = document.querySelector('#chatContainer');
      const all = view.querySelectorAll('.chat-msg');
      const row = top ? all[0] : all[all.length - 1];
      const place = () => row.getBoundingClientRect().top;
      view.dispatchEvent(new WheelEvent('wheel', { deltaY: top ? -1000 : 1000 }));
      view.scrollTop = top ? 0 : view.scrollHeight;
      const signature = `${all.length}|${all[0].textContent}|${row.textContent}`;
      return { text: row.querySelector('.msg-text').textContent, top: place(), signature };
    }, edge === 'top');
    await page.waitForFunction(
      (old) => {
        const all = document.querySelectorAll('#chatContainer > .chat-msg');
        const row = old.top ? all[0] : all[all.length - 1];
        return `${all.length}|${all[0].textContent}|${row.textContent}` !== old.signature;
      },
      { signature: before.signature, top: edge === 'top' },
    );
    const rowTop = (text) =>
      [...document.querySelectorAll('#chatContainer > .chat-msg')]
        .find((row) => row.querySelector('.msg-text').textContent === text)
        ?.getBoundingClientRect().top;
    // The view holds the row for at most 30 frames while the new rows above it take their heights.
    await page.evaluate(
      () =>
        new Promise((done) => {
          let frames = 0;
          const next = () => (++frames >= 35 ? done() : requestAnimationFrame(next));
          requestAnimationFrame(next);
        }),
    );
    const after = await page.evaluate(rowTop, before.text);
    assert.ok(Math.abs(after - before.top) <= 1, `${before.text} stayed at ${before.top}, not ${after}`);
  };

  await toEdge('top');
  assert.deepEqual(
    { id: (await lastAsked()).id, newer: (await lastAsked()).newer, limit: (await lastAsked()).limit },
    { id: 1301, newer: false, limit: 200 },
  );
  assert.equal((await texts())[0], 'Zeile 1101');
  assert.equal((await texts()).length, 401);
  assert.equal(await page.isVisible('#btnNewMessages'), false);

  // Beyond the cap the newest rows leave the view; new lines wait behind the button.
  for (let i = 0; i < 3; i++) await toEdge('top');
  let shown = await texts();
  assert.equal(shown.length, 1000);
  assert.deepEqual([shown[0], shown.at(-1)], ['Zeile 501', 'Zeile 1500']);
  assert.equal(await page.isVisible('#btnNewMessages'), true);
  await emit(page, message('#garten', 'bob', 'live zwei'));
  await page.waitForTimeout(100);
  assert.equal((await texts()).includes('live zwei'), false);

  // Back to the first kept line; there is nothing before it.
  for (let i = 0; i < 3; i++) await toEdge('top');
  assert.deepEqual([(await texts())[0], (await texts()).at(-1)], ['Zeile 1', 'Zeile 1000']);
  const asked = (await invokes(page, 'history_lines')).length;
  const wheelTo = (top) =>
    page.evaluate((to) => {
      const view = document.querySelector('#chatContainer');
      view.dispatchEvent(new WheelEvent('wheel', { deltaY: -100 }));
      view.scrollTop = to;
    }, top);
  await wheelTo(0);
  await page.waitForFunction((n) => window.__invokes.filter((i) => i.command === 'history_lines').length > n, asked);
  await wheelTo(10);
  await wheelTo(0);
  await page.waitForTimeout(100);
  assert.equal((await invokes(page, 'history_lines')).length, asked + 1, 'no page is asked for once none is left');
  assert.equal((await texts())[0], 'Zeile 1');

  // Down again: pages of newer kept lines, then the live lines, and the view follows new ones.
  await toEdge('bottom');
  assert.deepEqual({ id: (await lastAsked()).id, newer: (await lastAsked()).newer }, { id: 1000, newer: true });
  await toEdge('bottom');
  await toEdge('bottom');
  shown = await texts();
  assert.equal(shown.length, 1000);
  assert.deepEqual(shown.slice(-3), ['Zeile 1500', 'live eins', 'live zwei']);
  assert.equal(await page.isVisible('#btnNewMessages'), false);
  await emit(page, message('#garten', 'bob', 'live drei'));
  await page.waitForFunction(() => document.querySelector('#chatContainer').textContent.includes('live drei'));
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
