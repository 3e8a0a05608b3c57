// The input line in real Chromium with the scripted core: typing, emoji and
// pictures, history, completion, sending and the slash commands.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openChat, emit, invokes, CHAT_ROWS } from '../testing/page-harness.js';
import { usePageSuite } from '../testing/page-suite.js';

const suite = usePageSuite();

// A listener who has chosen a nick: the page starts without the first-start dialog.
const SAVED = { load_app_config: { value: JSON.stringify({ directNick: 'ich' }) } };

const connected = [
  'irc-status',
  { connection_id: 1, connected: true, connecting: false, nick: 'ich', host: 'irc.test' },
];
const names = (channel, users) => ['irc-names', { connection_id: 1, channel, users }];
const line = (channel, nick, text, extra = {}) => [
  'irc-message',
  { connection_id: 1, channel, nick, text, time: '12:00', type: 'normal', ...extra },
];
const user = (nick, prefix = '', away = false) => ({ nick, prefix, away, host: '' });

const inputText = (page) => page.$eval('#chatInput', (el) => el.textContent);
const sent = async (page, command) => (await invokes(page, command)).map((i) => i.args);
const systemTexts = (page) =>
  page.$$eval(`${CHAT_ROWS}.system-msg .msg-text`, (rows) => rows.map((r) => r.textContent));

async function openConnected(catalogue) {
  const responses = catalogue
    ? {
        ...SAVED,
        load_emotes: {
          value: { emotes: catalogue, base_url: `${suite.server.url}emotes-remote/` },
        },
      }
    : SAVED;
  const page = await openChat(suite.browser.context, suite.server.url, { responses });
  await emit(page, connected);
  await page.focus('#chatInput');
  return page;
}

async function clearLine(page) {
  await page.$eval('#chatInput', (el) => el.replaceChildren());
  await page.focus('#chatInput');
}

test('typing: emoji codes, animated pictures that still read as their code, paste as one line', async () => {
  const page = await openConnected({ ':-D': '1f603.png', tanz: 'tanz.gif' });
  await page.waitForFunction(() => window.__invokes.some((i) => i.command === 'load_emotes'));
  await page.waitForTimeout(50);

  await page.keyboard.type('ja :-D ');
  assert.equal(await inputText(page), 'ja 😃 ');
  await clearLine(page);
  await page.keyboard.type('/j :-D ');
  assert.equal(await inputText(page), '/j :-D ', 'commands other than /me stay as typed');
  await clearLine(page);

  await page.keyboard.type('hey tanz ');
  assert.equal(
    await page.$$eval('#chatInput img.input-emote', (imgs) => imgs.map((i) => i.dataset.code)).then(String),
    'tanz',
  );
  await page.keyboard.type('mit');
  await page.keyboard.press('Enter');
  assert.deepEqual((await sent(page, 'send_irc_message')).at(-1), { target: '#garten', text: 'hey tanz mit' });
  assert.equal(await page.$eval('#chatInput', (el) => el.childNodes.length), 0, 'the line is emptied');

  await page.evaluate(() => {
    const data = new DataTransfer();
    data.setData('text/plain', 'eins :-D\r\n\r\nzwei');
    document
      .getElementById('chatInput')
      .dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  });
  assert.equal(await inputText(page), 'eins 😃 zwei');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('history: newest first, stays at the oldest, restores the draft', async () => {
  const page = await openConnected();
  for (const text of ['eins', 'zwei', 'drei', 'drei']) {
    await page.keyboard.type(text);
    await page.keyboard.press('Enter');
  }
  await page.keyboard.type('entwurf');
  const seen = [];
  for (let i = 0; i < 4; i += 1) {
    await page.keyboard.press('ArrowUp');
    seen.push(await inputText(page));
  }
  assert.deepEqual(seen, ['drei', 'zwei', 'eins', 'eins']);
  for (let i = 0; i < 3; i += 1) await page.keyboard.press('ArrowDown');
  assert.equal(await inputText(page), 'entwurf');
  // Caret at the end: typing continues the line.
  await page.keyboard.press('ArrowUp');
  await page.keyboard.type('!');
  assert.equal(await inputText(page), 'drei!');
  await page.close();
});

test('completion: last spoken first, the choice list, Escape, "@" and channel names', async () => {
  const page = await openConnected();
  await emit(
    page,
    names('#garten', [user('Anna', '@'), user('annette'), user('bernd', '+'), user('ich')]),
    line('#garten', 'Anna', 'hallo', { ts: Date.now() - 2000 }),
    line('#garten', 'annette', 'huhu', { ts: Date.now() - 1000 }),
    ['irc-channel-joined', { connection_id: 1, channel: '#musik' }],
  );
  await page.keyboard.type('ann');
  await page.keyboard.press('Tab');
  assert.equal(await inputText(page), 'annette: ');
  assert.deepEqual(
    await page.$$eval('#nickComplete .nc-item', (items) =>
      items.map((i) => [i.textContent, i.classList.contains('selected')]),
    ),
    [
      ['annette', true],
      ['@Anna', false],
    ],
  );
  assert.equal(await page.$eval('#chatInput', (el) => el.getAttribute('aria-expanded')), 'true');
  await page.keyboard.press('Tab');
  assert.equal(await inputText(page), 'Anna: ');
  await page.keyboard.press('Escape');
  assert.equal(await inputText(page), 'ann');
  assert.equal(await page.$eval('#nickComplete', (el) => el.hidden), true);

  await clearLine(page);
  await page.keyboard.type('sag es @be');
  await page.keyboard.press('Tab');
  assert.equal(await inputText(page), 'sag es @bernd ');
  await page.keyboard.type('und #mu');
  await page.keyboard.press('Tab');
  assert.equal(await inputText(page), 'sag es @bernd und #musik ');
  // Enter with a single candidate sends; with a list open it only closes it.
  await clearLine(page);
  await page.keyboard.type('an');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Enter');
  assert.equal(await inputText(page), 'annette: ');
  assert.equal((await sent(page, 'send_irc_message')).length, 0);
  // With nothing to complete, Tab leaves the line for the next control.
  await clearLine(page);
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'btnEmotePicker');
  await page.close();
});

test('sending: local echo, the server console, failures and not connected', async () => {
  const page = await openChat(suite.browser.context, suite.server.url, {
    responses: { ...SAVED, send_irc_raw: { error: 'Nicht mit dem Server verbunden' } },
  });
  await page.focus('#chatInput');
  await page.keyboard.type('hallo');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.querySelectorAll('#chatContainer .system-msg').length === 1);
  assert.deepEqual(await systemTexts(page), ['❌ Nicht verbunden. Bitte in den Optionen -> Server verbinden.']);
  assert.equal((await sent(page, 'send_irc_message')).length, 0);

  await emit(page, connected);
  assert.match(
    await page.$eval('#chatInput', (el) => el.dataset.placeholder),
    /^Nachricht an #garten\.\.\. \(Enter zum Senden\)$/,
  );
  await page.keyboard.type('  hallo welt  ');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.querySelectorAll('#chatContainer .own-msg').length === 1);
  assert.equal(await page.$eval('.own-msg .msg-nick', (el) => el.textContent), 'ich');
  assert.deepEqual(await sent(page, 'send_irc_message'), [{ target: '#garten', text: 'hallo welt' }]);

  await page.click('#channelList .channel-tab[data-target="*server*"]');
  await page.focus('#chatInput');
  await page.keyboard.type('MODE ich +i');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.querySelectorAll('#chatContainer .system-msg').length === 2);
  assert.deepEqual(await systemTexts(page), ['>>> MODE ich +i', 'Fehler beim Senden: Nicht mit dem Server verbunden']);
  assert.deepEqual(await sent(page, 'send_irc_raw'), [{ line: 'MODE ich +i' }]);
  await page.close();
});

test('slash commands send what they should and show their texts', async () => {
  const page = await openConnected();
  await emit(page, names('#garten', [user('anna')]));
  const run = async (text) => {
    await clearLine(page);
    await page.keyboard.type(text);
    await page.keyboard.press('Enter');
  };
  await page.evaluate(() => window.__VELMO_IPC__.invoke('noop'));
  await run('/j musik');
  assert.equal(await page.$eval('#channelList .channel-tab.active', (t) => t.dataset.target), '#musik');
  await run('/me  tanzt');
  await run('/PART');
  await run('/nick neu');
  await run('/nick');
  await run('/mode #musik +m');
  await run('/version an*na');
  await run('/ctcp anna ping');
  await run('/ctcp anna VERSION');
  await run('/ignore');
  await run('/ignore Spam');
  await run('/ignore');
  await page.waitForFunction(() => document.querySelectorAll('#chatContainer .system-msg').length === 4);
  assert.deepEqual(
    (await sent(page, 'send_irc_raw')).map((a) => a.line),
    [
      'JOIN #musik',
      'PRIVMSG #musik :\x01ACTION  tanzt\x01',
      'PART #musik',
      'NICK neu',
      'mode #musik +m',
      'PRIVMSG anna :\x01VERSION\x01',
    ],
  );
  assert.deepEqual(await systemTexts(page), [
    'Verwendung: /version <Nick> oder /ctcp <Nick> version (andere CTCP-Befehle werden nicht unterstützt).',
    'ℹ [VERSION] Frage Client-Version von "anna" ab...',
    'Keine Nutzer ignoriert. Mit /ignore <Name> hinzufügen.',
    '🔇 Ignoriert: spam',
  ]);
  const saved = JSON.parse((await invokes(page, 'save_app_config')).at(-1).args.configContent);
  assert.deepEqual(saved.ignoredNicks, ['spam']);
  assert.equal(await page.$eval(`${CHAT_ROWS}.action-msg`, (row) => row.textContent.includes('tanzt')), true);

  await run('/clear');
  assert.equal(await page.$$eval(CHAT_ROWS, (rows) => rows.length), 0);
  await page.close();
});

// New rows scroll the chat, which hides the action bar: hover until the reply
// button can be clicked.
async function replyTo(page, row) {
  for (let i = 0; ; i += 1) {
    await page.mouse.move(0, 0);
    await row.hover();
    try {
      await page.click('#msgActions [data-act="reply"]', { timeout: 1000 });
      return;
    } catch (error) {
      if (i === 10) throw error;
    }
  }
}

test('reply: the bar quotes the row, the nick goes in front, a command goes without it', async () => {
  const page = await openConnected();
  await emit(page, line('#garten', 'Anna', `\x02Wer\x02  kommt   mit? ${'x'.repeat(100)}`));
  const row = await page.waitForSelector(`${CHAT_ROWS}[data-nick="Anna"]`);
  await replyTo(page, row);
  assert.equal(await page.$eval('#replyBar', (el) => el.hidden), false);
  assert.equal(await page.textContent('#replyNick'), 'Anna');
  assert.equal(await page.textContent('#replyQuote'), ` – „Wer kommt mit? ${'x'.repeat(75)}…“`);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'chatInput');
  await page.keyboard.type('ja');
  await page.keyboard.press('Enter');
  assert.deepEqual((await sent(page, 'send_irc_message')).at(-1), { target: '#garten', text: 'Anna: ja' });
  assert.equal(await page.$eval('#replyBar', (el) => el.hidden), true);

  await replyTo(page, row);
  await page.keyboard.type('/me winkt');
  await page.keyboard.press('Enter');
  assert.deepEqual((await sent(page, 'send_irc_raw')).at(-1), { line: 'PRIVMSG #garten :\x01ACTION winkt\x01' });

  await replyTo(page, row);
  await page.keyboard.press('Escape');
  assert.equal(await page.$eval('#replyBar', (el) => el.hidden), true);
  await page.close();
});

test('/quit switches automatic reconnecting off before the line goes out', async () => {
  const lost = (page) =>
    page.evaluate(() =>
      [...document.querySelectorAll('#chatContainer .system-msg')].some((r) =>
        r.textContent.includes('Verbindung verloren'),
      ),
    );
  const gone = ['irc-status', { connection_id: 1, connected: false, connecting: false, nick: 'ich', host: 'irc.test' }];
  const startConnected = async () => {
    const page = await openChat(suite.browser.context, suite.server.url, {
      responses: { load_app_config: { value: JSON.stringify({ directNick: 'ich', directAutoConnect: true }) } },
    });
    await page.waitForFunction(() => window.__invokes.some((i) => i.command === 'connect_irc'));
    await emit(page, connected);
    await page.click('#channelList .channel-tab[data-target="*server*"]');
    await page.focus('#chatInput');
    return page;
  };

  // Without /quit a lost connection is retried.
  const control = await startConnected();
  await emit(control, gone);
  await control.waitForFunction(() =>
    document.querySelector('#chatContainer .system-msg:last-child')?.textContent.includes('Verbindung verloren'),
  );
  await control.close();

  const page = await startConnected();
  await page.keyboard.type('/QUIT :bis bald');
  await page.keyboard.press('Enter');
  assert.deepEqual((await sent(page, 'send_irc_raw')).at(-1), { line: 'QUIT :bis bald' });
  await emit(page, gone, ['irc-message', { connection_id: 1, channel: '*server*', text: 'Getrennt.', type: 'system' }]);
  await page.waitForFunction(() =>
    document.querySelector('#chatContainer .system-msg:last-child')?.textContent.includes('Getrennt.'),
  );
  assert.equal(await lost(page), false);
  await page.close();
});
