// The channel remembered for the next start, and the 15-second wait for its JOIN.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { currentSettings } from '../src/model/settings.js';
import {
  restoreChannelName,
  rememberChannel,
  takePendingJoin,
  setRememberTimers,
  PENDING_CHANNEL_MS,
} from '../src/model/remember-channel.js';
import { fakeTimers } from '../testing/fake-timers.js';

test('the remembered channel is shown on its JOIN within 15 s, and only then', async () => {
  const clock = fakeTimers();
  setRememberTimers(clock);
  const settings = currentSettings();
  Object.assign(settings, { restoreLastChannel: true, lastChannel: '#Musik' });

  assert.equal(restoreChannelName(), '#Musik');
  assert.equal(takePendingJoin('#garten'), false, 'another JOIN changes nothing');
  await clock.advance(PENDING_CHANNEL_MS - 1);
  assert.equal(takePendingJoin('#musik'), true, 'case-insensitive, just in time');
  assert.equal(takePendingJoin('#musik'), false, 'only once');
  assert.equal(clock.pending(), 0, 'its timer is gone');

  restoreChannelName();
  await clock.advance(PENDING_CHANNEL_MS);
  assert.equal(takePendingJoin('#Musik'), false, 'too late: the page stays where it is');

  restoreChannelName();
  rememberChannel('anna');
  assert.equal(takePendingJoin('#Musik'), false, "a user's switch drops the pending channel");
  assert.equal(settings.lastChannel, '#Musik', 'private conversations are not remembered');
  rememberChannel('#tanz');
  assert.equal(settings.lastChannel, '#tanz');

  for (const [restore, last] of [
    [false, '#tanz'],
    [true, ''],
    [true, 'ohne-raute'],
    [true, '#a,b'],
  ]) {
    Object.assign(settings, { restoreLastChannel: restore, lastChannel: last });
    assert.equal(restoreChannelName(), '', `${restore} ${last}`);
  }
});
