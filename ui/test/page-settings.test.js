// The settings dialog, the connection flow and the certificate dialog in real
// Chromium with the scripted core.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openChat, emit, invokes, CHAT_ROWS } from '../testing/page-harness.js';
import { usePageSuite } from '../testing/page-suite.js';

const suite = usePageSuite();

const saved = (record) => ({ load_app_config: { value: JSON.stringify(record) } });
const status = (extra) => ['irc-status', { connection_id: 1, connected: false, connecting: false, ...extra }];
const serverLines = (page) =>
  page.evaluate(async () => {
    document.querySelector('#channelList [data-target="*server*"]')?.click();
    await new Promise((r) => setTimeout(r, 50));
    return [...document.querySelectorAll('#chatContainer > .chat-msg .msg-text')].map((e) => e.textContent);
  });
const lastSaved = async (page) => {
  const saves = await invokes(page, 'save_app_config');
  return saves.length ? saves.at(-1).args.configContent : null;
};
const commands = (page) => page.evaluate(() => window.__invokes.map((i) => i.command));

test('first start: server settings with the welcome hint, no connect; a name connects and is saved whole', async () => {
  // Even with automatic connecting switched on, nothing connects without a name.
  const page = await openChat(suite.browser.context, suite.server.url, {
    responses: saved({ directAutoConnect: true, futureKey: 'bleibt' }),
  });
  await page.waitForSelector('#settingsModal[open]');
  assert.equal(await page.isVisible('#secServer'), true);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'directNick');
  assert.equal(
    await page.textContent('#serverSettingsHint'),
    'ℹ Willkommen! Gib deinen Namen ein und klicke auf "Jetzt Verbinden".',
    'the greeting stands above the form too',
  );
  assert.deepEqual(await invokes(page, 'connect_irc'), []);

  await page.fill('#directNick', 'Jörg Müller');
  await page.fill('#directPass', ' geheim ');
  await page.fill('#directChannels', 'Musik, #garten #quiz');
  await page.click('#btnConnectNow');
  await page.waitForFunction(() => window.__invokes.some((i) => i.command === 'connect_irc'));
  assert.equal(await page.isVisible('#settingsModal'), false);

  // The whole record, two-space JSON, then the NickServ map, then the connect.
  const order = (await commands(page)).filter((c) =>
    ['save_app_config', 'set_nickserv_passwords', 'connect_irc'].includes(c),
  );
  assert.deepEqual(order, ['save_app_config', 'set_nickserv_passwords', 'connect_irc']);
  const text = await lastSaved(page);
  assert.match(text, /^\{\n {2}"userListFontSize": 13,\n/u);
  const record = JSON.parse(text);
  assert.equal(record.directNick, 'Jörg Müller');
  assert.equal(record.directPass, 'geheim');
  assert.deepEqual(record.directChannels, ['#Musik', '#quiz']);
  assert.equal(record.futureKey, 'bleibt');
  assert.equal(Object.keys(record).length, 72);
  assert.deepEqual((await invokes(page, 'set_nickserv_passwords'))[0].args, {
    passwords: { joerg_mueller: 'geheim' },
  });
  const [{ args }] = await invokes(page, 'connect_irc');
  assert.deepEqual(args.config, {
    host: args.config.host,
    port: 6697,
    nick: 'Joerg_Mueller',
    channel: '#garten,#Musik,#quiz',
    password: null,
    use_ssl: true,
    nickserv_passwords: { joerg_mueller: 'geheim' },
    channel_keys: {},
  });
  assert.equal(await page.textContent('#displayNick'), 'Joerg_Mueller');
  const lines = await serverLines(page);
  assert.equal(lines[0], 'ℹ Willkommen! Gib deinen Namen ein und klicke auf "Jetzt Verbinden".');
  assert.match(lines[1], /^Verbindungsaufbau zu [a-z0-9.-]+:6697 \(SSL: AN\), Nick: Joerg_Mueller\.\.\.$/u);
  // The password reaches no local storage.
  assert.equal(await page.evaluate(() => JSON.stringify({ ...localStorage }).includes('geheim')), false);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('an empty name or incomplete ZNC data opens the server settings with a hint and sends nothing', async () => {
  const page = await openChat(suite.browser.context, suite.server.url, {
    responses: saved({ directNick: 'anna', activeConnection: 'znc', zncHost: 'bnc.test', zncUser: 'anna' }),
  });
  await page.click('#btnSettings');
  await page.click('[data-tab-target="secServer"]');
  await page.click('#btnConnectNow');
  await page.waitForFunction(() => document.getElementById('settingsModal').open);
  await page.selectOption('#optConnection', 'direct');
  await page.fill('#directNick', '   ');
  await page.click('#btnConnectNow');
  await page.waitForTimeout(100);
  assert.deepEqual(await invokes(page, 'connect_irc'), []);
  assert.deepEqual((await serverLines(page)).slice(-2), [
    'ℹ Für ZNC bitte Server, Benutzer und Passwort eintragen.',
    'ℹ Bitte zuerst einen Namen eingeben.',
  ]);
  await page.close();
});

test('ZNC: port 0 or 70000 is saved as 6697, the login joins user and password, texts follow the kind', async () => {
  const page = await openChat(suite.browser.context, suite.server.url, {
    responses: saved({ directNick: 'anna', zncNetwork: 'libera' }),
  });
  await page.click('#btnSettings');
  await page.click('[data-tab-target="secServer"]');
  assert.equal(await page.isVisible('#zncFields'), false);
  await page.selectOption('#optConnection', 'znc');
  assert.equal(await page.isVisible('#zncFields'), true);
  assert.equal(await page.isVisible('#directPass'), false);
  assert.equal(await page.textContent('#btnConnectNow'), '⚡ Über ZNC Verbinden');
  assert.equal(await page.textContent('#btnSaveDirect'), '💾 ZNC Speichern');
  assert.equal(await page.textContent('#directAutoConnectLabel'), 'Automatisch beim Start über ZNC verbinden');
  await page.fill('#zncHost', ' bnc.test ');
  await page.fill('#zncUser', 'anna');
  await page.fill('#zncPass', ' pass wort');
  for (const port of ['0', '70000']) {
    await page.fill('#zncPort', port);
    await page.click('#btnSaveDirect');
    await page.waitForFunction(
      (n) => window.__invokes.filter((i) => i.command === 'save_app_config').length === n,
      port === '0' ? 1 : 2,
    );
    const record = JSON.parse(await lastSaved(page));
    assert.equal(record.zncPort, 6697, port);
    assert.equal(record.zncNetwork, '');
    assert.equal(record.zncUser, 'anna');
    assert.equal(record.zncPass, ' pass wort');
  }
  assert.equal(await page.textContent('#directSaveFeedback'), '✅ Direkt-Einstellungen gespeichert!');
  await page.fill('#zncPort', '7000');
  await page.click('#zncSsl');
  await page.click('#btnConnectNow');
  await page.waitForFunction(() => window.__invokes.some((i) => i.command === 'connect_irc'));
  const [{ args }] = await invokes(page, 'connect_irc');
  assert.deepEqual(
    { host: args.config.host, port: args.config.port, use_ssl: args.config.use_ssl, password: args.config.password },
    { host: 'bnc.test', port: 7000, use_ssl: false, password: 'anna: pass wort' },
  );
  assert.equal((await serverLines(page)).at(-1), 'Verbindungsaufbau zu ZNC bnc.test:7000 (SSL: AUS), Nick: anna...');
  await page.close();
});

test('a returning listener is connected at start; drops are retried with back-off until the give-up line', async () => {
  const page = await openChat(suite.browser.context, suite.server.url, {
    responses: saved({ directNick: 'anna', directAutoConnect: true }),
    beforeLoad: (p) => p.clock.install(),
  });
  const connects = async () => (await invokes(page, 'connect_irc')).length;
  await page.waitForFunction(() => window.__invokes.some((i) => i.command === 'connect_irc'));
  assert.equal(await page.isVisible('#settingsModal'), false);
  assert.equal((await invokes(page, 'connect_irc'))[0].args.config.nick, 'anna');

  await emit(page, status({ connecting: true }), status({ connected: true, nick: 'anna', host: 'irc.test' }));
  const waits = [5, 10, 20, 40, 60, 60, 60, 60, 60, 60, 60, 60];
  for (const [i, wait] of waits.entries()) {
    // A second drop while the retry is pending schedules nothing more.
    await emit(page, status(), status());
    // The page's clock also runs on by itself between the steps, so the check
    // before the retry keeps a second's margin for a busy machine.
    await page.clock.runFor(wait * 1000 - 1000);
    assert.equal(await connects(), 1 + i, `retry ${i + 1} not before ${wait} s`);
    await page.clock.runFor(1000);
    assert.equal(await connects(), 2 + i, `retry ${i + 1} after ${wait} s`);
  }
  await emit(page, status());
  await page.clock.runFor(120000);
  assert.equal(await connects(), 13);
  const lines = (await serverLines(page)).filter((l) => /^(🔄|❌)/u.test(l));
  assert.deepEqual(lines, [
    ...waits.map((s, i) => `🔄 Verbindung verloren. Neuer Versuch in ${s} s (${i + 1}/12)...`),
    '❌ Automatisches Wiederverbinden aufgegeben. Bitte in den Einstellungen manuell verbinden.',
  ]);
  // A login in between starts the count afresh.
  await emit(page, status({ connected: true, nick: 'anna', host: 'irc.test' }), status());
  assert.equal((await serverLines(page)).at(-1), '🔄 Verbindung verloren. Neuer Versuch in 5 s (1/12)...');
  assert.deepEqual(page.errors, []);
  await page.close();
});

// Whether the start connects: the automatic connect as the listener set it, and
// once after an update that ended a connected program.
const startCases = [
  { name: 'automatic connect off', record: { directNick: 'anna' }, connects: 0 },
  { name: 'automatic connect on', record: { directNick: 'anna', directAutoConnect: true }, connects: 1 },
  {
    name: 'after an update of a connected program, automatic connect off',
    record: { directNick: 'anna', reconnectAfterUpdate: true },
    connects: 1,
  },
];
for (const c of startCases) {
  test(`start: ${c.name}`, async () => {
    const page = await openChat(suite.browser.context, suite.server.url, { responses: saved(c.record) });
    // A start that stays disconnected shows the header's connect button, wired
    // in the same step as the start's own connect: its one connect is then the
    // only one.
    if (!c.connects) await page.click('#btnConnect');
    await page.waitForFunction(() => window.__invokes.some((i) => i.command === 'connect_irc'));
    assert.equal((await invokes(page, 'connect_irc')).length, 1);
    assert.equal(await page.isVisible('#btnConnect'), false);
    // The mark serves one start only.
    assert.equal('reconnectAfterUpdate' in JSON.parse(await lastSaved(page)), false);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
}

test('disconnected: "Verbinden" beside the status connects in one step, "Optionen" opens on the server pane', async () => {
  const page = await openChat(suite.browser.context, suite.server.url, { responses: saved({ directNick: 'anna' }) });
  assert.equal(await page.textContent('#btnConnect'), 'Verbinden');
  assert.equal(await page.isVisible('#btnConnect'), true);
  assert.equal(
    await page.getAttribute('#chatInput', 'data-placeholder'),
    'Nicht verbunden – oben auf „Verbinden“ klicken',
  );
  await page.click('#btnSettings');
  assert.equal(await page.isVisible('#secServer'), true);
  assert.equal(await page.isVisible('#btnConnectNow'), true);
  await page.keyboard.press('Escape');

  // From the keyboard: the button takes the focus and Enter connects.
  await page.focus('#btnConnect');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.__invokes.some((i) => i.command === 'connect_irc'));
  assert.equal((await invokes(page, 'connect_irc'))[0].args.config.nick, 'anna');
  assert.equal(await page.isVisible('#settingsModal'), false);
  assert.equal(await page.isVisible('#btnConnect'), false, 'no second connect while one is on its way');

  await emit(page, status({ connected: true, nick: 'anna', host: 'irc.test' }));
  assert.equal(await page.isVisible('#btnConnect'), false);
  assert.match(await page.getAttribute('#chatInput', 'data-placeholder'), /^Nachricht an/);
  // Connected, the dialog opens where it was left.
  await page.click('#btnSettings');
  await page.click('[data-tab-target="secDisplay"]');
  await page.keyboard.press('Escape');
  await page.click('#btnSettings');
  assert.equal(await page.isVisible('#secDisplay'), true);
  await page.keyboard.press('Escape');

  await emit(page, status());
  assert.equal(await page.isVisible('#btnConnect'), true);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the section list says which section is open; arrows, Home and End move through it', async () => {
  const page = await openChat(suite.browser.context, suite.server.url, { responses: saved({ directNick: 'anna' }) });
  const sections = () =>
    page.$$eval('.settings-tab', (tabs) =>
      tabs.filter((t) => t.getAttribute('aria-selected') === 'true').map((t) => [t.dataset.tabTarget, t.tabIndex]),
    );
  const open = () => page.$$eval('.settings-pane', (panes) => panes.filter((p) => !p.hidden).map((p) => p.id));
  await page.click('#btnSettings');
  assert.deepEqual(await sections(), [['secServer', 0]]);
  await page.focus('.settings-tab[aria-selected="true"]');
  const steps = [
    { key: 'ArrowDown', want: 'secAbout' },
    { key: 'ArrowDown', want: 'secDisplay' },
    { key: 'ArrowUp', want: 'secAbout' },
    { key: 'Home', want: 'secDisplay' },
    { key: 'ArrowRight', want: 'secDesign' },
    { key: 'End', want: 'secAbout' },
    { key: 'ArrowLeft', want: 'secServer' },
  ];
  for (const step of steps) {
    await page.keyboard.press(step.key);
    assert.deepEqual(await sections(), [[step.want, 0]], step.key);
    assert.deepEqual(await open(), [step.want], step.key);
    assert.equal(await page.evaluate(() => document.activeElement.dataset.tabTarget), step.want);
  }
  // Tab leaves the list for the open section.
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.closest('.settings-pane')?.id), 'secServer');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('draft and commit: the preview follows the controls, the cross discards, "Übernehmen" saves', async () => {
  const page = await openChat(suite.browser.context, suite.server.url, {
    responses: saved({ directNick: 'anna', timestampFormat: 'hm', showMediaArea: true }),
  });
  await page.focus('#btnSettings');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#settingsModal[open]');
  // Disconnected, the dialog opens on the server pane.
  await page.click('[data-tab-target="secDisplay"]');
  assert.equal(await page.isVisible('#settingsPreview'), true);
  const previewTimes = () => page.$$eval('#previewBox .msg-time', (t) => t.map((e) => e.textContent));
  assert.equal((await previewTimes()).length, 4);
  // The sample lines: an emote code, colours, a mention of the own nick.
  assert.equal(await page.$$eval('#previewBox .highlight-msg', (r) => r.length), 1);
  assert.ok(await page.$('#previewBox .msg-text span[style*="color"]'));

  // A button bar sets its hidden list, the preview follows, nothing is saved.
  await page.click('label:has(#optTimestamp) + .segmented button[data-value="none"]');
  assert.equal(await page.$$eval('#previewBox .msg-time', (t) => t.length), 0);
  assert.equal(
    await page.getAttribute('label:has(#optTimestamp) + .segmented [data-value="none"]', 'aria-checked'),
    'true',
  );
  await page.fill('#optFontSize', '20');
  assert.equal(await page.textContent('#valFontSize'), '20px');
  await page.click('[data-tab-target="secGeneral"]');
  assert.equal(await page.isVisible('#settingsPreview'), false);
  await page.click('#optShowMediaArea');
  assert.equal(await page.isVisible('#mediaArea'), false);
  assert.deepEqual(await invokes(page, 'save_app_config'), []);

  // The cross: controls and stream area as saved, focus back on the button.
  await page.click('#btnCloseSettingsModal');
  assert.equal(await page.isVisible('#settingsModal'), false);
  assert.equal(await page.isVisible('#mediaArea'), true);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'btnSettings');
  assert.equal(await page.inputValue('#optTimestamp'), 'hm');
  assert.equal(await page.inputValue('#optFontSize'), '14');
  assert.deepEqual(await invokes(page, 'save_app_config'), []);

  // Escape closes as well; then "Standard" and a commit.
  await page.keyboard.press('Enter');
  await page.waitForSelector('#settingsModal[open]');
  await page.click('[data-tab-target="secGeneral"]');
  await page.click('#optShowMediaArea');
  await page.keyboard.press('Escape');
  assert.equal(await page.isVisible('#settingsModal'), false);
  assert.equal(await page.isVisible('#mediaArea'), true);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'btnSettings');

  await page.keyboard.press('Enter');
  await page.click('[data-tab-target="secDisplay"]');
  await page.click('label:has(#optTimestamp) + .segmented button[data-value="hms"]');
  await page.fill('#optUserListFontSize', '18');
  await page.click('#btnResetSettings');
  assert.equal(await page.inputValue('#optTimestamp'), 'hm');
  await page.click('label:has(#optLineHeight) + .segmented button[data-value="cozy"]');
  await page.click('[data-tab-target="secNickAlarm"]');
  await page.fill('#alarmNicks', 'Bob, 9lives; bob\nEve');
  await page.click('#btnSaveSettings');
  assert.equal(await page.isVisible('#settingsModal'), false);
  await page.waitForFunction(() => window.__invokes.some((i) => i.command === 'save_app_config'));
  const record = JSON.parse((await invokes(page, 'save_app_config'))[0].args.configContent);
  assert.equal(record.lineHeight, 'cozy');
  assert.equal(record.userListFontSize, 13);
  assert.deepEqual(record.alarmNicks, ['bob', 'Eve']);
  assert.equal(record.directNick, 'anna');
  assert.equal(
    await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--chat-line-height')),
    '1.8',
  );
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('settings transfer: export without credentials, import with its checks and texts', async () => {
  const page = await openChat(suite.browser.context, suite.server.url, {
    responses: saved({
      directNick: 'anna',
      directPass: 'ns-geheim',
      zncPass: 'znc-geheim',
      zncUser: 'anna/libera',
      nickservPasswords: { alt: 'alt-geheim' },
      theme: 'midnight',
    }),
  });
  await page.click('#btnSettings');
  await page.click('[data-tab-target="secGeneral"]');
  await page.click('#btnExportSettings');
  await page.waitForFunction(() => document.getElementById('settingsTransferStatus').textContent);
  const exported = await page.inputValue('#settingsTransferText');
  for (const secret of ['ns-geheim', 'znc-geheim', 'anna/libera', 'alt-geheim', '"directNick"']) {
    assert.ok(!exported.includes(secret), secret);
  }
  assert.equal(JSON.parse(exported).settings.theme, 'midnight');

  const importText = async (text) => {
    await page.fill('#settingsTransferText', text);
    await page.click('#btnImportSettings');
    return {
      text: await page.textContent('#settingsTransferStatus'),
      error: await page.$eval('#settingsTransferStatus', (e) => e.classList.contains('is-error')),
    };
  };
  assert.deepEqual(await importText('{'), { text: 'Der Text ist kein gültiger Export.', error: true });
  assert.deepEqual(await importText('{"app":"Anders","settings":{}}'), {
    text: 'Das ist kein VelmoChat-Export.',
    error: true,
  });
  assert.deepEqual(await importText('{"app":"VelmoChat","settings":{"directPass":"x"}}'), {
    text: 'Der Export enthält keine gültigen Einstellungen.',
    error: true,
  });
  assert.deepEqual(await invokes(page, 'save_app_config'), []);
  assert.deepEqual(
    await importText('{"app":"VelmoChat","format":1,"settings":{"fontSize":"16","uiScale":125,"theme":"neon"}}'),
    { text: '1 Einstellungen importiert und gespeichert.', error: false },
  );
  const record = JSON.parse((await invokes(page, 'save_app_config'))[0].args.configContent);
  assert.equal(record.uiScale, 125);
  assert.equal(record.theme, 'midnight');
  assert.equal(record.directPass, 'ns-geheim');
  assert.equal(await page.inputValue('#optUiScale'), '125');
  await page.close();
});

test('certificate decision: reconnecting stops, trust only with the box ticked, then a connect', async () => {
  const cert = {
    endpoint: '[irc.test]:6697',
    subject: 'CN=irc.test',
    issuer: 'CN=irc.test',
    valid_from: '2026-01-01T00:00:00Z',
    valid_until: '2027-01-01T00:00:00Z',
    fingerprint: 'AB:CD',
    changed: false,
  };
  const page = await openChat(suite.browser.context, suite.server.url, {
    responses: {
      ...saved({ directNick: 'anna' }),
      trust_connection_certificate: { error: 'Freigabe konnte nicht gespeichert werden.' },
    },
  });
  // Armed reconnecting, then the certificate arrives with the drop.
  await emit(page, status({ connected: true, nick: 'anna', host: 'irc.test' }), ['irc-certificate', cert], status());
  await page.waitForSelector('#connectionCertificate[open]');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'certificateCancel');
  assert.equal(
    await page.textContent('#certificateReason'),
    'Die reguläre TLS-Prüfung ist fehlgeschlagen. Es wurden bei der Zertifikatsabfrage keine IRC-Zugangsdaten gesendet.',
  );
  assert.deepEqual(await page.$$eval('#certificateDetails > *', (els) => els.map((e) => e.textContent)), [
    'Server und Port',
    '[irc.test]:6697',
    'Ausgestellt für',
    'CN=irc.test',
    'Aussteller',
    'CN=irc.test',
    'Gültig ab',
    '2026-01-01T00:00:00Z',
    'Gültig bis',
    '2027-01-01T00:00:00Z',
    'SHA-256',
    'AB:CD',
  ]);
  assert.equal(await page.isDisabled('#certificateTrust'), true);
  await page.check('#certificateConfirm');
  assert.equal(await page.isDisabled('#certificateTrust'), false);
  await page.uncheck('#certificateConfirm');
  assert.equal(await page.isDisabled('#certificateTrust'), true);

  // A failing trust request: its text in the dialog, which stays open.
  await page.check('#certificateConfirm');
  await page.click('#certificateTrust');
  await page.waitForFunction(() => document.getElementById('certificateFeedback').textContent);
  assert.equal(await page.textContent('#certificateFeedback'), 'Freigabe konnte nicht gespeichert werden.');
  assert.equal(await page.isVisible('#connectionCertificate'), true);
  assert.equal(await page.isDisabled('#certificateTrust'), false);
  assert.ok(!(await serverLines(page)).some((l) => l.startsWith('🔄')), 'no retry after a certificate event');

  // Trusting with the core's consent: stored, closed, connected again.
  await page.evaluate(() => {
    const ipc = window.__VELMO_IPC__;
    const original = ipc.invoke;
    ipc.invoke = (command, args) =>
      command === 'trust_connection_certificate'
        ? (window.__invokes.push({ command, args }), Promise.resolve(null))
        : original(command, args);
  });
  await emit(page, ['irc-certificate', { ...cert, changed: true }]);
  assert.equal(
    await page.textContent('#certificateReason'),
    'Achtung: Das Serverzertifikat hat sich gegenüber der gespeicherten Freigabe geändert.',
  );
  assert.equal(await page.isChecked('#certificateConfirm'), false);
  assert.equal(await page.textContent('#certificateFeedback'), '');
  await page.check('#certificateConfirm');
  await page.click('#certificateTrust');
  await page.waitForFunction(() => window.__invokes.some((i) => i.command === 'connect_irc'));
  assert.deepEqual((await invokes(page, 'trust_connection_certificate')).at(-1).args, {
    endpoint: '[irc.test]:6697',
    fingerprint: 'AB:CD',
  });
  assert.equal(await page.isVisible('#connectionCertificate'), false);

  // Cancelling leaves the page without further attempts.
  await emit(page, ['irc-certificate', cert]);
  await page.keyboard.press('Escape');
  assert.equal(await page.isVisible('#connectionCertificate'), false);
  assert.equal((await invokes(page, 'connect_irc')).length, 1);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('"Leeren" asks first, then empties the form and resets the main channel without saving', async () => {
  const page = await openChat(suite.browser.context, suite.server.url, {
    responses: saved({
      directNick: 'anna',
      directPass: 'pw',
      directChannel: 'musik',
      directChannels: ['#quiz'],
      directAutoConnect: true,
      activeConnection: 'znc',
      zncHost: 'bnc.test',
      zncPort: 7000,
      zncSsl: false,
      zncUser: 'anna',
      zncPass: 'pw2',
    }),
  });
  await page.click('#btnSettings');
  await page.click('[data-tab-target="secServer"]');
  assert.equal(await page.textContent('#secServer .main-channel-name'), '#musik');
  await page.click('#btnClearDirect');
  assert.equal(
    await page.textContent('#directClearText'),
    'Wirklich alle Direkt-Felder leeren? Name, Passwort und weitere Räume werden geleert, und der Hauptraum #musik wird auf #garten zurückgesetzt.',
  );
  await page.click('#btnClearDirectNo');
  assert.equal(await page.isVisible('#directClearConfirm'), false);
  assert.equal(await page.inputValue('#directNick'), 'anna');

  await page.click('#btnClearDirect');
  await page.click('#btnClearDirectYes');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'directNick');
  const form = await page.evaluate(() =>
    Object.fromEntries(
      ['optConnection', 'directNick', 'directPass', 'directChannels', 'zncHost', 'zncPort', 'zncUser', 'zncPass'].map(
        (id) => [id, document.getElementById(id).value],
      ),
    ),
  );
  assert.deepEqual(form, {
    optConnection: 'direct',
    directNick: '',
    directPass: '',
    directChannels: '',
    zncHost: '',
    zncPort: '6697',
    zncUser: '',
    zncPass: '',
  });
  assert.equal(await page.isChecked('#directAutoConnect'), false);
  assert.equal(await page.isChecked('#zncSsl'), true);
  assert.equal(await page.textContent('#secServer .main-channel-name'), '#garten');
  // Only the automatic connect at start has saved.
  assert.equal((await invokes(page, 'save_app_config')).length, 1);
  // With the default main channel the question ends after the rooms.
  await page.click('#btnClearDirect');
  assert.equal(
    await page.textContent('#directClearText'),
    'Wirklich alle Direkt-Felder leeren? Name, Passwort und weitere Räume werden geleert.',
  );
  await page.close();
});
