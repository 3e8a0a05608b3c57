// The greeting box and the about and update pane in real Chromium with the
// scripted core.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openChat, emit, invokes, CHAT_ROWS } from '../testing/page-harness.js';
import { usePageSuite } from '../testing/page-suite.js';

const suite = usePageSuite();

const saved = (record) => ({ load_app_config: { value: JSON.stringify({ directNick: 'ich', ...record }) } });
const chatLines = (page) =>
  page.$$eval(CHAT_ROWS, (rows) => rows.map((r) => r.querySelector('.msg-text')?.textContent));
const focused = (page) => page.evaluate(() => document.activeElement?.id);

// Runs in the page after the scripted core: update checks answer per channel
// from window.__updates, and an installation waits for window.__install.
function scriptedUpdates(answers) {
  const ipc = window.__VELMO_IPC__;
  const original = ipc.invoke;
  window.__updates = answers;
  ipc.invoke = (command, args) => {
    if (command === 'check_update') {
      window.__invokes.push({ command, args });
      const answer = window.__updates[args.channel];
      return answer.error ? Promise.reject(new Error(answer.error)) : Promise.resolve(answer);
    }
    if (command === 'install_update') {
      window.__invokes.push({ command, args });
      return new Promise((resolve, reject) => {
        window.__install = { resolve, reject: (text) => reject(new Error(text)) };
      });
    }
    return original(command, args);
  };
}

const info = (channel, current, latest, compare) => ({ channel, current, latest, compare });

async function openAbout(page) {
  await page.click('#btnSettings');
  await page.click('[data-tab-target="secAbout"]');
}
const updateStatus = (page) =>
  page.evaluate(() => {
    const install = document.getElementById('btnInstallUpdate');
    return {
      text: document.getElementById('updateStatusText').textContent,
      install: install.hidden ? null : install.textContent,
    };
  });

test('greeting box: blank fields are refused, a failed send keeps everything, a sent one closes after 1.6 s', async () => {
  const page = await openChat(suite.browser.context, suite.server.url, {
    responses: {
      ...saved(),
      send_grussbox: { error: 'Verbindung zum Duderuv-Server fehlgeschlagen: Verbindung abgelehnt' },
    },
    beforeLoad: (p) => p.clock.install(),
  });
  await page.click('#btnOpenGrussbox');
  assert.equal(await page.isVisible('#grussboxModal'), true);
  assert.equal(await page.textContent('#grussboxTitle'), '✉ Duderuv - Radio VelmoChat.de');
  assert.equal(await page.inputValue('#gbNameInput'), 'ich');
  await page.clock.runFor(100);
  assert.equal(await focused(page), 'gbTextInput');

  const refusals = [
    { name: '   ', text: 'Hallo Studio', want: 'Bitte gib deinen Namen ein.', focus: 'gbNameInput' },
    { name: 'Anna', text: ' \n ', want: 'Bitte gib einen Gruß- oder Wunschtext ein.', focus: 'gbTextInput' },
  ];
  for (const { name, text, want, focus } of refusals) {
    await page.fill('#gbNameInput', name);
    await page.fill('#gbTextInput', text);
    await page.click('#btnSubmitGruss');
    assert.equal(await page.textContent('#gbFeedback'), want);
    assert.equal(await focused(page), focus);
  }
  assert.deepEqual(await invokes(page, 'send_grussbox'), []);

  await page.fill('#gbNameInput', '  Anna  ');
  await page.fill('#gbTextInput', 'Spielt bitte was von Nena!');
  await page.click('#btnSubmitGruss');
  await page.waitForFunction(() => document.getElementById('gbFeedback').textContent.startsWith('❌'));
  assert.equal(
    await page.textContent('#gbFeedback'),
    '❌ Fehler beim Senden: Verbindung zum Duderuv-Server fehlgeschlagen: Verbindung abgelehnt',
  );
  assert.deepEqual((await invokes(page, 'send_grussbox'))[0].args, {
    name: 'Anna',
    text: 'Spielt bitte was von Nena!',
  });
  assert.equal(await page.inputValue('#gbNameInput'), '  Anna  ');
  assert.equal(await page.inputValue('#gbTextInput'), 'Spielt bitte was von Nena!');
  assert.equal(await page.isDisabled('#btnSubmitGruss'), false);
  assert.equal(await page.textContent('#btnSubmitGruss'), '🚀 Gruß senden');

  // The second try is accepted, sent with Ctrl+Enter from the text.
  await page.evaluate(() => {
    const ipc = window.__VELMO_IPC__;
    const original = ipc.invoke;
    ipc.invoke = (command, args) =>
      command === 'send_grussbox' ? Promise.resolve('Eintrag erfolgreich übermittelt!') : original(command, args);
  });
  await page.focus('#gbTextInput');
  await page.keyboard.press('Control+Enter');
  await page.waitForFunction(() => document.getElementById('gbFeedback').textContent.startsWith('✅'));
  assert.equal(await page.textContent('#gbFeedback'), '✅ Gruß erfolgreich an das Studio übermittelt!');
  assert.equal(await page.inputValue('#gbTextInput'), '');
  assert.equal(await page.isDisabled('#btnSubmitGruss'), true);
  assert.equal(await page.textContent('#btnSubmitGruss'), '🚀 Gruß senden', 'no longer "Wird gesendet"');
  assert.equal((await chatLines(page)).at(-1), '✉ [Duderuv] Gruß von "Anna" wurde an das Studio übermittelt.');
  // The page's clock also runs on by itself, so the checks keep a margin.
  await page.clock.runFor(800);
  assert.equal(await page.isVisible('#grussboxModal'), true);
  await page.clock.runFor(800);
  assert.equal(await page.isVisible('#grussboxModal'), false);
  assert.equal(await focused(page), 'btnOpenGrussbox', 'the focus returns to the header button');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('greeting box from the user menu: prefilled, Escape closes it', async () => {
  const page = await openChat(suite.browser.context, suite.server.url, { responses: saved() });
  await emit(
    page,
    ['irc-status', { connection_id: 1, connected: true, connecting: false, nick: 'ich', host: 'irc.test' }],
    [
      'irc-names',
      { connection_id: 1, channel: '#garten', users: [{ nick: 'anna', prefix: '', away: false, host: '' }] },
    ],
  );
  await page.click('#userList .user-item[data-nick="anna"]', { button: 'right' });
  await page.click('#userContextMenu [data-action="grussbox"]');
  assert.equal(await page.inputValue('#gbTextInput'), 'Liebe Grüße an anna! ');
  assert.equal(await focused(page), 'gbTextInput');
  assert.equal(await page.isEnabled('#btnSubmitGruss'), true);
  await page.keyboard.press('Escape');
  assert.equal(await page.isVisible('#grussboxModal'), false);
  await page.close();
});

test('about pane and updates: version, silent check, install with progress and a retry after a failure', async () => {
  const page = await openChat(suite.browser.context, suite.server.url, {
    responses: { ...saved(), get_app_version: { value: { version: '0.3.26', os: 'linux', arch: 'x86_64' } } },
    beforeLoad: async (p) => {
      await p.clock.install();
      await p.addInitScript(scriptedUpdates, { stable: info('stable', '0.3.26', '0.3.27', 1) });
    },
  });
  // The page's own start-up took some real time already: a margin of a second.
  await page.clock.runFor(4000);
  assert.deepEqual(await invokes(page, 'check_update'), [], 'no check before 5 s');
  await page.clock.runFor(1000);
  await page.waitForFunction(() => document.querySelector('#chatContainer')?.textContent.includes('⬆️'));
  assert.deepEqual((await invokes(page, 'check_update'))[0].args, { channel: 'stable' });
  assert.equal(
    (await chatLines(page)).at(-1),
    '⬆️ VelmoChat 0.3.27 ist verfügbar (installiert: 0.3.26). Installieren unter Optionen > Über > Updates.',
  );

  await openAbout(page);
  assert.equal(await page.textContent('#aboutVersion'), '0.3.26');
  assert.equal(await page.textContent('#aboutPlatform'), 'Linux (x86_64)');
  await page.evaluate(() => {
    navigator.clipboard.writeText = async (t) => {
      window.__copied = t;
    };
  });
  await page.click('#btnCopyVersion');
  await page.waitForFunction(() => document.getElementById('aboutCopyFeedback').textContent === 'Kopiert');
  assert.equal(await page.evaluate(() => window.__copied), 'VelmoChat Dovid 0.3.26 – Linux (x86_64)');
  assert.deepEqual(await updateStatus(page), {
    text: 'Neue Version 0.3.27 im Kanal „Stabil“ verfügbar (installiert: 0.3.26).',
    install: 'Version 0.3.27 installieren',
  });

  await page.click('#btnInstallUpdate');
  assert.deepEqual((await invokes(page, 'install_update'))[0].args, { channel: 'stable', version: '0.3.27' });
  assert.equal(await page.textContent('#updateStatusText'), 'Lade Version 0.3.27 herunter ...');
  await emit(page, ['update-progress', 0], ['update-progress', 42]);
  assert.equal(await page.textContent('#updateStatusText'), 'Lade Version 0.3.27 herunter ... 42 %');
  // Checking while the installation runs does nothing.
  assert.equal(await page.isDisabled('#btnCheckUpdate'), true);
  await page.evaluate(() => document.getElementById('btnCheckUpdate').click());
  assert.equal((await invokes(page, 'check_update')).length, 1);
  assert.equal(await page.textContent('#updateStatusText'), 'Lade Version 0.3.27 herunter ... 42 %');

  await page.evaluate(() => window.__install.reject('Download unvollständig, bitte erneut versuchen.'));
  await page.waitForFunction(() => document.getElementById('updateStatusText').textContent.startsWith('Update fehl'));
  assert.deepEqual(await updateStatus(page), {
    text: 'Update fehlgeschlagen: Download unvollständig, bitte erneut versuchen.',
    install: 'Version 0.3.27 installieren',
  });
  assert.equal(await page.isEnabled('#btnCheckUpdate'), true);
  await emit(page, ['update-progress', 50]);
  assert.equal(
    await page.textContent('#updateStatusText'),
    'Update fehlgeschlagen: Download unvollständig, bitte erneut versuchen.',
  );

  await page.click('#btnInstallUpdate');
  await page.evaluate(() => window.__install.resolve('Der Installer startet, VelmoChat wird dafür beendet.'));
  await page.waitForFunction(() => document.getElementById('updateStatusText').textContent.startsWith('Der Installer'));
  assert.deepEqual(await updateStatus(page), {
    text: 'Der Installer startet, VelmoChat wird dafür beendet.',
    install: null,
  });
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('an update of a connected program marks the next start to connect again; a failed one takes it back', async () => {
  const page = await openChat(suite.browser.context, suite.server.url, {
    responses: { ...saved(), get_app_version: { value: { version: '0.3.26', os: 'linux', arch: 'x86_64' } } },
    beforeLoad: (p) => p.addInitScript(scriptedUpdates, { stable: info('stable', '0.3.26', '0.3.27', 1) }),
  });
  await emit(page, [
    'irc-status',
    { connection_id: 1, connected: true, connecting: false, nick: 'ich', host: 'irc.test' },
  ]);
  await openAbout(page);
  await page.click('#btnCheckUpdate');
  await page.waitForSelector('#btnInstallUpdate:not([hidden])');
  const marks = () =>
    page.evaluate(() =>
      window.__invokes
        .filter((i) => ['save_app_config', 'install_update'].includes(i.command))
        .map((i) =>
          i.command === 'install_update' ? 'install' : JSON.parse(i.args.configContent).reconnectAfterUpdate,
        ),
    );
  await page.click('#btnInstallUpdate');
  await page.waitForFunction(() => window.__install);
  // Saved before the installer may end the program.
  assert.deepEqual(await marks(), [true, 'install']);
  await page.evaluate(() => window.__install.reject('Download unvollständig, bitte erneut versuchen.'));
  await page.waitForFunction(() => document.getElementById('updateStatusText').textContent.startsWith('Update fehl'));
  assert.deepEqual(await marks(), [true, 'install', undefined]);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('update channel: a channel without a build, a downgrade warned about and switched to anyway', async () => {
  const page = await openChat(suite.browser.context, suite.server.url, {
    responses: saved({ updateChannel: 'beta', updateAutoCheck: false }),
    beforeLoad: (p) =>
      p.addInitScript(scriptedUpdates, {
        beta: info('beta', '0.4.0', null, 0),
        stable: info('stable', '0.4.0', '0.3.26', -1),
      }),
  });
  await openAbout(page);
  const channelShown = () => page.$eval('label:has(#optUpdateChannel) + .segmented .active', (b) => b.textContent);
  assert.equal(await channelShown(), 'Beta');
  assert.equal(await page.isChecked('#optUpdateAutoCheck'), false);
  await page.click('#btnCheckUpdate');
  await page.waitForFunction(() => document.getElementById('updateStatusText').textContent.startsWith('Im Kanal'));
  assert.deepEqual(await updateStatus(page), {
    text: 'Im Kanal „Beta“ gibt es noch keine Version für dieses System. Installiert: 0.4.0.',
    install: null,
  });

  await page.click('label:has(#optUpdateChannel) + .segmented button[data-value="stable"]');
  await page.waitForSelector('#updateChannelWarn:not([hidden])');
  assert.equal(
    await page.textContent('#updateChannelWarnText'),
    'Achtung Downgrade: Im Kanal „Stabil“ ist die neueste Version 0.3.26, installiert ist 0.4.0. Nach dem Wechsel bietet die Update-Suche dir diese ältere Version an. Updates bekommst du dort erst wieder, wenn eine neuere Version als deine erscheint.',
  );
  assert.equal(await channelShown(), 'Beta', 'the choice springs back until confirmed');
  assert.deepEqual(await invokes(page, 'save_app_config'), []);
  await page.click('#btnUpdateChannelCancel');
  assert.equal(await page.isVisible('#updateChannelWarn'), false);

  await page.click('label:has(#optUpdateChannel) + .segmented button[data-value="stable"]');
  await page.click('#btnUpdateChannelConfirm');
  await page.waitForFunction(() => document.getElementById('updateStatusText').textContent.startsWith('Der Kanal'));
  assert.equal(await channelShown(), 'Stabil');
  assert.equal(JSON.parse((await invokes(page, 'save_app_config')).at(-1).args.configContent).updateChannel, 'stable');
  assert.deepEqual(await updateStatus(page), {
    text: 'Der Kanal „Stabil“ hat nur die ältere Version 0.3.26 (installiert: 0.4.0). Eine Installation wäre ein Downgrade; neuere Funktionen gehen dabei verloren, deine Einstellungen bleiben erhalten.',
    install: 'Downgrade auf 0.3.26 installieren',
  });

  // The switch takes effect at once.
  await page.click('#optUpdateAutoCheck');
  assert.equal(JSON.parse((await invokes(page, 'save_app_config')).at(-1).args.configContent).updateAutoCheck, true);
  assert.deepEqual(page.errors, []);
  await page.close();
});
