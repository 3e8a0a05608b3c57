// The frame at the window widths listeners have, in real Chromium: the header
// keeps the channel and the radio's title readable, the input row keeps its
// line, and nothing overlaps or sticks out; a sidebar width from a larger screen
// does not squeeze the chat.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openChat, emit } from '../testing/page-harness.js';
import { usePageSuite } from '../testing/page-suite.js';
import { demoEvents } from '../testing/demo-scenario.js';

const suite = usePageSuite();
const LISTENER_API = /^https:\/\/[^/]+\/listenerapi\//;
const LONG_TITLE = 'Ein sehr langer Titel über den Sommer im Schrebergarten (Extended Mix)';
const LONG_HOST = 'irc.ein-sehr-langer-bouncer-name.example.org';
const WIDTHS = [800, 1024, 1280, 1366, 1440, 1920, 2560];

// A playing title with a long artist, statistics and listeners.
const withRadio = (page) =>
  page.route(LISTENER_API, (route) => {
    const cover = route.request().url().includes('/coverpic');
    const body = cover
      ? { year: '1999', genre: 'Pop' }
      : {
          artist: 'Die ganz lange Kapelle aus dem Schrebergarten',
          track: LONG_TITLE,
          times_played: '1234',
          first_played: 1700000000,
          listeners: [{ current: 1234 }],
        };
    route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(body) });
  });

async function open(viewport, stored = null) {
  const page = await openChat(suite.browser.context, suite.server.url, {
    viewport,
    responses: { load_app_config: { value: JSON.stringify({ directNick: 'Ich' }) } },
    beforeLoad: async (p) => {
      await withRadio(p);
      if (stored !== null) await p.addInitScript((w) => localStorage.setItem('velmochat_sidebar_width', w), stored);
    },
  });
  await page.waitForFunction(() => document.getElementById('sidebarArtist').textContent.includes('Kapelle'));
  return page;
}

// Sizes of what must stay readable, and every pair of neighbours that overlap.
const measure = (page) =>
  page.evaluate(() => {
    const rect = (el) => el.getBoundingClientRect();
    const width = (id) => rect(document.getElementById(id)).width;
    const shown = (el) => el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden';
    const overlaps = [];
    const checkRow = (parent) => {
      const kids = [...parent.children].filter(shown);
      const outer = rect(parent);
      kids.forEach((kid, i) => {
        const a = rect(kid);
        const name = kid.id || kid.className;
        if (a.left < outer.left - 0.5 || a.right > outer.right + 0.5) overlaps.push(`${name} leaves its row`);
        for (const other of kids.slice(i + 1)) {
          const b = rect(other);
          if (a.right > b.left + 0.5 && b.right > a.left + 0.5)
            overlaps.push(`${name} / ${other.id || other.className}`);
        }
      });
    };
    for (const sel of ['.app-header', '.header-right', '.header-radio', '.input-bar']) {
      checkRow(document.querySelector(sel));
    }
    const name = document.getElementById('headerChanName');
    return {
      nameWhole: name.scrollWidth <= name.clientWidth && name.clientWidth > 0,
      topic: width('headerTopic'),
      title: width('sidebarTrack'),
      input: width('chatInput'),
      volume: width('streamVolSlider'),
      overlaps,
      stickingOut: ['.app-header', '.main-layout', '.app-shell', '.input-bar', '.stream-bar']
        .map((sel) => document.querySelector(sel))
        .filter((el) => el.scrollWidth > el.clientWidth)
        .map((el) => el.className),
    };
  });

for (const connected of [true, false]) {
  test(`window widths ${WIDTHS.join(', ')}, ${connected ? 'connected to a long host' : 'not connected'}`, async () => {
    const page = await open({ width: WIDTHS[0], height: 700 });
    if (connected) {
      const events = demoEvents();
      events[0] = ['irc-status', { ...events[0][1], host: LONG_HOST }];
      await emit(page, ...events);
      await page.waitForFunction((host) => document.getElementById('statusText').textContent.includes(host), LONG_HOST);
    }
    for (const width of WIDTHS) {
      await page.setViewportSize({ width, height: 700 });
      const got = await measure(page);
      const at = `${width} px`;
      assert.ok(got.nameWhole, `${at}: the channel's name is whole`);
      if (width >= 1024) assert.ok(got.topic >= 120, `${at}: the topic has ${got.topic}px`);
      assert.ok(got.title >= 96, `${at}: the radio's title has ${got.title}px`);
      assert.ok(got.input >= 200, `${at}: the input line has ${got.input}px`);
      assert.ok(got.volume >= 100, `${at}: the volume track has ${got.volume}px`);
      assert.deepEqual(got.overlaps, [], at);
      assert.deepEqual(got.stickingOut, [], at);
    }
    // In full screen the player bar has its own width: one line of controls.
    await page.setViewportSize({ width: 1024, height: 700 });
    await page.focus('#btnStreamFullscreen');
    await page.keyboard.press('Enter');
    const rows = await page.$$eval('.stream-bar > *', (els) => {
      const centres = els.map((el) => {
        const r = el.getBoundingClientRect();
        return Math.round(r.top + r.height / 2);
      });
      return new Set(centres).size;
    });
    assert.equal(rows, 1, 'the full-screen player bar keeps one line');
    await page.keyboard.press('Escape');
    assert.deepEqual(page.errors, []);
    await page.close();
  });
}

test('a sidebar width from a large screen leaves the chat its input row, at start and when the window narrows', async () => {
  const typed = async (page) => {
    await page.click('#chatInput');
    await page.keyboard.press('Control+a');
    await page.keyboard.type('Hallo zusammen');
    return page.evaluate(() => {
      const input = document.getElementById('chatInput');
      const sidebar = document.querySelector('.sidebar-users').getBoundingClientRect().width;
      const text = document.createRange();
      text.selectNodeContents(input);
      const lines = new Set([...text.getClientRects()].map((r) => Math.round(r.top))).size;
      return { sidebar, input: input.getBoundingClientRect().width, lines };
    });
  };
  // Too wide for 1024: the standard width stands.
  let page = await open({ width: 1024, height: 700 }, '640');
  let got = await typed(page);
  assert.ok(got.sidebar < 300, `the sidebar took ${got.sidebar}px`);
  assert.ok(got.input >= 200, `the input line has ${got.input}px`);
  assert.equal(got.lines, 1, 'the typed text stays on one line');
  await page.close();

  // Accepted on a large screen, then the window narrows.
  page = await open({ width: 1920, height: 1000 }, '640');
  assert.equal((await typed(page)).sidebar, 640);
  await page.setViewportSize({ width: 1024, height: 700 });
  got = await typed(page);
  assert.equal(got.sidebar, 1024 - 540);
  assert.ok(got.input >= 200, `the input line has ${got.input}px`);
  assert.equal(got.lines, 1);
  assert.deepEqual(page.errors, []);
  await page.close();
});
