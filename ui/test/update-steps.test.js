// The update pane's steps: which pick of a channel wins, when an install may
// start, and that a downgrade warning is answered once.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  createUpdateState,
  offerShown,
  beginInstall,
  endInstall,
  chooseChannel,
  channelChecked,
  takeWarnTarget,
  silentCheckSpeaks,
} from '../src/features/updates/update-steps.js';

const newer = { channel: 'beta', current: '1.0.0', latest: '1.1.0', compare: 1 };
const older = { channel: 'stable', current: '1.1.0', latest: '1.0.0', compare: -1 };

test('of two channel picks whose checks overlap, the later one wins; picking the channel in use checks nothing', () => {
  const state = createUpdateState();
  assert.equal(chooseChannel(state, 'beta', 'stable'), true);
  assert.equal(chooseChannel(state, 'stable', 'beta'), true);
  assert.equal(channelChecked(state, 'beta', newer), 'stale', 'the earlier pick answers late');
  assert.equal(channelChecked(state, 'stable', older), 'warn');
  assert.equal(takeWarnTarget(state), 'stable');
  assert.equal(takeWarnTarget(state), null, 'the warning is answered once');

  chooseChannel(state, 'beta', 'stable');
  assert.equal(chooseChannel(state, 'stable', 'stable'), false);
  assert.equal(channelChecked(state, 'beta', newer), 'stale', 'going back to the channel in use drops the check');
  chooseChannel(state, 'beta', 'stable');
  assert.equal(channelChecked(state, 'beta', null), 'switch', 'a failed check still switches');
});

test('an install starts only from an offer and only once at a time; the silent check keeps quiet meanwhile', () => {
  const state = createUpdateState();
  assert.equal(beginInstall(state), null, 'nothing offered');
  offerShown(state, newer);
  assert.equal(silentCheckSpeaks(state, newer), true);
  assert.equal(beginInstall(state), newer);
  assert.equal(beginInstall(state), null, 'one install at a time');
  assert.equal(silentCheckSpeaks(state, newer), false);
  endInstall(state);
  assert.equal(beginInstall(state), newer, 'a failed install may be tried again');
  for (const info of [null, older, { ...newer, compare: 0 }])
    assert.equal(silentCheckSpeaks(createUpdateState(), info), false);
});
