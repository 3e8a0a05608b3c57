// Chat search, Ctrl+wheel zoom and the quick size list in real Chromium.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openChat, emit, invokes } from '../testing/page-harness.js';
import { usePageSuite } from '../testing/page-suite.js';

const suite = usePageSuite();
const SAVED = { load_app_config: { value: JSON.stringify({ directNick: 'ich', fontSize: 28 }) } };
const line = (nick, text) => [
  'irc-message',
  { connection_id: 1, channel: '#garten', nick, text, time: '12:00', type: 'normal' },
];

test('searching marks the newest of three hits, Enter wraps, Escape closes', async () => {
  const page = await openChat(suite.browser.context, suite.server.url, { responses: SAVED });
  await emit(
    page,
    line('anna', 'Tanzmusik bitte'),
    line('bob', 'egal'),
    line('cara', 'mehr TANZ'),
    line('tanzbär', 'hi'),
  );
  await page.waitForFunction(() => document.querySelectorAll('#chatContainer .chat-msg').length === 4);
  await page.keyboard.press('Control+f');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'chatSearchInput');
  await page.keyboard.type('tanz');
  assert.equal(await page.textContent('#chatSearchCount'), '3/3');
  assert.equal(await page.$eval('.search-current', (r) => r.dataset.nick), 'tanzbär');
  await page.keyboard.press('Enter');
  assert.equal(await page.textContent('#chatSearchCount'), '1/3');
  await page.keyboard.press('Shift+Enter');
  assert.equal(await page.textContent('#chatSearchCount'), '3/3');
  await page.fill('#chatSearchInput', 'nichts');
  assert.equal(await page.textContent('#chatSearchCount'), 'Keine Treffer');
  await page.keyboard.press('Escape');
  assert.equal(await page.$eval('#chatSearch', (b) => b.hidden), true);
  assert.equal(await page.$$eval('.search-hit', (r) => r.length), 0);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'chatInput');
  await page.close();
});

test('Ctrl+wheel stops at 30 px and saves once, half a second after the last step; the quick list saves at once', async () => {
  const page = await openChat(suite.browser.context, suite.server.url, {
    responses: SAVED,
    beforeLoad: (p) => p.clock.install(),
  });
  const saves = async () =>
    (await invokes(page, 'save_app_config')).map((i) => JSON.parse(i.args.configContent).fontSize);
  const before = (await saves()).length;
  // The page's clock stands still from here; only runFor moves it.
  await page.clock.pauseAt(Date.now() + 60000);
  await page.hover('#chatContainer');
  await page.keyboard.down('Control');
  for (let i = 0; i < 10; i += 1) await page.mouse.wheel(0, -100);
  await page.keyboard.up('Control');
  assert.equal(await page.evaluate(() => document.documentElement.style.getPropertyValue('--chat-font-size')), '30px');
  assert.equal(await page.$eval('#quickFontSize', (s) => s.value), '30');
  await page.clock.runFor(499);
  assert.deepEqual((await saves()).slice(before), [], 'not yet');
  await page.clock.runFor(1);
  assert.deepEqual((await saves()).slice(before), [30], 'ten steps, one save');

  await page.selectOption('#quickFontSize', '12');
  assert.deepEqual((await saves()).slice(before), [30, 12]);
  assert.equal(await page.evaluate(() => document.documentElement.style.getPropertyValue('--chat-font-size')), '12px');
  await page.close();
});
