// The emote picker with the built-in catalogue in real Chromium.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openChat, emit } from '../testing/page-harness.js';
import { usePageSuite } from '../testing/page-suite.js';

const suite = usePageSuite();

const saved = (record) => ({ load_app_config: { value: JSON.stringify({ directNick: 'ich', ...record }) } });
const tiles = (page) => page.$$eval('#emoteGrid .emote-tile', (list) => list.map((t) => t.dataset.code));
const lineText = (page) => page.$eval('#chatInput', (el) => el.textContent);
const focusedCode = (page) => page.evaluate(() => document.activeElement?.dataset?.code ?? document.activeElement?.id);

async function openPicker(page) {
  // The built-in catalogue is in place once its animated codes are known.
  await page.waitForFunction(() => document.querySelector('#chatInput') && window.__invokes.length > 3);
  await page.click('#btnEmotePicker');
  await page.waitForSelector('#emoteGrid .emote-tile');
}

test('tabs and search pick the tiles: each still picture once, under its first matching code', async () => {
  const page = await openChat(suite.browser.context, suite.server.url, { responses: saved({ emojiInInput: false }) });
  await openPicker(page);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'emoteSearch');
  const cases = [
    { tab: 'all', search: ':)', want: ["':)", '>:)', '0:)', ':)'] },
    { tab: 'all', search: 'pepe', want: ['pepeDS'] },
    { tab: 'all', search: 'PEPE', want: ['pepeDS'] },
    { tab: 'gifs', search: ':)', want: [] },
    { tab: 'smilies', search: 'JAM', want: [] },
  ];
  for (const { tab, search, want } of cases) {
    await page.click(`.emote-tab[data-tab="${tab}"]`);
    await page.fill('#emoteSearch', search);
    assert.deepEqual(await tiles(page), want, `${tab} "${search}"`);
  }
  await page.fill('#emoteSearch', '');
  const shown = {};
  for (const tab of ['smilies', 'gifs', 'all']) {
    await page.click(`.emote-tab[data-tab="${tab}"]`);
    shown[tab] = await tiles(page);
  }
  assert.deepEqual(
    Object.values(shown).map((list) => list.length),
    [27, 15, 42],
  );
  // Without a search a picture stands under its longest code.
  assert.ok(shown.smilies.includes(':-)') && !shown.smilies.includes(':)'));
  assert.ok(shown.smilies.includes('O:-)') && !shown.smilies.includes('0:)'));

  // A new catalogue from the core redraws the open grid; its pictures load as
  // their tiles come into view.
  const many = Object.fromEntries(Array.from({ length: 200 }, (_, i) => [`TANZ${i}`, `tanz${i}.gif`]));
  await emit(page, ['emotes-changed', { emotes: many, base_url: `${suite.server.url}emotes-demo/`, added: [] }]);
  await page.waitForFunction(() => document.querySelectorAll('#emoteGrid .emote-tile').length === 200);
  const loaded = () => page.$$eval('#emoteGrid img', (imgs) => imgs.map((i) => i.getAttribute('src')));
  await page.waitForFunction(() => document.querySelector('#emoteGrid img')?.hasAttribute('src'));
  assert.equal((await loaded())[0], `${suite.server.url}emotes-demo/tanz100.gif`, 'longest code first');
  assert.equal((await loaded()).at(-1), null);
  await page.$eval('#emoteGrid', (grid) => {
    grid.scrollTop = grid.scrollHeight;
  });
  await page.waitForFunction(() => [...document.querySelectorAll('#emoteGrid img')].at(-1).hasAttribute('src'));
  await emit(page, ['emotes-changed', { emotes: { ':-D': '1f603.png' }, added: [] }]);

  // With emoji off the code itself goes in, after a blank.
  await page.click('#chatInput');
  await page.keyboard.type('hallo');
  await page.click('#btnEmotePicker');
  await page.fill('#emoteSearch', ':-D');
  await page.click('#emoteGrid .emote-tile[data-code=":-D"]');
  assert.equal(await lineText(page), 'hallo :-D ');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'chatInput');
  assert.equal(await page.isVisible('#emotePicker'), true, 'the picker stays open for more');
  await page.click('#chatContainer', { position: { x: 20, y: 20 } });
  assert.equal(await page.isVisible('#emotePicker'), false, 'a click outside closes it');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a search that finds nothing says so; each opening starts a new search', async () => {
  const page = await openChat(suite.browser.context, suite.server.url, { responses: saved() });
  await openPicker(page);
  await page.keyboard.type('gibtsnicht');
  assert.deepEqual(await tiles(page), []);
  assert.equal(await page.textContent('#emoteGrid [role="status"]'), 'Keine Emotes gefunden');
  await page.keyboard.press('ArrowDown');
  assert.equal(await focusedCode(page), 'emoteSearch', 'no tile to go down to');
  await page.keyboard.press('Escape');
  await page.click('#btnEmotePicker');
  assert.equal(await page.inputValue('#emoteSearch'), '');
  await page.keyboard.type('pepe');
  assert.deepEqual(await tiles(page), ['pepeDS']);
  assert.equal(await page.locator('#emoteGrid [role="status"]').count(), 0);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('from the keyboard: left and right choose the kind, down goes into the grid', async () => {
  const page = await openChat(suite.browser.context, suite.server.url, { responses: saved() });
  await page.waitForFunction(() => window.__invokes.length > 3);
  await page.focus('#btnEmotePicker');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#emotePicker:not([hidden])');
  const kind = () => page.evaluate(() => document.querySelector('.emote-tab[aria-pressed="true"]').dataset.tab);
  const kinds = await page.$$eval('.emote-tab', (tabs) => tabs.map((t) => t.dataset.tab));
  await page.focus('.emote-tab[aria-pressed="true"]');
  const first = await kind();
  await page.keyboard.press('ArrowRight');
  assert.equal(await kind(), kinds[(kinds.indexOf(first) + 1) % kinds.length]);
  assert.equal(await page.evaluate(() => document.activeElement.dataset.tab), await kind());
  await page.keyboard.press('ArrowLeft');
  assert.equal(await kind(), first);
  await page.keyboard.press('ArrowDown');
  assert.equal(
    await page.evaluate(() => document.activeElement === document.querySelector('#emoteGrid .emote-tile')),
    true,
  );
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('from the keyboard: arrows move between tiles, Enter picks emoji into an empty line, Escape returns', async () => {
  const page = await openChat(suite.browser.context, suite.server.url, { responses: saved() });
  await page.waitForFunction(() => window.__invokes.length > 3);
  await page.focus('#btnEmotePicker');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#emotePicker:not([hidden])');
  await page.keyboard.type(':-D');
  assert.deepEqual(await tiles(page), ["':-D", ':-D']);
  await page.keyboard.press('ArrowDown');
  assert.equal(await focusedCode(page), "':-D");
  await page.keyboard.press('ArrowRight');
  assert.equal(await focusedCode(page), ':-D');
  await page.keyboard.press('Enter');
  assert.equal(await focusedCode(page), 'chatInput', 'the line takes the focus, as after a click');
  assert.equal(await lineText(page), '😃 ');
  assert.equal(await page.isVisible('#emotePicker'), true, 'the picker stays open for the next pick');
  // Back into the picker: Tab leaves a line that ends in a blank for the search.
  await page.keyboard.press('Tab');
  assert.equal(await focusedCode(page), 'emoteSearch');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  assert.equal(await lineText(page), '😃 😅 ');
  await page.keyboard.press('Tab');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowUp');
  assert.equal(await focusedCode(page), 'emoteSearch', 'up from the first row: the search field');
  await page.keyboard.press('Escape');
  assert.equal(await page.isVisible('#emotePicker'), false);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'chatInput');
  const caret = await page.evaluate(() => {
    const range = getSelection().getRangeAt(0);
    const probe = document.createRange();
    probe.selectNodeContents(document.getElementById('chatInput'));
    probe.setEnd(range.endContainer, range.endOffset);
    return probe.toString().length;
  });
  assert.equal(caret, '😃 😅 '.length, 'the caret at the end of the line');
  assert.deepEqual(page.errors, []);
  await page.close();
});
