// The look in real Chromium: the four message layouts in both orientations, in
// a dark and a light scheme, at a small and a large window; the stream
// switches, the user-list strip, the drag bars, zoom, the font list and the
// title bar colours. Screenshots go to a temporary folder for a look by eye.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { openChat, emit, invokes, CHAT_ROWS } from '../testing/page-harness.js';
import { usePageSuite } from '../testing/page-suite.js';
import { demoEvents } from '../testing/demo-scenario.js';

const suite = usePageSuite();
const SHOTS = join(tmpdir(), 'velmo-layout-shots');

const saved = (record, extra = {}) => ({
  load_app_config: { value: JSON.stringify({ directNick: 'Ich', ...record }) },
  ...extra,
});
const lastSaved = async (page) => JSON.parse((await invokes(page, 'save_app_config')).at(-1).args.configContent);
const box = (page, selector) => page.locator(selector).first().boundingBox();

// The demo's last line is the own "Tolle Sendung heute!".
const allRows = (page) =>
  page.waitForFunction(
    (sel) => document.querySelector(`${sel}:last-child`)?.textContent.includes('Tolle Sendung'),
    CHAT_ROWS,
  );

async function withChat(page) {
  await emit(page, ...demoEvents());
  await allRows(page);
}

// Commits a layout through the dialog, as a user would.
async function chooseLayout(page, layout) {
  await page.click('#btnSettings');
  await page.click('.settings-tab[data-tab-target="secDesign"]');
  await page.evaluate((value) => {
    const select = document.getElementById('optChatLayout');
    select.value = value;
    select.dispatchEvent(new Event('change', { bubbles: true }));
  }, layout);
  await page.click('#btnSaveSettings');
  await allRows(page);
}

const LOOKS = [
  { name: 'dark', record: {} },
  { name: 'light', record: { theme: 'light', accent: 'blue' } },
];
const SIZES = [
  { name: '800x550', viewport: { width: 800, height: 550 } },
  { name: '1920x1080', viewport: { width: 1920, height: 1080 } },
];

for (const orientation of ['landscape', 'portrait']) {
  test(`four layouts in ${orientation}, dark and light, small and large`, async () => {
    await mkdir(SHOTS, { recursive: true });
    for (const size of SIZES) {
      for (const look of LOOKS) {
        const page = await openChat(suite.browser.context, suite.server.url, {
          viewport: size.viewport,
          responses: saved({ ...look.record, orientation }),
        });
        await withChat(page);
        const where = `${orientation} ${size.name} ${look.name}`;
        assert.equal(await page.getAttribute('html', 'data-orient'), orientation);
        assert.equal(await page.getAttribute('html', 'data-theme'), look.name === 'light' ? 'light' : 'dark');
        // The header keeps room to read what the radio plays and where one chats.
        const header = await page.evaluate(() =>
          ['sidebarTrack', 'headerChanName'].map((id) => document.getElementById(id).getBoundingClientRect().width),
        );
        assert.ok(header[0] >= 90, `${where}: the radio's title has ${header[0]}px`);
        assert.ok(header[1] >= 60, `${where}: the channel's name has ${header[1]}px`);
        const chat = await box(page, '.chat-column');
        const media = await box(page, '#mediaArea');
        if (orientation === 'portrait') {
          // The stream spans the width under the chat; the switches sit between.
          assert.ok(media.width >= size.viewport.width - 1, where);
          assert.ok(media.y >= chat.y + chat.height - 1, where);
          assert.equal(await page.locator('#portraitActions #quickMedia').count(), 1, where);
          assert.equal(await page.locator('#portraitActions .header-radio-actions').count(), 1, where);
        } else {
          assert.ok(media.x >= chat.x + chat.width - 1, `${where}: the stream stands right of the chat`);
          assert.equal(
            await page.evaluate(() => document.getElementById('quickMedia').nextElementSibling?.id),
            'btnSettings',
          );
        }
        for (const layout of ['classic', 'cards', 'bubble', 'timeline']) {
          if (layout !== 'classic') await chooseLayout(page, layout);
          const facts = await page.evaluate(() => {
            const view = document.getElementById('chatContainer');
            const rows = [...view.querySelectorAll('.chat-msg[data-initials]')];
            const own = rows.find((r) => r.classList.contains('own-msg'));
            const other = rows.find((r) => !r.classList.contains('own-msg') && !r.classList.contains('same-sender'));
            const nick = other.querySelector('.msg-nick');
            const text = own.querySelector('.msg-text').getBoundingClientRect();
            return {
              classes: [...view.classList].filter((c) => c.startsWith('layout-')),
              ownAvatar: getComputedStyle(own, '::before').display,
              otherAvatar: getComputedStyle(other, '::before').content,
              otherInitials: other.dataset.initials,
              ownNickShown: getComputedStyle(own.querySelector('.msg-nick')).display !== 'none',
              ownTextRight: view.getBoundingClientRect().right - text.right,
              nickWidth: nick.getBoundingClientRect().width / parseFloat(getComputedStyle(nick).fontSize),
              radius: parseFloat(getComputedStyle(other).borderTopLeftRadius),
              overflow: Math.max(
                ...['.app-header', '.main-layout', '.app-shell'].map((sel) => {
                  const el = document.querySelector(sel);
                  return el.scrollWidth - el.clientWidth;
                }),
                document.scrollingElement.scrollLeft,
              ),
              lastRowBelow: view.lastElementChild.getBoundingClientRect().bottom - view.getBoundingClientRect().bottom,
            };
          });
          const at = `${where} ${layout}`;
          assert.deepEqual(facts.classes, layout === 'classic' ? [] : [`layout-${layout}`], at);
          assert.ok(facts.overflow <= 0, `${at}: nothing sticks out of the window`);
          assert.ok(facts.lastRowBelow <= 16, `${at}: the newest line is in view (${facts.lastRowBelow}px below)`);
          if (layout === 'bubble') {
            assert.equal(facts.otherAvatar, `"${facts.otherInitials}"`, at);
            assert.equal(facts.ownAvatar, 'none', at);
            assert.equal(facts.ownNickShown, false, at);
            assert.ok(facts.ownTextRight < 40, `${at}: own bubbles stand right`);
          }
          if (layout === 'timeline') assert.ok(Math.abs(facts.nickWidth - 9) < 0.05, `${at}: ${facts.nickWidth}em`);
          if (layout === 'cards') assert.ok(facts.radius >= 6, at);
          await page.screenshot({ path: join(SHOTS, `${orientation}-${size.name}-${look.name}-${layout}.png`) });
        }
        assert.deepEqual(page.errors, []);
        await page.close();
      }
    }
  });
}

const storedSizes = (sizes) => ({
  beforeLoad: (page) =>
    page.addInitScript((values) => {
      for (const [key, value] of Object.entries(values)) {
        if (value === null) localStorage.removeItem(key);
        else localStorage.setItem(key, value);
      }
    }, sizes),
});
const sidebarWidth = (page) =>
  page.evaluate(() => document.querySelector('.sidebar-users').getBoundingClientRect().width);

async function dragBy(page, selector, to) {
  const bar = await box(page, selector);
  await page.mouse.move(bar.x + bar.width / 2, bar.y + bar.height / 2);
  await page.mouse.down();
  for (const [x, y] of to) await page.mouse.move(x ?? bar.x + bar.width / 2, y ?? bar.y + bar.height / 2);
  await page.mouse.up();
}

test('sidebar drag bar: stored widths within bounds only, drags outside them change nothing, the release is kept', async () => {
  const options = { viewport: { width: 1280, height: 800 }, responses: saved({}) };
  let page = await openChat(suite.browser.context, suite.server.url, {
    ...options,
    ...storedSizes({ velmochat_sidebar_width: '150' }),
  });
  // The standard grows with the window: 18 % of it and 56 px, from 240 to 440.
  assert.ok(Math.abs((await sidebarWidth(page)) - (0.18 * 1280 + 56)) < 0.1, 'a stored 150 is too narrow');
  await page.close();

  page = await openChat(suite.browser.context, suite.server.url, {
    ...options,
    ...storedSizes({ velmochat_sidebar_width: '400' }),
  });
  assert.equal(await sidebarWidth(page), 400);
  // 100 px from the right edge is too narrow, 1100 leaves the chat too little.
  await dragBy(page, '#sidebarResizer', [[1180], [1280 - 1100]]);
  assert.equal(await sidebarWidth(page), 400);
  assert.equal(await page.evaluate(() => document.body.classList.contains('resizing')), false);
  await dragBy(page, '#sidebarResizer', [[1000], [1280 - 520]]);
  assert.equal(await sidebarWidth(page), 520);
  assert.equal(await page.evaluate(() => localStorage.getItem('velmochat_sidebar_width')), '520');
  // From the keyboard: the bar takes the focus and the arrows widen and narrow.
  await page.focus('#sidebarResizer');
  await page.keyboard.press('ArrowLeft');
  assert.equal(await sidebarWidth(page), 536);
  assert.equal(await page.evaluate(() => localStorage.getItem('velmochat_sidebar_width')), '536');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('portrait stream drag bar: bounded height, towards the chat grows, a double click restores the standard', async () => {
  const page = await openChat(suite.browser.context, suite.server.url, {
    viewport: { width: 1000, height: 900 },
    responses: saved({ orientation: 'portrait' }),
    ...storedSizes({ velmochat_portrait_stream_h: '300.6' }),
  });
  const height = () => page.evaluate(() => document.getElementById('mediaArea').getBoundingClientRect().height);
  const stored = () => page.evaluate(() => localStorage.getItem('velmochat_portrait_stream_h'));
  assert.equal(await height(), 301);
  // Below the chat: up is towards the chat. The largest height is 900 − 360.
  await dragBy(page, '#streamResizer', [[null, 10]]);
  assert.equal(await height(), 540);
  assert.equal(await stored(), '540');
  await dragBy(page, '#streamResizer', [[null, 890]]);
  assert.equal(await height(), 160);
  assert.equal(await stored(), '160');
  await page.dblclick('#streamResizer');
  assert.equal(await stored(), null);
  assert.equal(Math.round(await height()), Math.round(Math.min(900 * 0.44, Math.max(160, 900 - 360))));
  // From the keyboard: up grows the stream below the chat, Enter restores the standard.
  const standard = await height();
  await page.focus('#streamResizer');
  await page.keyboard.press('ArrowUp');
  assert.equal(await height(), Math.round(standard) + 16);
  assert.equal(await stored(), String(Math.round(standard) + 16));
  await page.keyboard.press('Enter');
  assert.equal(await stored(), null);
  assert.equal(await height(), standard);
  // Above the chat: down is towards the chat.
  await page.click('#btnQuickMediaPos');
  const before = await height();
  await dragBy(page, '#streamResizer', [[null, (await box(page, '#streamResizer')).y + 60]]);
  assert.ok((await height()) > before + 50);
  assert.deepEqual(page.errors, []);
  await page.close();
});

// The focus goes through the window in the order it is seen: the stream's
// controls before or after the users (landscape) or the input line (portrait).
const focusOrderCases = [
  { orientation: 'landscape', position: 'bottom', after: '#userList .user-item', before: null },
  { orientation: 'landscape', position: 'top', after: null, before: '#userList .user-item' },
  { orientation: 'portrait', position: 'bottom', after: '#chatInput', before: null },
  { orientation: 'portrait', position: 'top', after: null, before: '#chatInput' },
];
for (const c of focusOrderCases) {
  test(`focus order: the stream ${c.position === 'top' ? 'on top' : 'below'} in ${c.orientation}`, async () => {
    const page = await openChat(suite.browser.context, suite.server.url, {
      responses: saved({ orientation: c.orientation }),
    });
    await emit(page, ['irc-names', { connection_id: 1, channel: '#garten', users: [{ nick: 'Anna', prefix: '' }] }]);
    await page.waitForSelector('#userList .user-item');
    // "Position" moves the stream; a second press brings it back.
    if (c.position === 'top') await page.click('#btnQuickMediaPos');
    const order = (other) =>
      page.evaluate((selector) => {
        const relation = document
          .getElementById('btnStreamMute')
          .compareDocumentPosition(document.querySelector(selector));
        return relation & Node.DOCUMENT_POSITION_FOLLOWING ? 'stream first' : 'stream after';
      }, other);
    if (c.before) assert.equal(await order(c.before), 'stream first');
    if (c.after) assert.equal(await order(c.after), 'stream after');
    if (c.position === 'top') {
      await page.click('#btnQuickMediaPos');
      assert.equal(await order(c.before), 'stream after', 'back below, back in the order');
    }
    assert.deepEqual(page.errors, []);
    await page.close();
  });
}

test('stream switches: titles from the real state, "Position" disabled while hidden, each click saved', async () => {
  const page = await openChat(suite.browser.context, suite.server.url, { responses: saved({}) });
  const switches = () =>
    page.evaluate(() => {
      const [media, pos] = ['btnQuickMedia', 'btnQuickMediaPos'].map((id) => document.getElementById(id));
      return {
        media: media.title,
        pressed: media.getAttribute('aria-pressed'),
        pos: pos.title,
        disabled: pos.disabled,
      };
    });
  assert.deepEqual(await switches(), {
    media: 'Stream-Bereich ausblenden',
    pressed: 'true',
    pos: 'Stream über die Nickliste setzen',
    disabled: false,
  });
  await page.click('#btnQuickMediaPos');
  // A tooltip still up from before the click cannot tell the old state: while
  // the pointer stays, the switch has no title; once it leaves, the new one.
  assert.equal((await switches()).pos, '');
  await page.mouse.move(5, 5);
  assert.equal((await switches()).pos, 'Stream unter die Nickliste setzen');
  assert.equal((await lastSaved(page)).mediaPosition, 'top');
  assert.equal(await page.inputValue('#optMediaPosition'), 'top');
  const media = await box(page, '#mediaArea');
  assert.ok(media.y < (await box(page, '#userList')).y, 'the stream stands above the users');

  await page.focus('#btnQuickMedia');
  await page.keyboard.press('Enter');
  assert.deepEqual(await switches(), {
    media: 'Stream-Bereich einblenden',
    pressed: 'false',
    pos: 'Stream unter die Nickliste setzen',
    disabled: true,
  });
  assert.equal(await page.isVisible('#mediaArea'), false);
  assert.equal((await lastSaved(page)).showMediaArea, false);
  assert.equal(await page.isChecked('#optShowMediaArea'), false);

  // In portrait the anchor is the chat.
  await page.click('#btnQuickMedia');
  await page.click('#btnSettings');
  await page.click('.settings-tab[data-tab-target="secGeneral"]');
  await page.evaluate(() => {
    const select = document.getElementById('optOrientation');
    select.value = 'portrait';
    select.dispatchEvent(new Event('change', { bubbles: true }));
  });
  await page.click('#btnSaveSettings');
  assert.equal((await switches()).pos, 'Stream unter den Chat setzen');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('user-list strip in portrait folds the list, tells the count on hover and is saved', async () => {
  const page = await openChat(suite.browser.context, suite.server.url, {
    viewport: { width: 900, height: 700 },
    responses: saved({ orientation: 'portrait' }),
  });
  await withChat(page);
  const strip = () =>
    page.evaluate(() => {
      const b = document.getElementById('btnUsersToggle');
      return { expanded: b.getAttribute('aria-expanded'), title: b.title };
    });
  const chatWidth = async () => (await box(page, '.chat-column')).width;
  const wide = await chatWidth();
  await page.focus('#btnUsersToggle');
  await page.keyboard.press('Space');
  assert.deepEqual(await strip(), { expanded: 'false', title: 'Benutzerliste einblenden' });
  assert.equal(await page.isVisible('#userList'), false);
  assert.ok((await chatWidth()) > wide + 100, 'the chat takes the room');
  assert.equal((await lastSaved(page)).userListCollapsed, true);
  await page.hover('#btnUsersToggle');
  assert.equal((await strip()).title, 'Benutzerliste einblenden (13)');
  await page.click('#btnUsersToggle');
  assert.equal((await strip()).expanded, 'true');
  assert.equal((await lastSaved(page)).userListCollapsed, false);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('installed fonts: the standard, the popular ones installed, then all; a failure keeps the built-in list', async () => {
  let page = await openChat(suite.browser.context, suite.server.url, {
    responses: saved(
      { fontFamily: 'Cantarell' },
      { get_installed_fonts: { value: ['Zeta Sans', 'DejaVu Sans', 'hack', 'Cantarell'] } },
    ),
  });
  await page.waitForFunction(() => document.querySelectorAll('#optFontFamily optgroup').length === 2);
  const list = () =>
    page.evaluate(() =>
      [...document.getElementById('optFontFamily').children].map((c) =>
        c.tagName === 'OPTION' ? `${c.value}=${c.text}` : [c.label, ...[...c.children].map((o) => o.value)],
      ),
    );
  assert.deepEqual(await list(), [
    'system=Standard Sans (Cantarell, System)',
    ['★ Beliebte Chat-Schriftarten', 'DejaVu Sans', 'Cantarell', 'hack'],
    ['Installiert (4 Schriftarten)', 'Zeta Sans', 'DejaVu Sans', 'hack', 'Cantarell'],
  ]);
  assert.equal(await page.inputValue('#optFontFamily'), 'Cantarell');
  assert.match(
    await page.evaluate(() => document.documentElement.style.getPropertyValue('--chat-font-family')),
    /"Cantarell"/u,
  );
  await page.close();

  // A stored font the installed list lacks is shown as no entry, and a commit keeps it.
  page = await openChat(suite.browser.context, suite.server.url, {
    responses: saved({ fontFamily: 'monospace' }, { get_installed_fonts: { value: ['Zeta Sans'] } }),
  });
  await page.waitForFunction(() => document.querySelectorAll('#optFontFamily optgroup').length === 1);
  assert.equal(await page.evaluate(() => document.getElementById('optFontFamily').selectedIndex), -1);
  await page.click('#btnSettings');
  await page.click('#btnSaveSettings');
  assert.equal((await lastSaved(page)).fontFamily, 'monospace');
  await page.close();

  page = await openChat(suite.browser.context, suite.server.url, {
    responses: saved({}, { get_installed_fonts: { error: 'kaputt' } }),
  });
  const warned = page.waitForEvent('console', (m) =>
    m.text().startsWith('System-Schriftarten konnten nicht geladen werden:'),
  );
  await page.reload();
  await warned;
  assert.equal(await page.locator('#optFontFamily option').count(), 8);
  await page.close();
});

test('zoom: asked only for a new value, at start and on commit', async () => {
  let page = await openChat(suite.browser.context, suite.server.url, { responses: saved({}) });
  assert.deepEqual(await invokes(page, 'set_ui_zoom'), [], '100 % is where the page starts');
  await page.close();
  page = await openChat(suite.browser.context, suite.server.url, { responses: saved({ uiScale: 125 }) });
  await page.waitForFunction(() => window.__invokes.some((i) => i.command === 'set_ui_zoom'));
  await page.click('#btnSettings');
  await page.click('#btnSaveSettings');
  await page.click('#btnSettings');
  await page.click('.settings-tab[data-tab-target="secGeneral"]');
  await page.selectOption('#optUiScale', '75');
  assert.equal((await invokes(page, 'set_ui_zoom')).length, 1, 'not while the dialog is open');
  await page.click('#btnSaveSettings');
  assert.deepEqual(
    (await invokes(page, 'set_ui_zoom')).map((i) => i.args),
    [{ factor: 1.25 }, { factor: 0.75 }],
  );
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the look: root attributes, title bar colours only on change, live presets, a redraw when light and dark swap', async () => {
  const page = await openChat(suite.browser.context, suite.server.url, {
    responses: saved({ theme: 'light', accent: 'blue', bgTint: 'subtle', glow: false }),
  });
  await withChat(page);
  const root = () =>
    page.evaluate(() => {
      const html = document.documentElement;
      return ['data-theme', 'data-palette', 'data-accent', 'data-glow'].map((a) => html.getAttribute(a));
    });
  const colors = async () => (await invokes(page, 'set_window_colors')).map((i) => i.args.colors);
  const annaColor = () =>
    page.evaluate(() =>
      document.querySelector('#chatContainer .chat-msg[data-nick="Anna"]').style.getPropertyValue('--nick-color'),
    );
  assert.deepEqual(await root(), ['light', 'light', 'blue', 'off']);
  const tageslicht = { background: [221, 235, 255], text: [27, 31, 39], border: [32, 72, 133], dark: false };
  assert.deepEqual(await colors(), [tageslicht]);
  assert.equal(await page.evaluate(() => getComputedStyle(document.body).color), 'rgb(27, 31, 39)');
  const lightAnna = await annaColor();

  await page.click('#btnSettings');
  await page.click('.settings-tab[data-tab-target="secDesign"]');
  await page.click('#presetRow button:has-text("Cyberpunk")');
  assert.deepEqual(await root(), ['synthwave', 'synthwave', 'neonpink', 'on']);
  assert.notEqual(await annaColor(), lightAnna, 'the rows are drawn again for a dark scheme');
  assert.equal(await page.inputValue('#optAccentStrength'), 'strong');
  assert.equal((await colors()).length, 2);
  assert.equal((await colors())[1].dark, true);
  // The glow switch alone leaves the title bar as it is.
  await page.click('#optGlow', { force: true });
  assert.equal((await colors()).length, 2);
  // Escape drops the draft: the saved light look returns, and is sent again.
  await page.keyboard.press('Escape');
  assert.deepEqual(await root(), ['light', 'light', 'blue', 'off']);
  assert.deepEqual((await colors()).at(-1), tageslicht);
  assert.equal(await annaColor(), lightAnna);
  assert.deepEqual(page.errors, []);
  await page.close();
});
