// The connection form in the settings dialog: the kind (direct or ZNC), the
// bouncer's fields, the nick, the NickServ password and the further rooms.
import {
  currentSettings,
  changeSettings,
  defaultSettings,
  persistConfigToFileAndStorage,
} from '../../model/settings.js';
import { RADIO_IRC, DEFAULT_CHANNEL } from '../../model/constants.js';
import { mainChannel, parseChannelList } from '../../model/channel-model.js';
import { setOwnNick } from '../../model/state.js';
import { showNick } from '../header/index.js';

const byId = (id) => document.getElementById(id);

const KIND_TEXTS = {
  direct: {
    autoConnect: 'Automatisch beim Start direkt verbinden',
    save: '💾 Direkt Speichern',
    connect: '⚡ Jetzt Verbinden',
  },
  znc: {
    autoConnect: 'Automatisch beim Start über ZNC verbinden',
    save: '💾 ZNC Speichern',
    connect: '⚡ Über ZNC Verbinden',
  },
};

// An older separate network is shown in the user field as "user/network".
export function zncUserField(settings) {
  const user = typeof settings.zncUser === 'string' ? settings.zncUser : '';
  const network = typeof settings.zncNetwork === 'string' ? settings.zncNetwork : '';
  return network && !user.includes('/') ? `${user}/${network}` : user;
}

export function parsePort(text) {
  const port = /^\s*\d+\s*$/u.test(String(text)) ? Number.parseInt(text, 10) : NaN;
  return port >= 1 && port <= 65535 ? port : 6697;
}

export function showConnectionKind(kind = byId('optConnection')?.value) {
  const znc = kind === 'znc';
  for (const el of document.querySelectorAll('.znc-only')) el.hidden = !znc;
  for (const el of document.querySelectorAll('.direct-only')) el.hidden = znc;
  const desc = byId('directDesc');
  if (desc) {
    desc.hidden = znc;
    desc.textContent = `${RADIO_IRC.host}, Port ${RADIO_IRC.port}, TLS, Hauptraum ${mainChannel()}`;
  }
  const texts = KIND_TEXTS[znc ? 'znc' : 'direct'];
  byId('directAutoConnectLabel').textContent = texts.autoConnect;
  byId('btnSaveDirect').textContent = texts.save;
  byId('btnConnectNow').textContent = texts.connect;
}

export function showMainChannelName() {
  for (const el of document.querySelectorAll('.main-channel-name')) el.textContent = mainChannel();
}

export function fillZncForm(settings) {
  byId('optConnection').value = settings.activeConnection === 'znc' ? 'znc' : 'direct';
  byId('zncHost').value = typeof settings.zncHost === 'string' ? settings.zncHost : '';
  byId('zncPort').value = String(Number.isInteger(settings.zncPort) ? settings.zncPort : 6697);
  byId('zncUser').value = zncUserField(settings);
  byId('zncPass').value = typeof settings.zncPass === 'string' ? settings.zncPass : '';
  byId('zncSsl').checked = settings.zncSsl !== false;
  showConnectionKind();
}

// The password is kept exactly as typed: a bouncer password may hold spaces.
export function readZncForm() {
  return {
    activeConnection: byId('optConnection').value === 'znc' ? 'znc' : 'direct',
    zncHost: byId('zncHost').value.trim(),
    zncPort: parsePort(byId('zncPort').value),
    zncSsl: byId('zncSsl').checked,
    zncUser: byId('zncUser').value.trim(),
    zncNetwork: '',
    zncPass: byId('zncPass').value,
  };
}

export function fillConnectionForm(settings) {
  fillZncForm(settings);
  byId('directNick').value = settings.directNick || settings.normalNick || '';
  byId('directPass').value = typeof settings.directPass === 'string' ? settings.directPass : '';
  byId('directChannels').value = parseChannelList(settings.directChannels, settings).join(', ');
  byId('directAutoConnect').checked = settings.directAutoConnect === true;
  showMainChannelName();
}

// The connection values of the form, with the fixed direct target.
export function readConnectionForm(settings = currentSettings()) {
  return {
    ...readZncForm(),
    directHost: RADIO_IRC.host,
    directPort: RADIO_IRC.port,
    directSsl: true,
    directNick: byId('directNick').value.trim(),
    directChannel: mainChannel(settings),
    directChannels: parseChannelList(byId('directChannels').value, settings),
    directPass: byId('directPass').value.trim(),
    directAutoConnect: byId('directAutoConnect').checked,
  };
}

export function showOwnNick(nick) {
  setOwnNick(nick);
  showNick();
}

// The timer that clears the form's feedback line.
const feedbackView = {
  feedbackTimer: null,
};

// Stores the form into the record and saves it. From the button it confirms
// with a short text; the connect action waits for it without one.
export async function saveDirectSettings({ confirm = false } = {}) {
  const settings = currentSettings();
  changeSettings(readConnectionForm(settings));
  byId('directChannels').value = settings.directChannels.join(', ');
  if (settings.directNick) changeSettings({ normalNick: settings.directNick });
  showOwnNick(settings.directNick);
  await persistConfigToFileAndStorage();
  if (!confirm) return;
  const feedback = byId('directSaveFeedback');
  feedback.textContent = '✅ Direkt-Einstellungen gespeichert!';
  clearTimeout(feedbackView.feedbackTimer);
  feedbackView.feedbackTimer = setTimeout(() => {
    feedback.textContent = '';
  }, 3500);
}

export function clearConfirmText(main = mainChannel()) {
  const start = 'Wirklich alle Direkt-Felder leeren? Name, Passwort und weitere Räume werden geleert';
  return main === DEFAULT_CHANNEL
    ? `${start}.`
    : `${start}, und der Hauptraum ${main} wird auf ${DEFAULT_CHANNEL} zurückgesetzt.`;
}

// Empties the form and puts the main channel back; nothing is saved until the
// user saves or connects.
function clearConnectionForm() {
  changeSettings({ directChannel: DEFAULT_CHANNEL });
  byId('directNick').value = '';
  byId('directPass').value = '';
  byId('directChannels').value = '';
  byId('directAutoConnect').checked = false;
  fillZncForm({
    activeConnection: 'direct',
    zncPort: defaultSettings.zncPort,
    zncSsl: true,
    zncHost: '',
    zncUser: '',
    zncPass: '',
  });
  showMainChannelName();
}

export function wireConnectionForm({ connect }) {
  const confirmBox = byId('directClearConfirm');
  byId('optConnection').addEventListener('change', () => showConnectionKind());
  byId('directNick').addEventListener('input', function copyNickIntoRecord(e) {
    const nick = e.target.value.trim();
    if (!nick) return;
    changeSettings({ directNick: nick, normalNick: nick });
  });
  byId('btnSaveDirect').addEventListener('click', () => saveDirectSettings({ confirm: true }));
  byId('formDirect').addEventListener('submit', function connectFromForm(e) {
    e.preventDefault();
    connect();
  });
  byId('btnClearDirect').addEventListener('click', () => {
    byId('directClearText').textContent = clearConfirmText();
    confirmBox.hidden = false;
    byId('btnClearDirectNo').focus();
  });
  byId('btnClearDirectNo').addEventListener('click', () => {
    confirmBox.hidden = true;
    byId('btnClearDirect').focus();
  });
  byId('btnClearDirectYes').addEventListener('click', () => {
    clearConnectionForm();
    confirmBox.hidden = true;
    byId('directNick').focus();
  });
}
