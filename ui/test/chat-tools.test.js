// Search, zoom and hover preview rules of the chat.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { rowSearchText, searchCounterText } from '../src/features/chat/chat-search.js';
import { zoomedSize, quickSizes, currentFontSize } from '../src/features/chat/chat-zoom.js';
import { linkPreview, previewPosition } from '../src/features/chat/hover-preview.js';

test('search texts and counters', () => {
  assert.equal(rowSearchText('Anna', 'Hallo WELT'), 'anna hallo welt');
  assert.equal(rowSearchText(undefined, 'System'), ' system');
  assert.deepEqual(
    [searchCounterText('', -1, 0), searchCounterText('x', -1, 0), searchCounterText('x', 2, 3)],
    ['', 'Keine Treffer', '3/3'],
  );
});

test('zoom steps stay within 11 and 30 px; the quick list keeps an odd stored size', () => {
  assert.deepEqual(
    [zoomedSize(14, -100), zoomedSize(14, 100), zoomedSize(30, -1), zoomedSize(11, 1)],
    [15, 13, 30, 11],
  );
  assert.equal(quickSizes(14).length, 20);
  assert.deepEqual(quickSizes(40).slice(-2), [30, 40]);
  assert.deepEqual(quickSizes(8).slice(0, 2), [8, 11]);
  assert.deepEqual([currentFontSize({ fontSize: '16' }), currentFontSize({ fontSize: 'groß' })], [16, 14]);
});

test('link previews and their placement', () => {
  assert.deepEqual(linkPreview('https://www.velmochat.de/bilder/Katze.PNG?x=1', 'www.velmochat.de'), {
    image: 'https://www.velmochat.de/bilder/Katze.PNG?x=1',
    host: 'www.velmochat.de',
    path: '/bilder/Katze.PNG?x=1',
  });
  assert.deepEqual(linkPreview('https://example.org/', 'www.velmochat.de'), {
    image: null,
    host: 'example.org',
    path: '',
  });
  assert.equal(linkPreview(`https://example.org/${'a'.repeat(200)}`, 'x').path.length, 120);
  assert.equal(linkPreview('kein link'), null);
  const size = { width: 200, height: 60 };
  assert.deepEqual(previewPosition({ left: 700, top: 300, bottom: 320 }, size, 800), { left: 592, top: 232 });
  assert.deepEqual(previewPosition({ left: 2, top: 40, bottom: 60 }, size, 800), { left: 8, top: 68 });
});
