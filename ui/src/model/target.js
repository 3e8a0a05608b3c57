// Where and as whom the page connects: the radio chat directly, or the user's
// own ZNC bouncer, and the configuration handed to the core.
import { RADIO_IRC } from './constants.js';
import { mainChannel, parseChannelList, roomKeys } from './channel-model.js';
import { buildNickservMap } from './nickserv-map.js';
import { sanitizeIrcNick } from './nick.js';

const text = (value) => (typeof value === 'string' ? value : '');

// Older settings kept the network apart from the user name.
export function zncLogin(settings) {
  const user = text(settings.zncUser);
  const network = text(settings.zncNetwork);
  return network && !user.includes('/') ? `${user}/${network}` : user;
}

// The target, or null when the bouncer's host, user or password is missing.
export function connectionTarget(settings, radio = RADIO_IRC) {
  if (settings.activeConnection !== 'znc') {
    return { host: radio.host, port: radio.port, ssl: radio.ssl, password: null, label: 'Radio-Chat' };
  }
  if (!text(settings.zncHost) || !text(settings.zncUser) || !text(settings.zncPass)) return null;
  const port = Number.isInteger(settings.zncPort) && settings.zncPort > 0 ? settings.zncPort : 6697;
  return {
    host: settings.zncHost,
    port,
    ssl: settings.zncSsl !== false,
    password: `${zncLogin(settings)}:${settings.zncPass}`,
    label: 'ZNC',
  };
}

// The main channel first, then the further rooms and the remembered channel,
// each once.
export function channelsToJoin(settings, remembered = '') {
  const further = parseChannelList(settings.directChannels, settings);
  return [mainChannel(settings), ...parseChannelList([...further, remembered].filter(Boolean), settings)];
}

export function buildIrcConfig(settings, target, channels) {
  return {
    host: target.host,
    port: target.port,
    nick: sanitizeIrcNick(settings.directNick),
    channel: channels.join(','),
    password: target.password,
    use_ssl: target.ssl,
    nickserv_passwords: buildNickservMap(settings),
    channel_keys: stringEntries(roomKeys(settings)),
  };
}

// The core accepts only text keys; anything else in the stored map is left out.
function stringEntries(map) {
  return Object.fromEntries(Object.entries(map).filter(([, v]) => typeof v === 'string'));
}
