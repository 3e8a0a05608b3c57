// The own nick's menu and dialog, and the profile card, in real Chromium.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openChat, emit, invokes, CHAT_ROWS } from '../testing/page-harness.js';
import { usePageSuite } from '../testing/page-suite.js';

const suite = usePageSuite();
const saved = (extra = {}) => ({
  load_app_config: { value: JSON.stringify({ directNick: 'Lena', normalNick: 'Lena', ...extra }) },
});
const connected = [
  'irc-status',
  { connection_id: 1, connected: true, connecting: false, nick: 'Lena', host: 'irc.test' },
];
const lastSaved = async (page) => JSON.parse((await invokes(page, 'save_app_config')).at(-1).args.configContent);
const raw = async (page) => (await invokes(page, 'send_irc_raw')).map((i) => i.args.line);
const menuLabels = (page) =>
  page.$$eval('#nickMenu .ctx-item', (items) => items.map((i) => i.textContent.trim().replace(/\s+/g, ' ')));

test('the nick menu: quick nicks, away and a new nick from the keyboard', async () => {
  const page = await openChat(suite.browser.context, suite.server.url, {
    responses: saved({ recentNicks: ['Lena', 'Lenchen'] }),
  });
  await emit(page, connected);
  await page.focus('#btnNickMenu');
  await page.keyboard.press('Enter');
  assert.equal(await page.textContent('#nickMenuHeader'), 'Lena');
  assert.deepEqual(await menuLabels(page), [
    '✏ Namen ändern…',
    '🕘 Lenchen',
    '😴 Abwesend setzen',
    '📋 Namen kopieren',
  ]);
  assert.equal(await page.getAttribute('#btnNickMenu', 'aria-expanded'), 'true');

  // Away and back, from the keyboard.
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  assert.equal(await page.$eval('#nickMenu', (m) => m.hidden), true);
  await page.click('#btnNickMenu');
  assert.ok((await menuLabels(page)).includes('✅ Wieder anwesend'));
  await page.click('#nickMenu .ctx-item:has-text("Wieder anwesend")');
  assert.deepEqual(await raw(page), ['AWAY :Bin gleich zurück', 'AWAY']);

  // A new nick through the dialog, kept as the default.
  await page.click('#btnNickMenu');
  await page.click('#nickMenu .ctx-item:has-text("Namen ändern")');
  await page.waitForFunction(() => document.activeElement?.id === 'nickInput');
  assert.equal(await page.$eval('#nickInput', (i) => i.value.slice(i.selectionStart, i.selectionEnd)), 'Lena');
  await page.keyboard.type('Lena Müller');
  await page.check('#nickSaveDefault');
  await page.focus('#nickInput');
  await page.keyboard.press('Enter');
  assert.equal(await page.$eval('#nickModal', (d) => d.open), false);
  assert.equal((await raw(page)).at(-1), 'NICK Lena_Mueller');
  const record = await lastSaved(page);
  assert.deepEqual(
    [record.directNick, record.normalNick, record.recentNicks],
    ['Lena_Mueller', 'Lena_Mueller', ['Lena_Mueller', 'Lena', 'Lenchen']],
  );
  await page.click('#channelList .channel-tab[data-target="*server*"]');
  await page.waitForFunction(() =>
    [...document.querySelectorAll('#chatContainer .system-msg')].some((r) =>
      r.textContent.includes("Nickwechsel zu 'Lena_Mueller' angefordert"),
    ),
  );
  await page.close();
});

test('the profile card: host, own colour, note, and Escape', async () => {
  const page = await openChat(suite.browser.context, suite.server.url, { responses: saved() });
  await emit(
    page,
    connected,
    [
      'irc-names',
      {
        connection_id: 1,
        channel: '#garten',
        users: [{ nick: 'Anna', prefix: '@', away: false, host: 'anna@gast.example' }],
      },
    ],
    [
      'irc-message',
      { connection_id: 1, channel: '#garten', nick: 'Anna', text: 'hallo Lena', time: '12:00', type: 'normal' },
    ],
  );
  await page.click('#userList .user-item[data-nick="Anna"]');
  await page.click('#userContextMenu [data-action="profile"]');
  assert.equal(await page.$eval('#profileCard', (c) => c.hidden), false);
  assert.equal(await page.textContent('#pfHost'), 'anna@gast.example');
  assert.equal(`${await page.textContent('#pfPrefix')}${await page.textContent('#pfNick')}`, '@Anna');
  const box = await page.$eval('#profileCard', (c) => c.getBoundingClientRect().toJSON());
  assert.ok(box.left >= 8 && box.right <= (await page.evaluate(() => innerWidth)) - 8, JSON.stringify(box));

  await page.click('#pfSwatches .pf-swatch[title="#51cf66"]');
  assert.deepEqual((await lastSaved(page)).nickColors, { anna: '#51cf66' });
  assert.equal(
    await page.$eval(`${CHAT_ROWS}[data-nick="Anna"]`, (r) => r.style.getPropertyValue('--nick-color')),
    '#51cf66',
  );
  assert.equal(await page.$eval('#pfSwatches .pf-swatch.active', (b) => b.title), '#51cf66');

  await page.fill('#pfNote', '  kennt alle Lieder  ');
  await page.waitForFunction(() =>
    document.querySelector('#userList .user-item[data-nick="Anna"]').title.includes('Notiz:'),
  );
  assert.deepEqual((await lastSaved(page)).nickNotes, { anna: 'kennt alle Lieder' });
  assert.match(
    await page.getAttribute('#userList .user-item[data-nick="Anna"]', 'title'),
    / \| Notiz: kennt alle Lieder$/,
  );

  await page.keyboard.press('Escape');
  assert.equal(await page.$eval('#profileCard', (c) => c.hidden), true);

  // A click on a nick in the chat addresses it.
  await page.click(`${CHAT_ROWS}[data-nick="Anna"] .msg-nick`);
  assert.equal(await page.$eval('#chatInput', (e) => e.textContent), '@Anna ');
  assert.deepEqual(page.errors, []);
  await page.close();
});
