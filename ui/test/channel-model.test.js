import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mainChannel, roomKeys, joinLine, parseChannelList } from '../src/model/channel-model.js';
import { createConnectionFilter } from '../src/ground/connection-filter.js';

const main = [
  { directChannel: 'musik', want: '#musik' },
  { directChannel: '##musik', want: '#musik' },
  { directChannel: '  #Musik  ', want: '#Musik' },
  { directChannel: `#${'a'.repeat(49)}`, want: `#${'a'.repeat(49)}` },
  { directChannel: `#${'a'.repeat(50)}`, want: '#garten' },
  { directChannel: '#a,b', want: '#garten' },
  { directChannel: '#a b', want: '#garten' },
  { directChannel: '#a\x07', want: '#garten' },
  { directChannel: '###', want: '#garten' },
  { directChannel: '', want: '#garten' },
  { directChannel: 42, want: '#garten' },
];

for (const c of main) {
  test(`mainChannel(${JSON.stringify(c.directChannel)})`, () => {
    assert.equal(mainChannel({ directChannel: c.directChannel }), c.want);
  });
}

test('roomKeys and joinLine', () => {
  const settings = { directChannel: '#garten', channelKeys: { '#geheim': 's3cret' } };
  assert.deepEqual(roomKeys({ channelKeys: ['x'] }), {});
  assert.equal(joinLine('#Geheim', undefined, settings), 'JOIN #Geheim s3cret');
  assert.equal(joinLine('#Geheim', 'anders', settings), 'JOIN #Geheim anders');
  assert.equal(joinLine('#offen', undefined, settings), 'JOIN #offen');
  const copy = roomKeys(settings);
  copy['#neu'] = 'x';
  assert.equal(settings.channelKeys['#neu'], undefined);
});

test('parseChannelList keeps first spellings, adds "#", drops the main channel and invalid names', () => {
  const settings = { directChannel: '#garten' };
  assert.deepEqual(parseChannelList('#Musik, musik;  #GARTEN  quiz,,##quiz #a,b', settings), [
    '#Musik',
    '#quiz',
    '#a',
    '#b',
  ]);
  assert.deepEqual(parseChannelList(['  ##x ', '#x', `#${'y'.repeat(50)}`, 7, '#'], settings), ['#x']);
  assert.deepEqual(parseChannelList(null, settings), []);
});

test('connection filter drops events of replaced connections', () => {
  const filter = createConnectionFilter();
  const seq = [
    [{ connection_id: 4 }, true],
    [{ connection_id: 3 }, false],
    [{ connection_id: 4 }, true],
    [{}, true],
    [{ connection_id: '9' }, true],
    [{ connection_id: 2 ** 60 }, true],
    [{ connection_id: 5 }, true],
    [{ connection_id: 4 }, false],
    [null, true],
  ];
  for (const [payload, passes] of seq) assert.equal(filter.accepts(payload), passes, JSON.stringify(payload));
  assert.equal(filter.latestConnectionId, 5);
});
