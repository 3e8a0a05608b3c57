// Tabs, the user list and the user menu in real Chromium with the scripted core.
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
const joined = (channel) => ['irc-channel-joined', { connection_id: 1, channel }];
const names = (channel, users) => ['irc-names', { connection_id: 1, channel, users }];
const line = (channel, nick, text) => [
  'irc-message',
  { connection_id: 1, channel, nick, text, time: '12:00', type: 'normal' },
];
const user = (nick, prefix = '', away = false) => ({ nick, prefix, away, host: '' });

const tabOrder = (page) => page.$$eval('#channelList .channel-tab', (tabs) => tabs.map((t) => t.dataset.target));
const activeTab = (page) => page.$eval('#channelList .channel-tab.active', (t) => t.dataset.target);
const rawLines = async (page) => (await invokes(page, 'send_irc_raw')).map((i) => i.args.line);
const tabSel = (name) => `#channelList .channel-tab[data-target="${name}"]`;

test('closing tabs: PART for channels only, and where the view goes', async () => {
  const page = await openChat(suite.browser.context, suite.server.url, { responses: SAVED });
  await emit(page, connected, joined('#musik'), joined('#tanz'), line('anna', 'anna', 'psst'));
  assert.equal(await page.$(`${tabSel('*server*')} .btn-tab-close`), null, 'the server tab cannot be closed');

  await page.click(tabSel('#musik'));
  await page.click(`${tabSel('#musik')} .btn-tab-close`);
  assert.equal(await activeTab(page), '#garten', 'the main channel takes over');
  await page.click(`${tabSel('anna')} .btn-tab-close`);
  assert.deepEqual(await rawLines(page), ['PART #musik :Fenster geschlossen']);

  await page.click(tabSel('#tanz'));
  await page.click(`${tabSel('#garten')} .btn-tab-close`);
  assert.equal(await activeTab(page), '#tanz', 'closing a background tab stays');
  // From the keyboard: Delete on the focused tab.
  await page.focus(tabSel('#tanz'));
  await page.keyboard.press('Delete');
  assert.equal(await activeTab(page), '*server*', 'the last channel gone: the server tab');
  assert.deepEqual(await tabOrder(page), ['*server*']);
  // A late confirmation of the part changes nothing.
  await emit(page, ['irc-channel-parted', { connection_id: 1, channel: '#tanz' }]);
  assert.deepEqual(await tabOrder(page), ['*server*']);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('dragging: a wobble is a click, a real drag reorders, saves and does not switch', async () => {
  const page = await openChat(suite.browser.context, suite.server.url, { responses: SAVED });
  await emit(page, connected, joined('#eins'), joined('#zwei'));
  assert.deepEqual(await tabOrder(page), ['#garten', '*server*', '#eins', '#zwei']);

  const box = async (name) => (await page.$(tabSel(name))).boundingBox();
  let from = await box('#zwei');
  await page.mouse.move(from.x + 10, from.y + 10);
  await page.mouse.down();
  await page.mouse.move(from.x + 14, from.y + 10);
  await page.mouse.up();
  assert.equal(await activeTab(page), '#zwei', 'moved 4 px: an ordinary click');

  from = await box('#eins');
  const to = await box('#garten');
  await page.mouse.move(from.x + 10, from.y + 10);
  await page.mouse.down();
  for (const x of [from.x, to.x + to.width * 0.7, to.x + to.width * 0.3])
    await page.mouse.move(x, from.y + 10, { steps: 3 });
  assert.equal(await page.$eval('body', (b) => b.classList.contains('tab-dragging')), true);
  await page.mouse.up();
  assert.deepEqual(await tabOrder(page), ['#eins', '#garten', '*server*', '#zwei']);
  assert.equal(await activeTab(page), '#zwei', 'the click after the drag is swallowed');
  const saved = JSON.parse((await invokes(page, 'save_app_config')).at(-1).args.configContent);
  assert.deepEqual(saved.channelOrder, ['#eins', '#garten', '*server*', '#zwei']);
  // New tabs follow the arranged ones, also those joined with the "+" button.
  await emit(page, joined('#drei'));
  page.once('dialog', (dialog) => {
    assert.equal(dialog.message(), 'Kanalname eingeben (z.B. #stream):');
    dialog.accept('stream');
  });
  await page.click('#btnAddChan');
  assert.deepEqual(await tabOrder(page), ['#eins', '#garten', '*server*', '#zwei', '#drei', '#stream']);
  assert.equal(await activeTab(page), '#stream');
  assert.deepEqual((await invokes(page, 'send_irc_raw')).at(-1).args, { line: 'JOIN #stream' });
  await page.close();
});

test('badges, titles and the keyboard in the tab bar', async () => {
  const page = await openChat(suite.browser.context, suite.server.url, { responses: SAVED });
  await emit(page, connected, joined('#musik'));
  await emit(page, line('#musik', 'anna', 'eins'), line('#musik', 'anna', 'hallo ich'), line('#musik', 'anna', 'drei'));
  await page.waitForFunction((sel) => document.querySelector(sel)?.querySelector('.mention-badge'), tabSel('#musik'));
  const tab = await page.$eval(tabSel('#musik'), (t) => ({
    title: t.title,
    label: t.getAttribute('aria-label'),
    badges: [...t.querySelectorAll('.chan-badge')].map((b) => [b.className, b.textContent, b.title]),
  }));
  assert.equal(tab.title, 'musik · 3 ungelesene Nachrichten · 1 Erwähnung');
  assert.equal(tab.label, tab.title);
  assert.deepEqual(tab.badges, [['chan-badge mention-badge', '@ 1', '1 Erwähnung']]);

  // Arrow keys move along the tablist, Enter shows the tab.
  await page.focus(tabSel('#garten'));
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.target), '#musik');
  await page.keyboard.press('Enter');
  assert.equal(await activeTab(page), '#musik');
  assert.equal(
    await page.$eval(tabSel('#musik'), (t) => [t.tabIndex, t.getAttribute('aria-selected')].join()),
    '0,true',
  );
  assert.equal(await page.textContent('#headerChanName'), '#musik');
  assert.equal(await page.$(`${tabSel('#musik')} .chan-badge`), null);
  await page.close();
});

test('the user list: order, labels, notes, and an unchanged list leaves its nodes alone', async () => {
  const page = await openChat(suite.browser.context, suite.server.url, { responses: SAVED });
  const list = [user('zora'), user('Bert', '+'), user('anna', '@', true), user('chef', '@')];
  await emit(page, connected, names('#garten', list));
  await page.waitForFunction(() => document.querySelectorAll('#userList .user-item').length === 4);
  const items = await page.$$eval('#userList .user-item', (els) =>
    els.map((e) => [e.textContent, e.className, e.getAttribute('aria-label'), e.tabIndex]),
  );
  assert.deepEqual(items, [
    ['@annaAbwesend', 'user-item is-away is-op', 'anna, abwesend, Benutzeroptionen öffnen', 0],
    ['@chefMOD', 'user-item is-op', 'chef, Benutzeroptionen öffnen', -1],
    ['+BertVoice', 'user-item is-voice', 'Bert, Benutzeroptionen öffnen', -1],
    ['zora', 'user-item', 'zora, Benutzeroptionen öffnen', -1],
  ]);
  assert.equal(
    await page.getAttribute('#userList .user-item[data-nick="anna"]', 'title'),
    'Klick: Optionen für anna | Doppelklick: PN öffnen | abwesend',
  );
  assert.equal(await page.textContent('#userCount'), '4');

  await page.evaluate(() => {
    window.__firstItem = document.querySelector('#userList .user-item');
  });
  await emit(
    page,
    names(
      '#garten',
      list.map((u) => ({ ...u })),
    ),
  );
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  assert.equal(await page.evaluate(() => window.__firstItem === document.querySelector('#userList .user-item')), true);
  await emit(page, names('#garten', [...list, user('neu')]));
  await page.waitForFunction(() => document.querySelectorAll('#userList .user-item').length === 5);
  assert.equal(await page.evaluate(() => window.__firstItem.isConnected), false);

  // A private conversation lists its partner alone.
  await page.dblclick('#userList .user-item[data-nick="zora"]');
  assert.equal(await activeTab(page), 'zora');
  assert.equal(await page.textContent('#userCount'), '1');
  assert.deepEqual(await page.$$eval('#userList .user-name', (n) => n.map((e) => e.textContent)), ['zora']);
  await page.close();
});

test('the user menu: labels, actions, placement and the keyboard', async () => {
  const page = await openChat(suite.browser.context, suite.server.url, {
    responses: SAVED,
    viewport: { width: 800, height: 550 },
  });
  await emit(page, connected, names('#garten', [user('anna', '@'), user('bob')]), line('#garten', 'bob', 'hey @anna'));
  await page.waitForSelector('#userList .user-item[data-nick="anna"]');

  await page.click('#userList .user-item[data-nick="anna"]', { button: 'right' });
  const menu = await page.$eval('#userContextMenu', (m) => ({
    hidden: m.hidden,
    nick: m.querySelector('#ctxUserNick').textContent,
    prefix: m.querySelector('#ctxUserPrefix').textContent,
    labels: [...m.querySelectorAll('.ctx-item')].filter((b) => !b.hidden).map((b) => b.textContent.trim()),
    box: m.getBoundingClientRect().toJSON(),
  }));
  assert.equal(menu.hidden, false);
  assert.equal(`${menu.prefix}${menu.nick}`, '@anna');
  assert.deepEqual(menu.labels, [
    '💬 Privatnachricht (PN)',
    '👤 Profil',
    'ℹ WHOIS Info',
    '🏷 Client-Version abfragen',
    '✉ In Duderuv erwähnen',
    '📋 Nickname kopieren',
    '@ Ansprechen',
    '🔔 Zum Nick-Alarm hinzufügen',
    '🔇 Ignorieren',
  ]);
  assert.ok(menu.box.right <= 800 - 10 && menu.box.bottom <= 550 - 10, JSON.stringify(menu.box));
  assert.equal(await page.evaluate(() => document.activeElement.dataset.action), 'query', 'focus moves into the menu');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  assert.deepEqual((await invokes(page, 'send_irc_raw')).at(-1).args, { line: 'WHOIS anna anna' });
  assert.equal(await page.$eval('#userContextMenu', (m) => m.hidden), true);

  // From the keyboard on the list: Enter opens, Escape closes and gives the focus back.
  await page.focus('#userList .user-item[data-nick="anna"]');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  assert.equal(await page.$eval('#ctxUserNick', (e) => e.textContent), 'bob');
  await page.keyboard.press('Escape');
  assert.equal(await page.$eval('#userContextMenu', (m) => m.hidden), true);
  assert.equal(await page.evaluate(() => document.activeElement.dataset.nick), 'bob');

  // From a chat row: the row's text can be copied; the alarm and ignore entries toggle.
  await page.click(`${CHAT_ROWS}[data-nick="bob"] .msg-text`, { button: 'right' });
  assert.equal(await page.$eval('#ctxCopyMsg', (b) => b.hidden), false);
  await page.click('#userContextMenu [data-action="alarm"]');
  await page.click(`${CHAT_ROWS}[data-nick="bob"] .msg-text`, { button: 'right' });
  assert.equal(await page.textContent('#ctxAlarmLabel'), 'Aus Nick-Alarm entfernen');
  await page.click('#userContextMenu [data-action="ignore"]');
  const saved = JSON.parse((await invokes(page, 'save_app_config')).at(-1).args.configContent);
  assert.deepEqual([saved.alarmNicks, saved.ignoredNicks], [['bob'], ['bob']]);
  await page.waitForFunction(() => !document.querySelector('#chatContainer [data-nick="bob"]'));
  await page.waitForFunction(() =>
    [...document.querySelectorAll('#chatContainer .system-msg')].some((r) =>
      r.textContent.includes('🔇 bob wird ignoriert.'),
    ),
  );

  await page.click('#userList .user-item[data-nick="anna"]');
  await page.click('#userContextMenu [data-action="mention"]');
  assert.equal(await page.$eval('#chatInput', (e) => e.textContent), '@anna ');
  await page.click('#userList .user-item[data-nick="anna"]');
  await page.click('#userContextMenu [data-action="query"]');
  assert.equal(await activeTab(page), 'anna');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'chatInput');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the remembered channel is joined at connect and shown when its JOIN arrives', async () => {
  const config = { directNick: 'ich', directAutoConnect: true, restoreLastChannel: true, lastChannel: '#musik' };
  const page = await openChat(suite.browser.context, suite.server.url, {
    responses: { load_app_config: { value: JSON.stringify(config) } },
  });
  await page.waitForFunction(() => window.__invokes.some((i) => i.command === 'connect_irc'));
  const { config: sentConfig } = (await invokes(page, 'connect_irc'))[0].args;
  assert.match(sentConfig.channel, /#musik/);
  await emit(page, connected, joined('#garten'), joined('#Zufall'));
  assert.equal(await activeTab(page), '#garten', 'other JOINs leave the view alone');
  await emit(page, joined('#Musik'));
  assert.equal(await activeTab(page), '#Musik');
  // Shown automatically, so not remembered again: nothing is saved for it.
  const saves = (await invokes(page, 'save_app_config')).map((i) => JSON.parse(i.args.configContent).lastChannel);
  assert.ok(!saves.includes('#Musik'), String(saves));
  await page.close();
});
