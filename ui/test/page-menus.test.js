// Menus in real Chromium: a native tooltip of what opened a menu cannot cover it,
// the user menu's prefix has the user list's colours, the row's copy button
// draws its icon.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openChat, emit } from '../testing/page-harness.js';
import { usePageSuite } from '../testing/page-suite.js';
import { demoEvents } from '../testing/demo-scenario.js';

const suite = usePageSuite();
const saved = (record = {}) => ({
  load_app_config: { value: JSON.stringify({ directNick: 'Ich', ...record }) },
});

async function openDemo(record) {
  const page = await openChat(suite.browser.context, suite.server.url, { responses: saved(record) });
  await emit(page, ...demoEvents());
  await page.waitForSelector('#userList .user-item[data-nick="DJ_Kalle"]');
  return page;
}

test('the scrollers behind a dialog or a menu show no scroll bar while it is open', async () => {
  const page = await openDemo();
  const overflow = () =>
    page.evaluate(() =>
      ['#chatContainer', '#userList'].map((s) => getComputedStyle(document.querySelector(s)).overflowY),
    );
  assert.deepEqual(await overflow(), ['auto', 'auto']);
  await page.click('#btnNickMenu');
  assert.deepEqual(await overflow(), ['hidden', 'hidden']);
  await page.keyboard.press('Escape');
  assert.deepEqual(await overflow(), ['auto', 'auto']);
  await page.click('#btnSettings');
  await page.waitForSelector('#settingsModal[open]');
  assert.deepEqual(await overflow(), ['hidden', 'hidden']);
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => !document.getElementById('settingsModal').open);
  assert.deepEqual(await overflow(), ['auto', 'auto']);
  await page.close();
});

test('the opener of a menu holds its title back while the menu is open, from the mouse and the keyboard', async () => {
  const page = await openDemo();
  const title = (selector) => page.getAttribute(selector, 'title');
  const nickButton = await title('#btnNickMenu');
  assert.ok(nickButton);
  await page.click('#btnNickMenu');
  assert.equal(await page.isVisible('#nickMenu'), true);
  assert.equal(await title('#btnNickMenu'), null);
  await page.keyboard.press('Escape');
  assert.equal(await page.isVisible('#nickMenu'), false);
  assert.equal(await title('#btnNickMenu'), nickButton);

  const row = '#userList .user-item[data-nick="Anna"]';
  const rowTitle = await title(row);
  assert.ok(rowTitle);
  await page.click(row, { button: 'right' });
  assert.equal(await page.isVisible('#userContextMenu'), true);
  assert.equal(await title(row), null);
  await page.mouse.click(5, 5);
  assert.equal(await page.isVisible('#userContextMenu'), false);
  assert.equal(await title(row), rowTitle);
  assert.deepEqual(page.errors, []);
  await page.close();
});

for (const theme of ['dark', 'light']) {
  test(`the user menu's prefix has the colour of the user list's prefix (${theme})`, async () => {
    const page = await openDemo(theme === 'light' ? { theme: 'light', accent: 'blue' } : {});
    for (const nick of ['DJ_Kalle', 'bobby_', 'Gundula', 'Anna']) {
      const row = `#userList .user-item[data-nick="${nick}"]`;
      await page.click(row, { button: 'right' });
      const [menu, list] = await page.evaluate(
        (sel) =>
          [document.getElementById('ctxUserPrefix'), document.querySelector(`${sel} .user-prefix`)].map(
            (el) => getComputedStyle(el).color,
          ),
        row,
      );
      assert.equal(menu, list, nick);
      await page.keyboard.press('Escape');
    }
    assert.deepEqual(page.errors, []);
    await page.close();
  });
}

test("a row's copy button draws its icon", async () => {
  const page = await openDemo();
  await page.hover('#chatContainer .chat-msg[data-nick="Anna"]');
  await page.waitForSelector('#msgActions:not([hidden])');
  const icon = await page.locator('#msgActions [data-act="copy"] svg').boundingBox();
  assert.ok(icon && icon.width >= 12 && icon.height >= 12, JSON.stringify(icon));
  assert.equal((await page.textContent('#msgActions [data-act="copy"]')).trim(), '');
  assert.deepEqual(page.errors, []);
  await page.close();
});

for (const key of ['Shift+F10', 'ContextMenu', 'Enter']) {
  test(`${key} on a user row opens its menu`, async () => {
    const page = await openDemo();
    await page.focus('#userList .user-item[data-nick="Anna"]');
    await page.keyboard.press(key);
    assert.equal(await page.isVisible('#userContextMenu'), true);
    assert.equal(await page.textContent('#ctxUserNick'), 'Anna');
    await page.keyboard.press('Escape');
    assert.equal(await page.isVisible('#userContextMenu'), false);
    assert.equal(await page.evaluate(() => document.activeElement.dataset.nick), 'Anna');
    assert.deepEqual(page.errors, []);
    await page.close();
  });
}
