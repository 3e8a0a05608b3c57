// The bundled page in real Chromium with a scripted core.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openChat, emit, invokes, CHAT_ROWS } from '../testing/page-harness.js';
import { usePageSuite } from '../testing/page-suite.js';

const suite = usePageSuite();

// A listener who has chosen a nick before: the page starts without the
// first-start dialog over the chat.
const RETURNING = { responses: { load_app_config: { value: JSON.stringify({ directNick: 'ich' }) } } };

const msg = (channel, nick, text, extra = {}) => [
  'irc-message',
  {
    connection_id: 1,
    channel,
    nick,
    text,
    time: '12:00',
    type: 'normal',
    ...extra,
  },
];
const status = (nick, extra = {}) => [
  'irc-status',
  { connection_id: 1, connected: true, connecting: false, nick, host: 'irc.test', ...extra },
];
const rowTexts = (page) =>
  page.$$eval(CHAT_ROWS, (rows) => rows.map((r) => r.querySelector('.msg-text')?.textContent ?? ''));

// Records when each row enters the view and whether it animates.
function watchRows(page) {
  return page.evaluate(() => {
    window.__rowLog = [];
    new MutationObserver((records) => {
      for (const r of records) {
        for (const n of r.addedNodes) {
          if (n.classList?.contains('chat-msg'))
            window.__rowLog.push({ at: performance.now(), animated: n.classList.contains('msg-in') });
        }
      }
    }).observe(document.getElementById('chatContainer'), { childList: true });
  });
}

test('start-up: app_ready after drawing, tabs and header from the state', async () => {
  const page = await openChat(suite.browser.context, suite.server.url);
  assert.equal((await invokes(page, 'app_ready')).length, 1);
  assert.ok((await invokes(page, 'load_emotes')).length === 1);
  assert.deepEqual(await page.$$eval('#channelList .channel-tab', (t) => t.map((e) => e.dataset.target)), [
    '#garten',
    '*server*',
  ]);
  assert.equal(await page.getAttribute('#channelList .channel-tab.active', 'aria-selected'), 'true');
  assert.match(await page.textContent('#headerTopic'), /^Verbinde mit [a-z0-9.-]+:6697\.\.\.$/);
  assert.equal(await page.textContent('#displayNick'), 'Nicht verbunden');
  assert.equal(await page.getAttribute('#chatContainer', 'role'), 'log');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a channel without a topic shows none once connected, never the start-up text', async () => {
  const page = await openChat(suite.browser.context, suite.server.url, {
    responses: { load_app_config: { value: JSON.stringify({ directNick: 'ich' }) } },
  });
  const topic = () => page.textContent('#headerTopic');
  await emit(page, ['irc-status', { connection_id: 1, connected: false, connecting: true, nick: 'ich' }]);
  assert.match(await topic(), /^Verbinde mit /);
  await emit(
    page,
    ['irc-status', { connection_id: 1, connected: true, connecting: false, nick: 'ich', host: 'irc.example' }],
    ['irc-channel-joined', { connection_id: 1, channel: '#garten' }],
  );
  assert.equal(await topic(), '');
  await page.click('#channelList .channel-tab[data-target="*server*"]');
  await page.click('#channelList .channel-tab[data-target="#garten"]');
  assert.equal(await topic(), '');
  await emit(page, ['irc-topic', { connection_id: 1, channel: '#garten', topic: 'Neues Thema' }]);
  assert.equal(await topic(), 'Neues Thema');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('three queued lines appear 100 ms apart; 45 in one bulk drain', async () => {
  const page = await openChat(suite.browser.context, suite.server.url);
  await watchRows(page);
  // The first row of a page pays for first-time layout; measure after it.
  await emit(page, msg('#garten', 'anna', 'vorweg'));
  await page.waitForFunction(() => window.__rowLog.length === 1);
  await page.waitForTimeout(150);
  await page.evaluate(() => {
    window.__rowLog = [];
  });
  await emit(page, ...[1, 2, 3].map((i) => msg('#garten', 'anna', `zeile ${i}`)));
  await page.waitForFunction(() => window.__rowLog.length === 3);
  const three = await page.evaluate(() => window.__rowLog);
  // Rows are logged when their drain has finished, so render time adds jitter on
  // a busy machine; the exact schedule is covered by the render-queue unit test.
  const gaps = [three[1].at - three[0].at, three[2].at - three[1].at];
  for (const gap of gaps) assert.ok(gap >= 50 && gap < 400, `gap ${gap}`);
  assert.ok(gaps[0] + gaps[1] >= 160, `gaps ${gaps}`);
  assert.ok(three.every((r) => r.animated));

  await page.waitForTimeout(150);
  await page.evaluate(() => {
    window.__rowLog = [];
  });
  await emit(page, ...Array.from({ length: 45 }, (_, i) => msg('#garten', 'bob', `masse ${i}`)));
  await page.waitForFunction(() => window.__rowLog.length === 45);
  const bulk = await page.evaluate(() => window.__rowLog);
  assert.ok(bulk[44].at - bulk[0].at < 5, 'all 45 rows in one drain');
  assert.ok(bulk.every((r) => !r.animated));
  assert.deepEqual((await rowTexts(page)).slice(-2), ['masse 43', 'masse 44']);
  await page.close();
});

test('twelve leaves fold into one activity line without an unread count', async () => {
  const page = await openChat(suite.browser.context, suite.server.url);
  const leaves = (channel) =>
    Array.from({ length: 12 }, (_, i) => [
      'irc-message',
      {
        connection_id: 1,
        channel,
        nick: null,
        text: `← gast${i + 1} hat ${channel} verlassen.`,
        time: '12:00',
        type: 'system',
      },
    ]);
  await emit(page, ...leaves('#garten'), ...leaves('#musik'));
  await page.waitForFunction(() =>
    document.querySelector('#chatContainer .activity-msg')?.textContent.includes('weitere'),
  );
  const texts = await rowTexts(page);
  assert.deepEqual(texts, [
    'Aktivität: ← gast1, ← gast2, ← gast3, ← gast4, ← gast5, ← gast6, ← gast7, ← gast8 und 4 weitere',
  ]);
  const musik = await page.$('#channelList .channel-tab[data-target="#musik"]');
  assert.ok(musik, 'the background channel got a tab');
  assert.equal(await musik.$('.chan-badge'), null);
  assert.doesNotMatch(await musik.getAttribute('class'), /has-unread/);
  await page.close();
});

test('duplicate msgid dropped, identical own lines both shown, older connection dropped', async () => {
  const page = await openChat(suite.browser.context, suite.server.url);
  await emit(
    page,
    ['irc-status', { connection_id: 4, connected: true, connecting: false, nick: 'Ich', host: 'irc.test' }],
    msg('#garten', 'anna', 'einmal', { connection_id: 4, msgid: 'abc', ts: Date.now() }),
    msg('#garten', 'anna', 'einmal', { connection_id: 4, msgid: 'abc', ts: Date.now() }),
    msg('#garten', 'Ich', 'doppelt', { connection_id: 4 }),
    msg('#garten', 'Ich', 'doppelt', { connection_id: 4 }),
    msg('#garten', 'alt', 'von gestern', { connection_id: 3 }),
    msg('#garten', 'ohne', 'ohne id', { connection_id: undefined }),
    ['irc-status', { connection_id: 3, connected: false, connecting: false, nick: 'Alt', host: '' }],
  );
  await page.waitForFunction(() => document.querySelectorAll('#chatContainer .chat-msg').length === 4);
  await page.waitForTimeout(300);
  assert.deepEqual(await rowTexts(page), ['einmal', 'doppelt', 'doppelt', 'ohne id']);
  assert.equal(await page.textContent('#displayNick'), 'Ich');
  assert.equal(await page.textContent('#statusText'), 'Verbunden (irc.test)');
  assert.equal(await page.$$eval('#chatContainer .own-msg', (r) => r.length), 2);
  await page.close();
});

test('day and "Neue Nachrichten" separators', async () => {
  const page = await openChat(suite.browser.context, suite.server.url, RETURNING);
  const now = Date.now();
  const yesterday = now - 24 * 3600 * 1000;
  await emit(
    page,
    status('Ich'),
    msg('#garten', 'anna', 'gestern', { ts: yesterday, msgid: 'g1' }),
    msg('#garten', 'bob', 'heute', { ts: now, msgid: 'h1' }),
    msg('#musik', 'cara', 'gelesen', { ts: now - 1000, msgid: 'm1' }),
  );
  await page.waitForFunction(() => document.querySelectorAll('#chatContainer .chat-msg').length === 2);
  const seq = await page.$$eval('#chatContainer > *', (els) =>
    els.map((e) =>
      e.className.includes('chat-sep') ? `[${e.textContent}]` : e.querySelector('.msg-text').textContent,
    ),
  );
  assert.deepEqual(seq, ['gestern', '[Heute]', 'heute']);

  // The first background line is the first row shown: no separator above it.
  await page.click('#channelList [data-target="#musik"]');
  assert.equal(await page.$$eval('#chatContainer .unread-sep', (s) => s.length), 0);
  await page.click('#channelList [data-target="#garten"]');
  await emit(
    page,
    msg('#musik', 'cara', 'neu 1', { ts: now, msgid: 'm2' }),
    msg('#musik', 'cara', 'neu 2', { ts: now, msgid: 'm3' }),
  );
  await page.click('#channelList [data-target="#musik"]');
  const musik = await page.$$eval('#chatContainer > *', (els) =>
    els.map((e) => (e.classList.contains('unread-sep') ? '[neu]' : e.querySelector('.msg-text')?.textContent)),
  );
  assert.deepEqual(musik, ['gelesen', '[neu]', 'neu 1', 'neu 2']);
  assert.equal(await page.textContent('#chatContainer .unread-sep'), 'Neue Nachrichten');
  await page.close();
});

test('unread and mention counters in a background tab, none in the server tab', async () => {
  const page = await openChat(suite.browser.context, suite.server.url, RETURNING);
  await emit(
    page,
    status('Ich'),
    msg('#musik', 'anna', 'hallo zusammen', { msgid: 'a' }),
    msg('#musik', 'bob', 'und ich auch?', { msgid: 'b' }),
    msg('*server*', 'NickServ', 'Hallo Ich', { type: 'notice' }),
    msg('#krimi', 'cara', 'nur text', { msgid: 'c' }),
  );
  const tab = (name) =>
    page.$eval(`#channelList [data-target="${name}"]`, (t) => ({
      cls: t.className,
      badges: [...t.querySelectorAll('.chan-badge')].map((b) => b.textContent),
      title: t.title,
    }));
  const musik = await tab('#musik');
  assert.deepEqual(musik.badges, ['@ 1']);
  assert.match(musik.cls, /has-unread/);
  assert.match(musik.cls, /has-mention/);
  assert.equal(musik.title, 'musik · 2 ungelesene Nachrichten · 1 Erwähnung');
  assert.deepEqual((await tab('#krimi')).badges, ['1']);
  const serverTab = await tab('*server*');
  assert.deepEqual(serverTab.badges, []);
  assert.doesNotMatch(serverTab.cls, /has-/);
  await page.click('#channelList [data-target="#musik"]');
  assert.deepEqual((await tab('#musik')).badges, []);
  await page.close();
});

test('a broken local emote picture is retried once from the remote address', async () => {
  const page = await openChat(suite.browser.context, suite.server.url, {
    responses: {
      load_emotes: {
        value: {
          base_url: `${suite.server.url}emotes-local/`,
          remote_base_url: `${suite.server.url}emotes-remote/`,
          emotes: { ':D': '1f603.png', NIX: 'missing.gif' },
        },
      },
    },
  });
  await page.waitForFunction(() => window.__invokes.some((i) => i.command === 'load_emotes'));
  await page.waitForTimeout(100);
  await emit(page, msg('#garten', 'anna', ':D und NIX'));
  await page.waitForFunction(() => {
    const imgs = [...document.querySelectorAll('#chatContainer img.chat-emote')];
    return imgs.length === 2 && imgs[0].complete && imgs[0].naturalWidth === 1;
  });
  await page.waitForTimeout(300);
  const srcs = await page.$$eval('#chatContainer img.chat-emote', (imgs) =>
    imgs.map((i) => [i.getAttribute('src'), i.dataset.emoteFallback]),
  );
  assert.deepEqual(srcs, [
    [`${suite.server.url}emotes-remote/1f603.png`, '1'],
    [`${suite.server.url}emotes-remote/missing.gif`, '1'],
  ]);
  const count = (p) => suite.server.requests.filter((r) => r === p).length;
  assert.equal(count('/emotes-local/1f603.png'), 1);
  assert.equal(count('/emotes-remote/1f603.png'), 1);
  assert.equal(count('/emotes-local/missing.gif'), 1);
  assert.equal(count('/emotes-remote/missing.gif'), 1);
  await page.close();
});

test('without a core catalogue the built-in emotes.json is used', async () => {
  const page = await openChat(suite.browser.context, suite.server.url, {
    responses: { load_emotes: { value: { emotes: {} } } },
  });
  await page.waitForTimeout(200);
  await emit(page, msg('#garten', 'anna', 'CATJAM :-D'));
  await page.waitForSelector('#chatContainer img.chat-emote');
  const alts = await page.$$eval('#chatContainer img.chat-emote', (imgs) =>
    imgs.map((i) => [i.alt, i.getAttribute('src').split('/').pop()]),
  );
  assert.deepEqual(alts, [
    ['CATJAM', 'catjam.gif'],
    [':-D', '1f603.png'],
  ]);
  await page.close();
});

test('mentions of listed nicks are marked; addresses and unknown names are not', async () => {
  const page = await openChat(suite.browser.context, suite.server.url);
  await emit(
    page,
    status('Ich'),
    [
      'irc-names',
      {
        connection_id: 1,
        channel: '#garten',
        users: [
          { nick: 'Anna', prefix: '@', away: false, host: '' },
          { nick: 'bob', prefix: '', away: false, host: '' },
        ],
      },
    ],
    msg('#garten', 'bob', 'Anna: schau mal'),
    msg('#garten', 'Anna', 'schreib an bob@example.org oder @niemand, @Ich'),
  );
  await page.waitForFunction(() => document.querySelectorAll('#chatContainer .chat-msg').length === 2);
  const marks = await page.$$eval('#chatContainer .msg-mention', (m) =>
    m.map((e) => [e.textContent, e.dataset.nick, e.classList.contains('self')]),
  );
  assert.deepEqual(marks, [
    ['Anna', 'Anna', false],
    ['@Ich', 'Ich', true],
  ]);
  assert.equal(await page.$eval('#chatContainer .chat-msg[data-nick="Anna"] .msg-role', (r) => r.textContent), '@');
  assert.equal(await page.$$eval('#chatContainer .highlight-msg', (r) => r.length), 1);
  assert.equal(await page.$$eval('#userList .user-item', (u) => u.length), 2);
  assert.equal(await page.textContent('#userCount'), '2');
  await page.close();
});

test('topic, joined and parted events change tabs as described', async () => {
  const page = await openChat(suite.browser.context, suite.server.url);
  await emit(
    page,
    ['irc-topic', { connection_id: 1, channel: '#fremd', topic: 'x' }],
    ['irc-topic', { connection_id: 1, channel: '#garten', topic: 'Neues Thema' }],
    ['irc-channel-joined', { connection_id: 1, channel: '#quiz' }],
    msg('#garten', 'anna', 'bleibt'),
    ['irc-channel-parted', { connection_id: 1, channel: '#garten' }],
    ['irc-channel-parted', { connection_id: 1, channel: '#quiz' }],
    ['irc-ctcp-version', { connection_id: 1, nick: 'anna', version: '' }],
  );
  await page.waitForFunction(() => document.querySelectorAll('#chatContainer .chat-msg').length === 2);
  assert.deepEqual(await page.$$eval('#channelList .channel-tab', (t) => t.map((e) => e.dataset.target)), [
    '#garten',
    '*server*',
  ]);
  assert.equal(await page.textContent('#headerTopic'), 'Neues Thema');
  assert.deepEqual(await rowTexts(page), ['bleibt', 'ℹ [VERSION] anna: (keine Angabe)']);
  await page.close();
});

test('browser shortcuts and the browser menu are blocked', async () => {
  const page = await openChat(suite.browser.context, suite.server.url);
  const prevented = await page.evaluate(() =>
    ['F12', 'u', 's']
      .map((key) => {
        const e = new KeyboardEvent('keydown', { key, ctrlKey: key !== 'F12', bubbles: true, cancelable: true });
        document.body.dispatchEvent(e);
        return e.defaultPrevented;
      })
      .concat([
        (() => {
          const e = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
          document.getElementById('chatContainer').dispatchEvent(e);
          return e.defaultPrevented;
        })(),
      ]),
  );
  assert.deepEqual(prevented, [true, true, true, true]);
  await page.close();
});

test('the view keeps at most 1000 rows; scrolled up, new lines show the new-messages button', async () => {
  const page = await openChat(suite.browser.context, suite.server.url, RETURNING);
  const lines = Array.from({ length: 1100 }, (_, i) => msg('#garten', `n${i % 7}`, `zeile ${i}`, { msgid: `z${i}` }));
  await emit(page, ...lines);
  await page.waitForFunction(() =>
    document.querySelector('#chatContainer').lastElementChild?.textContent.includes('zeile 1099'),
  );
  // A backlog beyond the cap first shows its newest rows; once it has been quiet
  // the whole tab is drawn, and the rows alternate as if every line had been shown.
  await page.waitForFunction(() => document.querySelectorAll('#chatContainer .chat-msg').length === 1000);
  assert.ok((await page.$eval('#chatContainer', (v) => v.childElementCount)) <= 1000);
  const rowsShape = () =>
    page.$eval('#chatContainer', (v) => {
      const rows = [...v.querySelectorAll('.chat-msg')];
      const alt = (row) => row.classList.contains('alt');
      return {
        count: rows.length,
        first: rows[0].querySelector('.msg-text').textContent,
        alternating: rows.every((row, i) => i === 0 || alt(row) !== alt(rows[i - 1])),
      };
    });
  assert.deepEqual(await rowsShape(), { count: 1000, first: 'zeile 100', alternating: true });
  assert.equal(await page.isHidden('#btnNewMessages'), true);

  await page.$eval('#chatContainer', (v) => {
    v.scrollTop = 0;
  });
  await page.waitForTimeout(100);
  await emit(page, msg('#garten', 'anna', 'neu unten', { msgid: 'neu' }));
  await page.waitForSelector('#btnNewMessages', { state: 'visible' });
  assert.equal(await page.textContent('#btnNewMessages'), 'Neue Nachrichten ↓');
  await page.click('#btnNewMessages');
  await page.waitForSelector('#btnNewMessages', { state: 'hidden' });
  await page.waitForFunction(() => {
    const v = document.getElementById('chatContainer');
    return v.scrollHeight - v.scrollTop - v.clientHeight <= 4;
  });
  assert.deepEqual(await rowsShape(), { count: 1000, first: 'zeile 101', alternating: true });
  await page.close();
});
