import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ANDROID_VIEWPORT, applyPlatform, detectPlatform } from '../src/ground/platform-detect.js';

const cases = [
  {
    name: 'defined by the program wins',
    win: { __VELMO_PLATFORM__: 'linux', navigator: { userAgent: 'Android' } },
    want: 'linux',
  },
  {
    name: 'Android user agent, any case',
    win: { navigator: { userAgent: 'Mozilla/5.0 (Linux; aNdRoId 14)' } },
    want: 'android',
  },
  { name: 'desktop browser', win: { navigator: { userAgent: 'Mozilla/5.0 (X11; Linux x86_64)' } }, want: '' },
  { name: 'no navigator at all', win: {}, want: '' },
];
for (const c of cases) {
  test(`detectPlatform: ${c.name}`, () => assert.equal(detectPlatform(c.win), c.want));
}

// A document just large enough to see what applyPlatform changes.
function fakeDocument() {
  const attrs = {};
  const viewport = {
    content: 'width=device-width',
    setAttribute(k, v) {
      this[k] = v;
    },
  };
  const appended = [];
  return {
    attrs,
    viewport,
    appended,
    documentElement: {
      setAttribute(k, v) {
        attrs[k] = v;
      },
    },
    querySelector: (sel) => (sel === 'meta[name="viewport"]' ? viewport : null),
    createElement: () => ({}),
    head: { appendChild: (el) => appended.push(el) },
  };
}

test('applyPlatform changes nothing on the desktop', () => {
  const doc = fakeDocument();
  assert.equal(applyPlatform({ __VELMO_PLATFORM__: 'linux' }, doc), 'linux');
  assert.deepEqual(doc.attrs, {});
  assert.equal(doc.appended.length, 0);
  assert.equal(doc.viewport.content, 'width=device-width');
});

test('applyPlatform sets up the mobile layout on Android', () => {
  const doc = fakeDocument();
  applyPlatform({ navigator: { userAgent: 'Android' } }, doc);
  assert.equal(doc.attrs['data-platform'], 'android');
  assert.equal(doc.viewport.content, ANDROID_VIEWPORT);
  assert.deepEqual(
    doc.appended.map((l) => [l.rel, l.href]),
    [['stylesheet', 'android.css']],
  );
});
