import { test } from 'node:test';
import assert from 'node:assert/strict';
import { setupEventBridge } from '../src/ground/event-bridge.js';

// The injected interface as the program builds it: one listener per event name.
function installCore() {
  const listeners = new Map();
  globalThis.__VELMO_IPC__ = {
    invoke: async () => null,
    listen(event, handler) {
      listeners.set(event, handler);
      return () => listeners.delete(event);
    },
  };
  return (event, payload) => listeners.get(event)({ event, payload });
}

test('a payload reaches its handler as delivered: the same object, no copy', (t) => {
  const deliver = installCore();
  t.after(() => delete globalThis.__VELMO_IPC__);
  const seen = [];
  setupEventBridge({ 'irc-message': (p) => seen.push(p), 'irc-topic': (p) => seen.push(p) });
  const message = { connection_id: 1, text: 'hallo', nested: { tags: ['a'] } };
  const topic = { connection_id: 1, topic: 'x' };
  deliver('irc-message', message);
  deliver('irc-topic', topic);
  assert.equal(seen.length, 2);
  assert.equal(seen[0], message);
  assert.equal(seen[1], topic);
});

test('events of a replaced connection are dropped; a failing handler stops only itself', (t) => {
  const deliver = installCore();
  t.after(() => delete globalThis.__VELMO_IPC__);
  const logged = t.mock.method(console, 'error', () => {});
  const seen = [];
  setupEventBridge({
    'irc-message': (p) => seen.push(p.text),
    'irc-topic': () => {
      throw new Error('kaputt');
    },
  });
  deliver('irc-message', { connection_id: 3, text: 'neu' });
  deliver('irc-message', { connection_id: 2, text: 'alt' });
  deliver('irc-topic', { connection_id: 3 });
  deliver('irc-message', { text: 'ohne Kennung' });
  deliver('irc-message', undefined);
  assert.deepEqual(seen, ['neu', 'ohne Kennung', undefined]);
  assert.equal(logged.mock.callCount(), 1);
});
