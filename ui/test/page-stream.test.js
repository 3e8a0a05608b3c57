// The stream in real Chromium with the real HLS library: a real H.264/AAC stream
// made by ffmpeg, served under the fallback host while the primary host fails.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openChat } from '../testing/page-harness.js';
import { usePageSuite } from '../testing/page-suite.js';
import { makeHlsStream, serveHls } from '../testing/hls-fixture.js';

const suite = usePageSuite();
let stream;
before(async () => {
  stream = await makeHlsStream();
});
after(() => stream?.cleanup());

test('starts muted, fails over to the second host, plays, and unmutes to 10 %', async () => {
  const context = suite.browser.context;
  // The page may be built for the public hosts or for loopback: the host it
  // asks first is its primary one, which is down; the other serves the stream.
  const primary = [];
  let primaryHost = null;
  const fallback = serveHls(stream.dir);
  await context.route(/^https:\/\/[^/]+\/hls\//, (route) => {
    const host = new URL(route.request().url()).host;
    primaryHost ??= host;
    if (host !== primaryHost) return fallback.handler(route);
    primary.push(route.request().url());
    return route.fulfill({ status: 503, body: '' });
  });
  const page = await openChat(context, suite.server.url, {
    responses: { load_app_config: { value: JSON.stringify({ directNick: 'ich' }) } },
  });

  const video = () =>
    page.$eval('#streamVideo', (v) => ({
      muted: v.muted,
      volume: v.volume,
      time: v.currentTime,
      width: v.videoWidth,
      decoded: v.webkitDecodedFrameCount ?? 0,
    }));
  assert.equal((await video()).muted, true, 'the stream always starts silent');
  assert.equal(await page.$eval('#btnStreamUnmuteHint', (b) => b.hidden), false);

  await page.waitForFunction(() => document.getElementById('streamVideo').currentTime > 1, null, { timeout: 20000 });
  assert.ok(
    primary.some((u) => u.endsWith('/hls/1080p.m3u8')),
    'the primary host was asked first',
  );
  assert.ok(fallback.requests.some((u) => u.endsWith('/hls/1080p.m3u8')));
  assert.ok(fallback.requests.some((u) => u.endsWith('.ts')));
  const playing = await video();
  assert.equal(playing.width, 320, 'the picture was decoded');
  assert.equal((await video()).muted, true, 'still silent while playing');

  await page.click('#btnStreamMute');
  const unmuted = await video();
  assert.deepEqual([unmuted.muted, unmuted.volume], [false, 0.1]);
  assert.equal(await page.textContent('#streamVolValue'), '10%');
  assert.equal(await page.$eval('#btnStreamUnmuteHint', (b) => b.hidden), true);

  // The wheel: down to 1 %, never below.
  await page.hover('#streamVolSlider');
  for (let i = 0; i < 15; i += 1) await page.mouse.wheel(0, 100);
  assert.equal(await page.textContent('#streamVolValue'), '1%');
  assert.equal(await page.evaluate(() => localStorage.getItem('velmochat_volume')), '0.01');

  await page.selectOption('#videoQualitySelect', '360p');
  await page.waitForFunction(() => localStorage.getItem('velmochat_video_quality') === '360p');
  assert.deepEqual(page.errors, []);
  await page.close();
});
