// The stream area's hint when the system lacks the stream's decoders, and the
// installation it offers, against the scripted core.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openChat, invokes } from '../testing/page-harness.js';
import { usePageSuite } from '../testing/page-suite.js';

const suite = usePageSuite();
// A saved nick, so the first-start dialog stays closed.
const SAVED_NICK = { load_app_config: { value: JSON.stringify({ directNick: 'ich' }) } };
const MISSING = {
  missing: ['H.264-Video', 'AAC-Audio'],
  text: 'Für den Livestream fehlen Decoder für H.264-Video und AAC-Audio. Sie lassen sich über die Paketverwaltung nachinstallieren.',
};
const hint = (page) =>
  page.evaluate(() => ({
    hidden: document.getElementById('streamDecoderHint').hidden,
    text: document.getElementById('streamDecoderText').textContent,
    offer: !document.getElementById('btnInstallDecoders').hidden,
  }));

test('with every decoder present the stream area shows no hint', async () => {
  const page = await openChat(suite.browser.context, suite.server.url, {
    responses: { ...SAVED_NICK, get_stream_decoders: { value: { missing: [], text: '' } } },
  });
  await page.waitForFunction(() => window.__invokes.some((i) => i.command === 'get_stream_decoders'));
  assert.equal((await hint(page)).hidden, true);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('missing decoders are named and offered; the answer of the installation replaces the hint', async () => {
  const cases = [
    {
      name: 'installed',
      install: {
        value: {
          missing: [],
          text: 'Die Decoder sind installiert. Der Livestream spielt nach einem Neustart von VelmoChat.',
        },
      },
      want: {
        hidden: false,
        text: 'Die Decoder sind installiert. Der Livestream spielt nach einem Neustart von VelmoChat.',
        offer: false,
      },
    },
    {
      name: 'failed',
      install: {
        error: 'Die Decoder konnten nicht installiert werden. Die Installation wurde abgebrochen oder nicht erlaubt.',
      },
      want: {
        hidden: false,
        text: 'Die Decoder konnten nicht installiert werden. Die Installation wurde abgebrochen oder nicht erlaubt.',
        offer: true,
      },
    },
  ];
  for (const c of cases) {
    const page = await openChat(suite.browser.context, suite.server.url, {
      responses: { ...SAVED_NICK, get_stream_decoders: { value: MISSING }, install_stream_decoders: c.install },
    });
    await page.waitForFunction(() => !document.getElementById('streamDecoderHint').hidden);
    assert.deepEqual(await hint(page), { hidden: false, text: MISSING.text, offer: true }, c.name);
    await page.click('#btnInstallDecoders');
    await page.waitForFunction(
      (text) => document.getElementById('streamDecoderText').textContent !== text,
      MISSING.text,
    );
    assert.deepEqual(await hint(page), c.want, c.name);
    assert.equal((await invokes(page, 'install_stream_decoders')).length, 1, c.name);
    assert.deepEqual(page.errors, [], c.name);
    await page.close();
  }
});
