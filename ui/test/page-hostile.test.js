// Hostile texts from the network render as text: the only elements in a row are
// the formatter's own, nothing runs, and the page never navigates itself.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openChat, emit, invokes } from '../testing/page-harness.js';
import { usePageSuite } from '../testing/page-suite.js';

const suite = usePageSuite();

const PWN = 'window.__pwned=1';
const HOSTILE = [
  '\u202eevil name reversed',
  `<img src=x onerror=${PWN}>`,
  `<script>${PWN}</script>`,
  '</span><b>fett</b>',
  '&lt;b&gt;kein Tag&lt;/b&gt;',
  `"><svg onload=${PWN}>`,
  `' onmouseover='${PWN}`,
  `javascript:${PWN} JaVaScRiPt:${PWN} data:text/html,<script>${PWN}</script> file:///etc/passwd`,
  `https://x.de/"onmouseover="${PWN}`,
  `https://x.de/\x02<img src=x onerror=${PWN}>`,
  `\x034,2<img src=x onerror=${PWN}>\x0f\x03,\x0399,99\x02`,
  '\u202eevil right-to-left\u2028next line',
  `:D<img src=x onerror=${PWN}> <3<script>`,
];

// Tags and attributes the formatter and row builder produce.
function auditRows() {
  const allowed = {
    DIV: ['class', 'data-nick', 'data-initials', 'style', 'role'],
    SPAN: ['class', 'style', 'data-nick', 'title', 'aria-hidden'],
    B: ['class', 'style'],
    I: [],
    U: [],
    S: [],
    A: ['class', 'href', 'target', 'rel'],
    IMG: ['class', 'src', 'alt', 'title', 'draggable', 'data-emote-fallback'],
    BUTTON: ['class', 'type', 'title', 'tabindex', 'aria-hidden'],
  };
  const problems = [];
  for (const el of document.querySelectorAll('#chatContainer *, #channelList *, #headerTopic *, #userList *')) {
    const names = allowed[el.tagName];
    if (!names) {
      problems.push(`element ${el.tagName}`);
      continue;
    }
    for (const attr of el.attributes) {
      if (!names.includes(attr.name) && !el.closest('#channelList, #userList'))
        problems.push(`${el.tagName}[${attr.name}]`);
      if (/^on/i.test(attr.name)) problems.push(`${el.tagName}[${attr.name}]`);
    }
    if (el.tagName === 'A' && !/^https?:\/\//.test(el.getAttribute('href')))
      problems.push(`href ${el.getAttribute('href')}`);
    if (el.tagName === 'A' && !el.classList.contains('chat-link')) problems.push('foreign link');
    if (el.tagName === 'IMG' && !el.classList.contains('chat-emote')) problems.push('foreign picture');
    if (el.tagName === 'BUTTON' && !(el.closest('#channelList') && el.classList.contains('btn-tab-close')))
      problems.push('foreign button');
  }
  return problems;
}

test('hostile text, nicks, channels, topics and emote entries render as text', async () => {
  const evil = HOSTILE.find((h) => h.startsWith('<img'));
  const page = await openChat(suite.browser.context, suite.server.url, {
    responses: {
      // A listener with a saved nick: no first-start dialog over the chat.
      load_app_config: { value: JSON.stringify({ directNick: 'ich' }) },
      load_emotes: {
        value: {
          base_url: `${suite.server.url}emotes-remote/`,
          emotes: { ':D': `"><img src=x onerror=${PWN}>.png`, [`<b>`]: 'x.png', '<3': '2764.png' },
        },
      },
    },
  });
  const dialogs = [];
  page.on('dialog', (d) => {
    dialogs.push(d.message());
    d.dismiss();
  });
  await page.waitForTimeout(200);
  const events = [
    ['irc-status', { connection_id: 1, connected: true, connecting: false, nick: 'a|b', host: evil }],
    [
      'irc-names',
      {
        connection_id: 1,
        channel: '#garten',
        users: [
          { nick: evil, prefix: '<', away: false, host: evil },
          { nick: '[x]', prefix: '@', away: true, host: '' },
        ],
      },
    ],
    ['irc-topic', { connection_id: 1, channel: '#garten', topic: evil }],
    ['irc-ctcp-version', { connection_id: 1, nick: evil, version: HOSTILE[1] }],
  ];
  for (const [i, text] of HOSTILE.entries()) {
    events.push([
      'irc-message',
      {
        connection_id: 1,
        channel: '#garten',
        nick: i % 2 ? evil : '[x]',
        text,
        time: '<b>',
        type: ['normal', 'action', 'notice', 'system'][i % 4],
      },
    ]);
    events.push([
      'irc-message',
      { connection_id: 1, channel: `#${evil.replace(/\s/g, '')}`, nick: 'x', text, time: '', type: 'normal' },
    ]);
    events.push([
      'irc-message',
      { connection_id: 1, channel: evil, nick: evil, text: `@[x] @a|b ${text}`, time: '', type: 'normal' },
    ]);
  }
  events.push([
    'irc-message',
    {
      connection_id: 1,
      channel: '#garten',
      nick: 'long',
      text: `${'@[x] .* a|b '.repeat(4000)}`,
      time: '',
      type: 'normal',
    },
  ]);
  events.push([
    'irc-message',
    { connection_id: 1, channel: '#garten', nick: 'rtl\u202enick', text: 'tanzt weiter', time: '', type: 'action' },
  ]);
  await emit(page, ...events);
  await page.waitForFunction(
    (n) => document.querySelectorAll('#chatContainer .chat-msg').length >= n,
    HOSTILE.length + 2,
    { timeout: 10000 },
  );
  await page.waitForTimeout(300);

  assert.deepEqual(await page.evaluate(auditRows), []);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  assert.deepEqual(dialogs, []);
  assert.deepEqual(page.errors, []);
  assert.equal(await page.textContent('#headerTopic'), evil);
  // Every hostile text is still readable as the text it was.
  const texts = await page.$$eval('#chatContainer .chat-msg', (rows) => rows.map((r) => r.textContent));
  assert.ok(texts.some((t) => t.includes('<script>window.__pwned=1</script>')));
  assert.ok(texts.some((t) => t.includes('&lt;b&gt;kein Tag&lt;/b&gt;')));
  // A right-to-left override inside a nick leaves the order of an action row alone.
  const order = await page.$$eval('#chatContainer .action-msg', (rows) =>
    rows
      .filter((r) => r.dataset.nick.includes('\u202e'))
      .map((r) => {
        const [star, nick, body] = ['.msg-action-star', '.msg-nick', '.msg-body'].map((s) =>
          r.querySelector(s).getBoundingClientRect(),
        );
        return star.right <= nick.left + 1 && nick.right <= body.left + 1;
      }),
  );
  assert.ok(order.length > 0);
  assert.ok(order.every(Boolean), JSON.stringify(order));
  // Tabs carry the hostile names as text.
  const tabs = await page.$$eval('#channelList .channel-tab', (t) => t.map((e) => e.dataset.target));
  assert.ok(tabs.includes(evil));
  assert.equal(await page.url(), suite.server.url);

  // A link click goes to the core, never to the page itself.
  const pagesBefore = suite.browser.context.pages().length;
  const link = await page.$('#chatContainer a.chat-link');
  await link.click();
  await page.waitForTimeout(100);
  assert.equal(page.url(), suite.server.url);
  assert.equal(suite.browser.context.pages().length, pagesBefore, 'no window was opened');
  const opened = await invokes(page, 'open_url');
  assert.equal(opened.length, 1);
  assert.match(opened[0].args.url, /^https:\/\/x\.de\//);
  await page.close();
});
