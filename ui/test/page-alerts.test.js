// Notifications, the nick alarm, the alarm sound pane and stream full screen in
// real Chromium with the scripted core. Sounds are played by Chromium's own web
// audio; a recorder on the source nodes shows what started and when it stops.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openChat, emit, invokes, CHAT_ROWS } from '../testing/page-harness.js';
import { usePageSuite } from '../testing/page-suite.js';

const suite = usePageSuite();

const saved = (record = {}) => ({ load_app_config: { value: JSON.stringify({ directNick: 'ich', ...record }) } });
const connected = ['irc-status', { connection_id: 1, connected: true, connecting: false, nick: 'ich', host: 'irc.t' }];
const line = (channel, nick, text, type = 'normal') => ['irc-message', { connection_id: 1, channel, nick, text, type }];
const joinOf = (nick) => line('#garten', '', `→ ${nick} hat #garten betreten.`, 'system');
const names = ['irc-names', { connection_id: 1, channel: '#garten', users: [{ nick: 'ich', prefix: '' }] }];
const calls = async (page, command) => (await invokes(page, command)).map((i) => i.args);

// Runs in the page before its scripts.
function recordSounds() {
  window.__sounds = [];
  const starts = (node) =>
    node instanceof OscillatorNode ? { tone: node.frequency.value } : { seconds: +node.buffer.duration.toFixed(2) };
  const stops = (node, when) =>
    when > 0 && node instanceof AudioBufferSourceNode
      ? { stopsAfter: +(when - node.context.currentTime).toFixed(1) }
      : null;
  // Buffer sources have their own start; everything else is inherited.
  for (const proto of [AudioScheduledSourceNode.prototype, AudioBufferSourceNode.prototype]) {
    for (const [name, record] of [
      ['start', starts],
      ['stop', stops],
    ]) {
      if (!Object.hasOwn(proto, name)) continue;
      const original = proto[name];
      proto[name] = function recorded(...args) {
        const entry = record(this, args[0] ?? 0);
        if (entry) window.__sounds.push(entry);
        return original.apply(this, args);
      };
    }
  }
}
const sounds = (page) => page.evaluate(() => window.__sounds.splice(0));
const withSoundsAndClock = async (page) => {
  await page.addInitScript(recordSounds);
  await page.clock.install();
};

const rows = (page) =>
  page.$$eval(CHAT_ROWS, (list) =>
    list.map((r) => ({ text: r.querySelector('.msg-text')?.textContent, alarm: r.classList.contains('nick-alarm') })),
  );
async function lastRow(page, count) {
  await page.waitForFunction((n) => document.querySelectorAll('#chatContainer > .chat-msg').length === n, count);
  return (await rows(page)).at(-1);
}

test('nick alarm: silent until the user list, an alarm line for every join, signals once per 30 s per nick', async () => {
  const page = await openChat(suite.browser.context, suite.server.url, {
    responses: saved({ alarmNicks: ['Fux[1]', 'ICH', 'eve'], alarmToast: true }),
    beforeLoad: withSoundsAndClock,
  });
  // The alarm calls the listener back even while the window is in front.
  assert.equal(await page.evaluate(() => document.hasFocus()), true);
  await emit(page, connected, ['irc-channel-joined', { connection_id: 1, channel: '#garten' }], joinOf('fux{1}'));
  assert.deepEqual(await lastRow(page, 1), { text: 'fux{1} hat #garten betreten.', alarm: false });

  await emit(page, names, joinOf('FUX[1]'));
  assert.deepEqual(await lastRow(page, 2), { text: '🔔 Nick-Alarm: FUX[1] hat #garten betreten.', alarm: true });
  assert.deepEqual(await sounds(page), [{ seconds: 1.8 }, { stopsAfter: 1.8 }]);
  assert.equal((await calls(page, 'flash_window')).length, 1);
  assert.deepEqual(await calls(page, 'show_toast'), [
    { title: 'VelmoChat – Nick-Alarm', body: 'FUX[1] hat #garten betreten.' },
  ]);

  // Within 30 s: the line still alarms, the signals wait; another nick and the
  // own nick are their own cases.
  await page.clock.fastForward(29000);
  await emit(page, joinOf('fux[1]'), joinOf('Ich'), joinOf('Eve'));
  await lastRow(page, 5);
  const [again, own, eve] = (await rows(page)).slice(2);
  assert.deepEqual(again, { text: '🔔 Nick-Alarm: fux[1] hat #garten betreten.', alarm: true });
  assert.deepEqual(own, { text: 'Ich hat #garten betreten.', alarm: false });
  assert.equal(eve.alarm, true);
  assert.deepEqual(await calls(page, 'show_toast').then((t) => t.map((c) => c.body)), [
    'FUX[1] hat #garten betreten.',
    'Eve hat #garten betreten.',
  ]);
  assert.equal((await calls(page, 'flash_window')).length, 2);

  await page.clock.fastForward(1500);
  await emit(page, joinOf('Fux[1]'));
  await lastRow(page, 6);
  assert.equal((await calls(page, 'flash_window')).length, 3, '30 s after the first alarm it signals again');

  // A lost connection makes every channel wait for its user list again.
  await page.clock.fastForward(31000);
  await emit(page, ['irc-status', { connection_id: 1, connected: false, connecting: false }], connected);
  await emit(page, joinOf('Fux[1]'));
  assert.deepEqual(await lastRow(page, 7), { text: 'Fux[1] hat #garten betreten.', alarm: false });
  assert.equal((await calls(page, 'flash_window')).length, 3);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('background notices: mentions and private messages, one per 5 s, none while the window has the focus', async () => {
  const { context } = suite.browser;
  const page = await openChat(context, suite.server.url, {
    responses: saved({ notifyDesktop: true }),
    beforeLoad: withSoundsAndClock,
  });
  // Chromium then gives the focus to the page in front, as a desktop would.
  const cdp = await context.newCDPSession(page);
  await cdp.send('Emulation.setFocusEmulationEnabled', { enabled: false });
  const notices = async () => ({
    toasts: await calls(page, 'show_toast'),
    flashes: (await calls(page, 'flash_window')).length,
    sounds: await sounds(page),
  });
  await emit(page, connected, line('#garten', 'anna', 'ich bin gemeint'), line('bob', 'bob', 'hallo'));
  assert.deepEqual(await notices(), { toasts: [], flashes: 0, sounds: [] }, 'in front: nothing');

  const other = await context.newPage();
  assert.equal(await page.evaluate(() => document.hasFocus()), false);
  await emit(
    page,
    line('#garten', 'anna', 'kein Treffer'),
    line('#garten', 'ICH', 'ich selbst'),
    line('#garten', '', 'ich als Systemzeile', 'system'),
    line('*server*', 'server', 'ich im Servertab'),
    line('#garten', 'anna', '\x02Hallo\x02 \x0304ICH\x03!'),
  );
  await page.clock.fastForward(4000);
  await emit(page, line('bob', 'bob', 'privat, aber zu früh'));
  assert.deepEqual(await notices(), {
    toasts: [{ title: 'anna in #garten', body: 'Hallo ICH!' }],
    flashes: 1,
    sounds: [{ tone: 880 }, { tone: 1320 }],
  });

  await page.clock.fastForward(1100);
  const long = `${'x'.repeat(199)}😀😀`;
  await emit(page, line('bob', 'bob', long, 'action'));
  assert.deepEqual((await calls(page, 'show_toast'))[1], { title: 'Nachricht von bob', body: `${'x'.repeat(199)}😀` });

  await other.close();
  await page.bringToFront();
  await page.clock.fastForward(6000);
  await emit(page, line('bob', 'bob', 'wieder vorne'));
  assert.equal((await calls(page, 'show_toast')).length, 2);
  assert.deepEqual(page.errors, []);
  await page.close();
});

// A silent MPEG-1 layer III frame (128 kbit/s, 44.1 kHz, 26 ms), as many as
// asked for, behind an ID3 tag that pads the file to `size` bytes.
function mp3(frames, size = 0) {
  const frame = Buffer.alloc(417);
  frame.set([0xff, 0xfb, 0x90, 0x00]);
  const audio = Buffer.concat(Array(frames).fill(frame));
  if (!size) return audio;
  const pad = size - audio.length - 10;
  const tag = Buffer.from([
    0x49,
    0x44,
    0x33,
    3,
    0,
    0,
    (pad >> 21) & 127,
    (pad >> 14) & 127,
    (pad >> 7) & 127,
    pad & 127,
  ]);
  return Buffer.concat([tag, Buffer.alloc(pad), audio]);
}
const MB5 = 5 * 1024 * 1024;

test('alarm sound pane: MP3 size and name checks, decoding, the 15 s cap, the fallback and the test buttons', async () => {
  const page = await openChat(suite.browser.context, suite.server.url, {
    responses: saved({ alarmAudio: 'data:audio/mpeg;base64,AAAA', alarmAudioName: 'alt.mp3' }),
    beforeLoad: (p) => p.addInitScript(recordSounds),
  });
  const status = () => page.textContent('#alarmStatus');
  const settled = () => page.waitForFunction(() => !document.getElementById('alarmChoose').disabled);
  await page.click('#btnSettings');
  await page.click('[data-tab-target="secNickAlarm"]');
  assert.equal(await page.textContent('#alarmFileName'), 'alt.mp3');
  assert.equal(
    await status(),
    'MP3 bis 5 MB, Wiedergabe maximal 15 Sekunden. Änderungen mit „Übernehmen & Schließen“ speichern.',
  );
  // The stored sound does not decode: the built-in tone plays instead.
  await page.click('#alarmTest');
  await page.waitForFunction(() => window.__sounds.length === 2);
  assert.deepEqual(await sounds(page), [{ seconds: 1.8 }, { stopsAfter: 1.8 }]);
  assert.equal(await status(), 'MP3 konnte nicht abgespielt werden. Der Standardton wird verwendet.');

  await page.evaluate(() => {
    window.__commitDisabled = [];
    const button = document.getElementById('btnSaveSettings');
    new MutationObserver(() => window.__commitDisabled.push(button.disabled)).observe(button, { attributes: true });
  });
  const choose = async (name, buffer) => {
    const chooser = page.waitForEvent('filechooser');
    await page.focus('#alarmChoose');
    await page.keyboard.press('Enter');
    await (await chooser).setFiles({ name, mimeType: 'audio/mpeg', buffer });
    await settled();
    return status();
  };
  const refused = 'Bitte eine MP3 mit höchstens 5 MB auswählen.';
  const accepted = 'MP3 übernommen. Mit „Übernehmen & Schließen“ dauerhaft speichern. Wiedergabe maximal 15 Sekunden.';
  assert.equal(await choose('eins-zu-viel.mp3', mp3(40, MB5 + 1)), refused);
  assert.equal(await choose('leer.mp3', Buffer.alloc(0)), refused);
  assert.equal(await choose('ton.wav', mp3(40)), refused);
  assert.equal(await choose('kaputt.mp3', Buffer.from('keine MP3, nur Text')), 'Unable to decode audio data');
  assert.equal(await page.textContent('#alarmFileName'), 'alt.mp3', 'a refused file changes nothing');
  assert.equal(await choose('genau-5-MB.mp3', mp3(40, MB5)), accepted);
  assert.equal(await page.textContent('#alarmFileName'), 'genau-5-MB.mp3');
  const long = mp3(Math.ceil((40 * 44100) / 1152));
  assert.equal(await choose('VIERZIG.MP3', long), accepted);
  assert.deepEqual(await page.evaluate(() => window.__commitDisabled), Array(6).fill([true, false]).flat());

  await page.click('#alarmTest');
  await page.waitForFunction(() => window.__sounds.length === 2);
  assert.deepEqual(await sounds(page), [{ seconds: 40.02 }, { stopsAfter: 15 }]);

  await page.click('#btnSaveSettings');
  await page.waitForFunction(() => window.__invokes.some((i) => i.command === 'save_app_config'));
  const record = JSON.parse((await calls(page, 'save_app_config')).at(-1).configContent);
  assert.equal(record.alarmAudio, `data:audio/mpeg;base64,${long.toString('base64')}`);
  assert.equal(record.alarmAudioName, 'VIERZIG.MP3');

  // "Standardton" and a new file are drafts: the cross drops them. Without a
  // connection the dialog opens on the server pane.
  await page.click('#btnSettings');
  await page.click('[data-tab-target="secNickAlarm"]');
  await page.click('#alarmReset');
  assert.equal(await page.textContent('#alarmFileName'), 'Auffälliger Standardton');
  await page.keyboard.press('Escape');
  await page.click('#btnSettings');
  await page.click('[data-tab-target="secNickAlarm"]');
  assert.equal(await page.textContent('#alarmFileName'), 'VIERZIG.MP3');

  // "▶ Testen": the chime at once; a notice only with the (unsaved) switch on.
  await page.click('[data-tab-target="secNotify"]');
  await page.click('#btnTestSound');
  await page.check('#optNotifyDesktop');
  await page.click('#btnTestSound');
  await page.waitForFunction(() => window.__sounds.length === 4);
  assert.deepEqual(await sounds(page), [{ tone: 880 }, { tone: 1320 }, { tone: 880 }, { tone: 1320 }]);
  assert.deepEqual(await calls(page, 'show_toast'), [{ title: 'VelmoChat', body: 'Testmeldung' }]);
  assert.deepEqual(await calls(page, 'flash_window'), []);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('stream full screen: button, double click, Escape and hiding the stream area; controls hide after 3 s', async () => {
  const page = await openChat(suite.browser.context, suite.server.url, {
    responses: saved(),
    beforeLoad: (p) => p.clock.install(),
  });
  const view = () =>
    page.evaluate(() => ({
      box: document.getElementById('streamBox').className,
      body: document.body.classList.contains('stream-fullscreen'),
      title: document.getElementById('btnStreamFullscreen').title,
    }));
  const windowCalls = async () => (await calls(page, 'set_window_fullscreen')).map((a) => a.on);
  await page.focus('#btnStreamFullscreen');
  await page.keyboard.press('Enter');
  assert.deepEqual(await view(), {
    box: 'stream-box is-fullscreen',
    body: true,
    title: 'Zurück zur Normalansicht (Esc)',
  });
  assert.deepEqual(await windowCalls(), [true]);

  await page.clock.fastForward(2000);
  await page.mouse.move(300, 300);
  await page.mouse.move(310, 300);
  await page.clock.fastForward(2000);
  assert.equal((await view()).box, 'stream-box is-fullscreen', 'a mouse move gives three more seconds');
  await page.clock.fastForward(1100);
  assert.equal((await view()).box, 'stream-box is-fullscreen fs-idle');

  // Escape leaves and goes no further.
  await page.evaluate(() => {
    window.__escapes = 0;
    window.addEventListener('keydown', (e) => (window.__escapes += e.key === 'Escape'));
  });
  await page.keyboard.press('Escape');
  assert.deepEqual(await view(), { box: 'stream-box', body: false, title: 'Vollbild' });
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => window.__escapes), 1, 'only the Escape outside full screen passes');

  await page.dblclick('#streamVideo');
  await page.dblclick('#streamVideo');
  await page.dblclick('#streamVideo');
  assert.deepEqual(await windowCalls(), [true, false, true, false, true]);
  await page.evaluate(() => document.getElementById('optShowMediaArea').click());
  assert.deepEqual(await windowCalls(), [true, false, true, false, true, false]);
  assert.equal((await view()).body, false);
  assert.deepEqual(page.errors, []);
  await page.close();
});
