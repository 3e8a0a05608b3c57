import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRenderQueue, drainGap, BACKLOG_FLUSH } from '../src/features/chat/render-queue.js';

// A manual clock: timers run only when the test advances time.
function fakeClock() {
  let now = 1000;
  let timers = [];
  return {
    now: () => now,
    setTimer: (fn, ms) => {
      const t = { at: now + ms, fn };
      timers.push(t);
      return t;
    },
    clearTimer: (t) => {
      timers = timers.filter((x) => x !== t);
    },
    advance(ms) {
      const end = now + ms;
      for (;;) {
        timers.sort((a, b) => a.at - b.at);
        const next = timers[0];
        if (!next || next.at > end) break;
        timers.shift();
        now = next.at;
        next.fn();
      }
      now = end;
    },
  };
}

// A queue on the fake clock that records every drain: when, how many entries, and
// whether it was drawn as one bulk.
function recordingQueue() {
  const clock = fakeClock();
  const shown = [];
  const q = createRenderQueue({
    ...clock,
    show: (entries, bulk) => shown.push({ at: clock.now(), n: entries.length, bulk }),
  });
  return { clock, shown, q };
}

test('gap by queue length', () => {
  assert.deepEqual([1, 5, 6, 14, 15, 40].map(drainGap), [100, 100, 55, 55, 25, 25]);
});

test('three lines appear one at a time, 100 ms apart', () => {
  const { clock, shown, q } = recordingQueue();
  for (let i = 0; i < 3; i += 1) q.push({ i });
  clock.advance(0);
  clock.advance(500);
  assert.deepEqual(shown, [
    { at: 1000, n: 1, bulk: false },
    { at: 1100, n: 1, bulk: false },
    { at: 1200, n: 1, bulk: false },
  ]);
});

test('a backlog of 40 or more is drawn in one drain; a long queue drains faster', () => {
  const { clock, shown, q } = recordingQueue();
  for (let i = 0; i < 45; i += 1) q.push({ i });
  clock.advance(0);
  assert.deepEqual(shown, [{ at: 1000, n: 45, bulk: true }]);
  assert.equal(q.length, 0);

  shown.length = 0;
  clock.advance(1000);
  for (let i = 0; i < BACKLOG_FLUSH - 1; i += 1) q.push({ i });
  clock.advance(60);
  // 39 queued: one at once, then 25 ms gaps while 15 or more remain.
  assert.deepEqual(
    shown.map((s) => s.at - shown[0].at),
    [0, 25, 50],
  );
  assert.ok(shown.every((s) => s.n === 1 && !s.bulk));
});

test('reset empties the queue and cancels the pending drain', () => {
  const clock = fakeClock();
  const shown = [];
  const q = createRenderQueue({ ...clock, show: (entries) => shown.push(entries.length) });
  q.push({});
  q.push({});
  clock.advance(0);
  q.reset();
  clock.advance(1000);
  assert.deepEqual(shown, [1]);
  q.push({});
  clock.advance(200);
  assert.deepEqual(shown, [1, 1]);
});
