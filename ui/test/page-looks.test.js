// The looks in real Chromium, dark and light: IRC colours read on the chat, the
// volume knob stands out from its bar, and a fresh join's label leaves the nick
// whole.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openChat, emit } from '../testing/page-harness.js';
import { usePageSuite } from '../testing/page-suite.js';
import { demoEvents, demoUsers } from '../testing/demo-scenario.js';
import { contrastRatio, rgbToHex } from '../src/ground/color/color.js';

const suite = usePageSuite();
const LOOKS = [
  { name: 'dark', record: {} },
  { name: 'light', record: { theme: 'light', accent: 'blue' } },
];
const NEWCOMER = 'Gartenzwerg_471';

// "rgb(r, g, b)" as "#rrggbb".
const hex = (css) => rgbToHex(css.match(/\d+/g).slice(0, 3).map(Number));

// The colours of an element as painted: a screenshot read back through a canvas.
async function paintedPixels(page, selector) {
  const png = await page.locator(selector).screenshot();
  const data = await page.evaluate(
    async (url) => {
      const img = new Image();
      img.src = url;
      await img.decode();
      const canvas = document.createElement('canvas');
      canvas.width = img.width;
      canvas.height = img.height;
      const context = canvas.getContext('2d');
      context.drawImage(img, 0, 0);
      return [...context.getImageData(0, 0, img.width, img.height).data];
    },
    `data:image/png;base64,${png.toString('base64')}`,
  );
  const pixels = [];
  for (let i = 0; i < data.length; i += 4) pixels.push(rgbToHex(data.slice(i, i + 3)));
  return pixels;
}

for (const look of LOOKS) {
  test(`${look.name}: IRC colours, the volume knob and a join label`, async () => {
    const page = await openChat(suite.browser.context, suite.server.url, {
      // The standard sidebar is narrowest here.
      viewport: { width: 1024, height: 700 },
      responses: { load_app_config: { value: JSON.stringify({ directNick: 'Ich', ...look.record }) } },
    });
    const events = demoEvents();
    const line = (text, extra = {}) => [
      'irc-message',
      { connection_id: 1, channel: '#garten', nick: 'Hektor', text, time: '', type: 'normal', ...extra },
    ];
    // White, grey, yellow and light grey, which miss one look or the other.
    const codes = [0, 1, 8, 15];
    events.push(
      line(codes.map((c) => `\x03${c}Farbe ${c}\x03`).join(' ')),
      line(`→ ${NEWCOMER} hat #garten betreten.`, { nick: null, type: 'system', ts: Date.now() }),
      [
        'irc-names',
        {
          connection_id: 1,
          channel: '#garten',
          users: [...demoUsers(), { nick: NEWCOMER, prefix: '+', away: false, host: '' }],
        },
      ],
    );
    await emit(page, ...events);
    await page.waitForSelector(`#userList .user-item[data-nick="${NEWCOMER}"] .user-join`);
    await page.waitForFunction(() =>
      [...document.querySelectorAll('#chatContainer .msg-text span[style]')].some((s) => s.textContent === 'Farbe 8'),
    );
    const facts = await page.evaluate((nick) => {
      const root = getComputedStyle(document.documentElement);
      const spans = [...document.querySelectorAll('#chatContainer .msg-text span[style]')].filter((s) =>
        s.textContent.startsWith('Farbe '),
      );
      const slider = document.getElementById('streamVolSlider');
      const hex = (css) =>
        `#${css
          .match(/\d+/g)
          .slice(0, 3)
          .map((c) => Number(c).toString(16).padStart(2, '0'))
          .join('')}`;
      const name = document.querySelector(`#userList .user-item[data-nick="${nick}"] .user-name`);
      const join = document.querySelector(`#userList .user-item[data-nick="${nick}"] .user-join`);
      return {
        surfaces: ['--bg-primary', '--bg-secondary', '--bg-tertiary'].map((v) => root.getPropertyValue(v).trim()),
        colors: spans.map((s) => [s.textContent, getComputedStyle(s).color]),
        bar: hex(getComputedStyle(slider.closest('.stream-area')).backgroundColor),
        appearance: getComputedStyle(slider).appearance,
        nameWhole: name.scrollWidth <= name.clientWidth,
        // The room the row has for the nick beside its prefix and role label.
        room: (() => {
          const row = name.parentElement;
          const style = getComputedStyle(row);
          const others = [row.querySelector('.user-prefix'), row.querySelector('.user-role-label')];
          return (
            row.clientWidth -
            parseFloat(style.paddingLeft) -
            parseFloat(style.paddingRight) -
            3 * parseFloat(style.columnGap) -
            others.reduce((sum, el) => sum + el.getBoundingClientRect().width, 0)
          );
        })(),
        nameNeeds: name.scrollWidth,
        joinText: join.textContent,
      };
    }, NEWCOMER);
    assert.equal(facts.colors.length, codes.length);
    for (const [text, color] of facts.colors) {
      for (const surface of facts.surfaces) {
        const ratio = contrastRatio(hex(color), surface);
        assert.ok(ratio >= 4.5, `${text}: ${hex(color)} on ${surface} reads at ${ratio.toFixed(2)}`);
      }
    }
    // Painted by the page: the system theme's knob (white in the window's
    // toolkit) would not follow the look.
    assert.equal(facts.appearance, 'none');
    // A control's knob needs 3 : 1 against what it stands on: count the
    // slider's painted pixels that reach it.
    const pixels = await paintedPixels(page, '#streamVolSlider');
    const standOut = pixels.filter((p) => contrastRatio(p, facts.bar) >= 3).length;
    assert.ok(standOut >= 40, `${standOut} pixels of the volume slider stand out from ${facts.bar}`);
    assert.equal(facts.joinText, 'JOIN gerade eben');
    // A nick that fits beside its role stays whole beside a join label too.
    assert.ok(facts.nameNeeds <= facts.room, `the list has ${facts.room}px for ${facts.nameNeeds}px`);
    assert.ok(facts.nameWhole, `${NEWCOMER} is cut beside its join label`);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
}
