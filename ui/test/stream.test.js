// The stream player's rules: back-off, volume steps, stored choices and options.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  retryDelay,
  wheelVolume,
  storedVolume,
  validQuality,
  playerOptions,
  isLinuxWebView,
  streamQualityMap,
  NETWORK_RETRY_LIMIT,
  MEDIA_RETRY_LIMIT,
} from '../src/features/stream/stream-config.js';

test('retries wait 1, 2, 4, 8, 16, 30 s, then a minute; media errors 1, 2, 4 s, then a minute', () => {
  const waits = (limit) => Array.from({ length: 9 }, (_, i) => retryDelay(i + 1, limit) / 1000);
  assert.deepEqual(waits(NETWORK_RETRY_LIMIT), [1, 2, 4, 8, 16, 30, 60, 60, 60]);
  assert.deepEqual(waits(MEDIA_RETRY_LIMIT).slice(0, 5), [1, 2, 4, 60, 60]);
});

test('volume, quality and the options for this web view', () => {
  for (const [current, delta, shift, want] of [
    [0.1, -100, false, 0.11],
    [0.1, 100, false, 0.09],
    [0.01, 100, false, 0.01],
    [0.03, 100, true, 0.01],
    [0.98, -100, true, 1],
    [0.07, -1, true, 0.12],
  ]) {
    assert.equal(wheelVolume(current, delta, shift), want, `${current} ${delta} ${shift}`);
  }
  for (const [stored, want] of [
    [null, 0.1],
    ['0', 0.1],
    ['-1', 0.1],
    ['abc', 0.1],
    ['0.35', 0.35],
    ['7', 1],
  ]) {
    assert.equal(storedVolume(stored), want, String(stored));
  }
  assert.deepEqual(['720p', '4k', null].map(validQuality), ['720p', '1080p', '1080p']);
  assert.equal(isLinuxWebView('linux', ''), true);
  assert.equal(isLinuxWebView('windows', 'X11; Linux'), false);
  assert.equal(isLinuxWebView(undefined, 'Mozilla/5.0 (X11; Linux x86_64)'), true);
  assert.equal(isLinuxWebView(undefined, 'Mozilla/5.0 (Linux; Android 14)'), false);
  const linux = playerOptions(true);
  assert.deepEqual(
    [
      linux.liveSyncDurationCount,
      linux.maxBufferLength,
      linux.maxBufferHole,
      linux.nudgeMaxRetry,
      linux.backBufferLength,
    ],
    [3, 20, 0.5, 10, 6],
  );
  assert.equal(playerOptions(false).maxLiveSyncPlaybackRate, 1.08);
  const map = streamQualityMap({ streamHost: 'a.test', streamFallbackHost: 'b.test', webPort: 8443 });
  assert.deepEqual(map['360p'], {
    primary: 'https://a.test:8443/hls/360p.m3u8',
    fallback: 'https://b.test:8443/hls/360p.m3u8',
  });
});
