// The connection target, the nick rule and automatic reconnecting.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sanitizeIrcNick } from '../src/model/nick.js';
import { connectionTarget, channelsToJoin, buildIrcConfig } from '../src/model/target.js';
import {
  reconnect,
  setReconnectTimers,
  scheduleReconnect,
  startConnectAttempt,
  connectionEstablished,
  stopAutoReconnect,
} from '../src/model/reconnect.js';
import { fakeTimers } from '../testing/fake-timers.js';

const nicks = [
  ['Jörg Müller', 'Joerg_Mueller'],
  ['  ÄÖÜ äöü ß ', 'AeOeUe_aeoeue_ss'],
  ['9lives', '9lives'],
  ['a.b!c@d', 'a_b_c_d'],
  ['[x]\\^{y}|-_', '[x]\\^{y}|-_'],
  ['Zoë😀', 'Zo__'],
];

test('sanitizeIrcNick spells umlauts out and turns the rest into "_"', () => {
  for (const [input, want] of nicks) assert.equal(sanitizeIrcNick(input), want, input);
  // A non-empty text never shrinks.
  for (const [input] of nicks) assert.ok(sanitizeIrcNick(input).length >= [...input.trim()].length, input);
});

test('sanitizeIrcNick makes a guest nick with three digits from an empty text', () => {
  assert.equal(
    sanitizeIrcNick('   ', () => 0),
    'Duzovu_100',
  );
  assert.equal(
    sanitizeIrcNick('', () => 0.999999),
    'Duzovu_999',
  );
  assert.match(sanitizeIrcNick(''), /^Duzovu_[1-9]\d\d$/u);
});

const RADIO = { host: 'irc.example', port: 6697, ssl: true, channel: '#garten' };
const znc = {
  activeConnection: 'znc',
  zncHost: 'bnc.example',
  zncPort: 7000,
  zncSsl: false,
  zncUser: 'me',
  zncPass: 'p:w',
};

const targets = [
  {
    name: 'direct',
    settings: { activeConnection: 'direct', zncHost: 'ignored' },
    want: { host: 'irc.example', port: 6697, ssl: true, password: null, label: 'Radio-Chat' },
  },
  {
    name: 'any other kind is direct',
    settings: { activeConnection: 'bouncer' },
    want: { host: 'irc.example', port: 6697, ssl: true, password: null, label: 'Radio-Chat' },
  },
  {
    name: 'znc with user/network in the user field',
    settings: { ...znc, zncUser: 'me/libera', zncNetwork: '' },
    want: { host: 'bnc.example', port: 7000, ssl: false, password: 'me/libera:p:w', label: 'ZNC' },
  },
  {
    name: 'znc with the older separate network',
    settings: { ...znc, zncNetwork: 'libera' },
    want: { host: 'bnc.example', port: 7000, ssl: false, password: 'me/libera:p:w', label: 'ZNC' },
  },
  {
    name: 'znc: a slash in the user wins over the older network',
    settings: { ...znc, zncUser: 'me/oftc', zncNetwork: 'libera' },
    want: { host: 'bnc.example', port: 7000, ssl: false, password: 'me/oftc:p:w', label: 'ZNC' },
  },
  {
    name: 'znc port unset and TLS unless exactly false',
    settings: { ...znc, zncPort: undefined, zncSsl: undefined },
    want: { host: 'bnc.example', port: 6697, ssl: true, password: 'me:p:w', label: 'ZNC' },
  },
  { name: 'znc without host', settings: { ...znc, zncHost: '' }, want: null },
  { name: 'znc without user', settings: { ...znc, zncUser: '' }, want: null },
  { name: 'znc without password', settings: { ...znc, zncPass: '' }, want: null },
];

for (const c of targets) {
  test(`connectionTarget: ${c.name}`, () => {
    assert.deepEqual(connectionTarget(c.settings, RADIO), c.want);
  });
}

test('the configuration for the core: main channel first, every channel once, keys and NickServ map', () => {
  const settings = {
    directNick: 'Jörg',
    directPass: 'ns',
    directChannel: '##musik',
    directChannels: ['#quiz', '#Musik', 'talk', '#QUIZ'],
    channelKeys: { '#quiz': 'k1', '#bad': 5 },
    nickservPasswords: { other: 'o' },
  };
  const channels = channelsToJoin(settings, '#Talk');
  assert.deepEqual(channels, ['#musik', '#quiz', '#talk']);
  assert.deepEqual(channelsToJoin(settings, '#neu'), ['#musik', '#quiz', '#talk', '#neu']);
  assert.deepEqual(buildIrcConfig(settings, connectionTarget({ ...znc, ...settings }, RADIO), channels), {
    host: 'bnc.example',
    port: 7000,
    nick: 'Joerg',
    channel: '#musik,#quiz,#talk',
    password: 'me:p:w',
    use_ssl: false,
    nickserv_passwords: { other: 'o', joerg: 'ns' },
    channel_keys: { '#quiz': 'k1' },
  });
});

function harness() {
  const timers = fakeTimers();
  setReconnectTimers(timers);
  Object.assign(reconnect, { active: false, inFlight: false, attempts: 0, timer: null });
  const lines = [];
  const run = { busy: false, connects: 0 };
  const hooks = {
    announce: (line) => lines.push(line),
    isBusy: () => run.busy,
    connect: () => {
      run.connects += 1;
      startConnectAttempt();
    },
  };
  return { timers, lines, run, drop: () => scheduleReconnect(hooks) };
}

test('a connect by the user that fails is not retried', () => {
  const { lines, timers, drop } = harness();
  startConnectAttempt();
  drop();
  assert.deepEqual(lines, []);
  assert.equal(timers.pending(), 0);
});

test('after a login: 5, 10, 20, 40, then 60 s, twelve retries, then one give-up line', () => {
  const { lines, timers, run, drop } = harness();
  startConnectAttempt();
  connectionEstablished();
  const waits = [];
  for (let i = 0; i < 14; i += 1) {
    drop();
    // A second drop while a retry is pending changes nothing.
    drop();
    if (timers.pending()) {
      waits.push(timers.nextDelay());
      timers.fireNext();
    }
  }
  assert.deepEqual(waits, [5000, 10000, 20000, 40000, 60000, 60000, 60000, 60000, 60000, 60000, 60000, 60000]);
  assert.equal(run.connects, 12);
  assert.equal(lines[0], '🔄 Verbindung verloren. Neuer Versuch in 5 s (1/12)...');
  assert.equal(lines[4], '🔄 Verbindung verloren. Neuer Versuch in 60 s (5/12)...');
  assert.equal(lines[11], '🔄 Verbindung verloren. Neuer Versuch in 60 s (12/12)...');
  assert.deepEqual(lines.slice(12), [
    '❌ Automatisches Wiederverbinden aufgegeben. Bitte in den Einstellungen manuell verbinden.',
  ]);
  assert.equal(reconnect.active, false);
});

test('a login in between restarts the count at 5 s and 1', () => {
  const { lines, timers, drop } = harness();
  connectionEstablished();
  drop();
  timers.fireNext();
  drop();
  timers.fireNext();
  connectionEstablished();
  drop();
  assert.equal(lines.at(-1), '🔄 Verbindung verloren. Neuer Versuch in 5 s (1/12)...');
});

test('a retry whose wait ends while connecting, or after disarming, starts nothing', () => {
  const { timers, run, drop } = harness();
  connectionEstablished();
  drop();
  run.busy = true;
  timers.fireNext();
  assert.equal(run.connects, 0);
  run.busy = false;
  drop();
  assert.equal(timers.pending(), 1);
  stopAutoReconnect();
  assert.equal(timers.pending(), 0);
  drop();
  assert.equal(timers.pending(), 0);
  assert.equal(run.connects, 0);
});

test('a connect by the user while a retry is pending cancels it and disarms until its login', () => {
  const { timers, drop } = harness();
  connectionEstablished();
  drop();
  startConnectAttempt();
  assert.equal(timers.pending(), 0);
  assert.equal(reconnect.active, false);
  assert.equal(reconnect.attempts, 0);
});
