// The diagnostics panel and the connection banner in real Chromium with the
// scripted core.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { openChat, emit, invokes } from '../testing/page-harness.js';
import { usePageSuite } from '../testing/page-suite.js';

const suite = usePageSuite();

const SNAPSHOT = {
  enabled: false,
  path: '/home/anna/.config/VelmoPendix/connection-debug.log',
  records: [],
  trusted: {},
  version: '0.3.26',
};
const chat = (snapshot = SNAPSHOT, more = {}) => ({
  load_app_config: { value: JSON.stringify({ directNick: 'ich' }) },
  get_connection_diagnostics: { value: snapshot },
  ...more,
});
const record = (phase, message, error = false, time = '2026-01-31T18:05:09.123Z') => [
  'irc-diagnostic',
  { time, phase, message, error },
];

async function openPanel(page) {
  await page.click('#btnSettings');
  await page.click('[data-tab-target="secServer"]');
}

async function savedExport(page) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#saveConnectionLog')]);
  assert.equal(download.suggestedFilename(), 'VelmoChat-Verbindungsdiagnose.txt');
  return readFile(await download.path(), 'utf8');
}

const banner = (page) =>
  page.$eval('#connectionProblem', (el) => ({
    visible: el.checkVisibility(),
    error: el.classList.contains('is-error'),
    text: el.querySelector('.connection-problem-text').textContent,
  }));
const phaseLine = (page) =>
  page.$eval('#connectionPhase', (el) => ({ text: el.textContent, error: el.classList.contains('is-error') }));

test('the panel from a snapshot: path, empty trust list, the export of an empty and of an overfull protocol', async () => {
  const page = await openChat(suite.browser.context, suite.server.url, { responses: chat() });
  await page.waitForFunction(() => window.__invokes.some((i) => i.command === 'get_connection_diagnostics'));
  // Core and setting agree from the start.
  assert.deepEqual((await invokes(page, 'set_connection_debug'))[0].args, { enabled: false });
  await openPanel(page);
  assert.equal(await page.isVisible('#connectionDiagnostics'), true);
  assert.equal(
    await page.textContent('#connectionLogPath'),
    'Logdatei: /home/anna/.config/VelmoPendix/connection-debug.log',
  );
  assert.equal(await page.textContent('#connectionPhase'), 'Noch kein Verbindungsversuch.');
  await page.click('.diagnostics-trusted summary');
  assert.equal(await page.textContent('#trustedCertificates'), 'Keine Zertifikatsausnahmen gespeichert.');
  assert.equal(await savedExport(page), 'VelmoChat 0.3.26 – Verbindungsdiagnose\n\n');

  const many = Array.from({ length: 600 }, (_, i) => record('DNS', `Eintrag ${i + 1}`, i === 599));
  await emit(page, ...many);
  await page.waitForFunction(() => document.getElementById('connectionLog').value.includes('Eintrag 600'));
  const lines = (await page.inputValue('#connectionLog')).split('\n');
  assert.equal(lines.length, 500);
  assert.equal(lines[0], '2026-01-31T18:05:09.123Z [DNS] Eintrag 101');
  assert.equal(lines[499], '2026-01-31T18:05:09.123Z [DNS] FEHLER: Eintrag 600');
  const text = await savedExport(page);
  assert.equal(text, `VelmoChat 0.3.26 – Verbindungsdiagnose\n${lines.join('\n')}\n`);
  // Copying hands out the same text.
  await page.evaluate(() => {
    navigator.clipboard.writeText = async (t) => {
      window.__copied = t;
    };
  });
  await page.click('#copyConnectionLog');
  assert.equal(await page.textContent('#diagnosticsFeedback'), 'Diagnose kopiert.');
  assert.equal(await page.evaluate(() => window.__copied), text);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('banner, phase line and status: an error stays through progress until "Start"; "Protokoll" touches none', async () => {
  const page = await openChat(suite.browser.context, suite.server.url, {
    responses: chat(),
    beforeLoad: (p) => p.clock.install(),
  });
  await page.waitForFunction(() => window.__invokes.some((i) => i.command === 'get_connection_diagnostics'));
  assert.equal((await banner(page)).visible, false);

  await emit(page, record('Start', 'Verbindungsaufbau zu irc.test:6697'));
  assert.deepEqual(await banner(page), {
    visible: true,
    error: false,
    text: 'Start: Verbindungsaufbau zu irc.test:6697 · Diagnose öffnen',
  });
  assert.equal(await page.textContent('#statusText'), 'Verbindungsaufbau zu irc.test:6697');

  await emit(page, record('Protokoll', 'Senden NICK (Inhalt ausgeblendet)'));
  assert.equal((await banner(page)).text, 'Start: Verbindungsaufbau zu irc.test:6697 · Diagnose öffnen');
  assert.deepEqual(await phaseLine(page), { text: 'Start: Verbindungsaufbau zu irc.test:6697', error: false });
  assert.equal(await page.textContent('#statusText'), 'Verbindungsaufbau zu irc.test:6697');

  await emit(page, record('TCP', 'Verbindung abgelehnt', true));
  const refused = { visible: true, error: true, text: 'Verbindung abgelehnt · Diagnose öffnen' };
  assert.deepEqual(await banner(page), refused);
  assert.equal(await page.textContent('#statusText'), 'Verbindungsproblem – Diagnose öffnen');
  // Progress and a disconnect after the error keep the error on show.
  await emit(page, record('DNS', 'irc.test aufgelöst'), record('Getrennt', 'Verbindung beendet'));
  assert.deepEqual(await banner(page), refused);
  assert.deepEqual(await phaseLine(page), { text: 'TCP: Verbindung abgelehnt', error: true });

  // Out of sight behind the settings dialog, back when it closes.
  await page.click('#btnSettings');
  assert.equal((await banner(page)).visible, false);
  await page.keyboard.press('Escape');
  assert.deepEqual(await banner(page), refused);

  // A new attempt settles the error; a login hides the banner 3 s later. The
  // clock stands still from here, so only runFor moves it: on a busy machine
  // real time would otherwise pass between the login and the look.
  await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
  await emit(page, record('Start', 'Verbindungsaufbau zu irc.test:6697'));
  assert.deepEqual(await phaseLine(page), { text: 'Start: Verbindungsaufbau zu irc.test:6697', error: false });
  assert.equal((await banner(page)).error, false);
  await emit(page, record('Angemeldet', 'Angemeldet als ich'));
  assert.equal((await banner(page)).text, 'Angemeldet: Angemeldet als ich · Diagnose öffnen');
  await page.clock.runFor(2900);
  assert.equal((await banner(page)).visible, true);
  await page.clock.runFor(100);
  assert.equal((await banner(page)).visible, false);

  // An error after a login is not swept away by the login's pending hide.
  await emit(page, record('Angemeldet', 'Angemeldet als ich'), record('Fehler', 'Zeitüberschreitung', true));
  await page.clock.runFor(5000);
  assert.deepEqual(await banner(page), { visible: true, error: true, text: 'Zeitüberschreitung · Diagnose öffnen' });
  // "Angemeldet" settles an error too.
  await emit(page, record('Angemeldet', 'Angemeldet als ich'));
  assert.equal((await banner(page)).error, false);
  assert.deepEqual(await phaseLine(page), { text: 'Angemeldet: Angemeldet als ich', error: false });

  // Clicking the banner opens the panel with the debug switch focused.
  await emit(page, record('TLS', 'Zertifikat abgelehnt', true));
  await page.click('.connection-problem-text');
  assert.equal(await page.isVisible('#settingsModal'), true);
  assert.equal(await page.isVisible('#secServer'), true);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'connectionDebug');
  await page.keyboard.press('Escape');
  assert.equal((await banner(page)).visible, false, 'a banner clicked through stays hidden');
  assert.deepEqual(page.errors, []);
  // The clock belongs to the browser context that the next tests share.
  await page.clock.resume();
  await page.close();
});

test('debug switch, clearing and forgetting a certificate; refusals spring back and show the text', async () => {
  const trusted = { ...SNAPSHOT, enabled: true, trusted: { '[irc.test]:6697': 'AB:CD:EF' } };
  const page = await openChat(suite.browser.context, suite.server.url, {
    responses: chat(SNAPSHOT, {
      set_connection_debug: { error: 'Logdatei kann nicht geöffnet werden: Keine Berechtigung' },
    }),
  });
  // A refused start-up sync is reported in the banner.
  await page.waitForSelector('#connectionProblem.is-error');
  assert.equal(
    await page.textContent('.connection-problem-text'),
    'Logdatei kann nicht geöffnet werden: Keine Berechtigung · Diagnose öffnen',
  );
  await openPanel(page);
  await page.click('#connectionDebug');
  await page.waitForFunction(() => document.getElementById('diagnosticsFeedback').textContent);
  assert.equal(
    await page.textContent('#diagnosticsFeedback'),
    'Logdatei kann nicht geöffnet werden: Keine Berechtigung',
  );
  assert.equal(await page.isChecked('#connectionDebug'), false, 'the core said no');

  // The core now agrees; clearing fails once; its snapshot holds a certificate.
  await page.evaluate((snapshot) => {
    const ipc = window.__VELMO_IPC__;
    const original = ipc.invoke;
    let clears = 0;
    ipc.invoke = (command, args) => {
      if (command === 'get_connection_diagnostics') return Promise.resolve(snapshot);
      if (!['set_connection_debug', 'forget_connection_certificate', 'clear_connection_diagnostics'].includes(command))
        return original(command, args);
      window.__invokes.push({ command, args });
      if (command === 'clear_connection_diagnostics' && clears++ === 0)
        return Promise.reject(new Error('connection-debug.log: Keine Berechtigung'));
      return Promise.resolve(null);
    };
  }, trusted);
  await page.click('#connectionDebug');
  await page.waitForFunction(() => /aktiv/.test(document.getElementById('diagnosticsFeedback').textContent));
  assert.equal(await page.textContent('#diagnosticsFeedback'), 'Debugmodus aktiv. Jetzt erneut verbinden.');
  const saves = await invokes(page, 'save_app_config');
  assert.equal(JSON.parse(saves.at(-1).args.configContent).debugMode, true);

  await page.click('#clearConnectionLog');
  await page.waitForFunction(() => /Berechtigung/.test(document.getElementById('diagnosticsFeedback').textContent));
  assert.equal(await page.textContent('#diagnosticsFeedback'), 'connection-debug.log: Keine Berechtigung');
  await page.click('#clearConnectionLog');
  await page.waitForFunction(() => /gelöscht/.test(document.getElementById('diagnosticsFeedback').textContent));
  assert.equal(await page.textContent('#diagnosticsFeedback'), 'Protokoll und lokale Debugdateien gelöscht.');

  // The fresh snapshot lists the trusted certificate.
  await page.click('.diagnostics-trusted summary');
  assert.deepEqual(await page.$$eval('.trusted-row > div > div', (els) => els.map((e) => e.textContent)), [
    '[irc.test]:6697',
    'SHA-256: AB:CD:EF',
  ]);
  await page.click('.trusted-row button');
  await page.waitForFunction(() =>
    /Freigabe entfernt/.test(document.getElementById('diagnosticsFeedback').textContent),
  );
  assert.deepEqual((await invokes(page, 'forget_connection_certificate'))[0].args, { endpoint: '[irc.test]:6697' });

  // The core switching the log off by itself clears the switch and the setting.
  await emit(page, ['irc-debug-disabled', 'Debugdatei nicht schreibbar: Datenträger voll']);
  assert.equal(await page.isChecked('#connectionDebug'), false);
  await page.waitForFunction(() => {
    const saves = window.__invokes.filter((i) => i.command === 'save_app_config');
    return JSON.parse(saves.at(-1).args.configContent).debugMode === false;
  });
  assert.deepEqual(page.errors, []);
  await page.close();
});
