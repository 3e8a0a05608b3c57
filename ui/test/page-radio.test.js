// The radio header in real Chromium, fed by a listener API fixture.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openChat, TINY_PNG } from '../testing/page-harness.js';
import { usePageSuite } from '../testing/page-suite.js';

const suite = usePageSuite();
// Whatever host the page was built for (the public one, or loopback in the
// test build), its listener API is answered here.
const LISTENER_API = /^https:\/\/[^/]+\/listenerapi\//;
const SAVED = { load_app_config: { value: JSON.stringify({ directNick: 'ich' }) } };

// Answers the listener API from `api` ({status, cover}) and counts the requests.
async function openWithApi(api) {
  const context = suite.browser.context;
  const seen = { status: 0, cover: 0 };
  await context.route(LISTENER_API, (route) => {
    const kind = route.request().url().includes('/coverpic') ? 'cover' : 'status';
    seen[kind] += 1;
    route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(api[kind]()) });
  });
  const page = await openChat(context, suite.server.url, { responses: SAVED });
  page.seen = seen;
  return page;
}

const header = (page) =>
  page.evaluate(() => {
    const text = (id) => document.getElementById(id).textContent.trim();
    const visible = [...document.querySelectorAll('.radio-cover-img')].filter((i) => !i.hidden);
    return {
      track: text('sidebarTrack'),
      artist: text('sidebarArtist'),
      stats: text('sidebarTrackStats'),
      listeners: document.getElementById('sidebarListenersDisplay').hidden ? null : text('sidebarListenersDisplay'),
      cover: visible.map((i) => i.alt),
      fallback: !document.getElementById('radioCoverFallback').hidden,
      title: document.getElementById('sidebarTrackInfo').title,
    };
  });

test('the header shows title, artist, cover, statistics and listeners, and follows a change', async () => {
  let status = {
    artist: 'Die Band',
    track: 'Das Lied (Extended Mix)',
    times_played: '1234',
    first_played: 1700000000,
    listeners: [{ current: 1234 }],
  };
  const page = await openWithApi({
    status: () => status,
    cover: () => ({
      picture: `data:image/png;base64,${TINY_PNG.toString('base64')}`,
      year: '1999-04-01',
      genre: 'Pop',
    }),
  });
  await page.waitForFunction(() => document.getElementById('sidebarArtist').textContent === 'Die Band');
  assert.deepEqual(await header(page), {
    track: 'Das Lied (Extended Mix)',
    artist: 'Die Band',
    stats: 'Pop · 1999 · Schon 1.234 Mal gespielt · Erstmals am Di 14.11.2023, 23:13 Uhr',
    listeners: '1.234 Dovid',
    cover: ['Cover: Die Band - Das Lied (Extended Mix)'],
    fallback: false,
    title: 'Die Band - Das Lied (Extended Mix)',
  });
  assert.equal(await page.textContent('#sidebarTrack .track-note'), '(Extended Mix)');

  // Hostile text stays text; an undecodable picture shows the logo.
  status = {
    artist: '<img src=x onerror=window.__pwned=1>',
    track: 'Neu',
    times_played: 1,
    listeners: [{ current: -1 }],
  };
  await page.context().unroute(LISTENER_API);
  await page.route(LISTENER_API, (route) =>
    route.fulfill({
      status: 200,
      contentType: 'application/json',
      body: JSON.stringify(route.request().url().includes('/coverpic') ? { picture: 'iVBORw0KGgoAAAAkaputt' } : status),
    }),
  );
  // The next poll, at most 10 seconds later, brings the new title.
  await page.waitForFunction(() => document.getElementById('sidebarTrack').textContent === 'Neu', null, {
    timeout: 20000,
  });
  const now = await header(page);
  assert.equal(now.artist, '<img src=x onerror=window.__pwned=1>');
  assert.equal(now.stats, '*KRASS NEUER TRACK!!!111einself*');
  assert.equal(now.listeners, null);
  assert.deepEqual([now.cover, now.fallback], [[], true]);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  assert.deepEqual(page.errors, []);
  await page.close();
});
